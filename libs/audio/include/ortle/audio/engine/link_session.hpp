#pragma once
// What the audio thread asks of a tempo-sync (Ableton Link) session: its clock, whether start and
// stop are shared, and the audio thread's own captured session state (beats and times for a
// quantum, the shared playing flag). The session is made on the desktop side and handed to the
// engine in a command; every call here runs on the audio thread and must not block, allocate or
// lock.

#include <cstdint>

namespace ortle::audio {

struct LinkSession {
    virtual ~LinkSession() = default;

    // The session's clock now, in microseconds.
    virtual std::int64_t clock_micros() const noexcept = 0;
    // Whether the peers share start and stop.
    virtual bool start_stop_sync_enabled() const noexcept = 0;
    // The quantum (beats per phase cycle) kept with the session, at least 1.
    virtual double quantum() const noexcept = 0;

    // Takes a copy of the session state for this thread; the calls below read and change it.
    virtual void capture_audio_state() noexcept = 0;
    virtual double beat_at_time(std::int64_t micros, double quantum) const noexcept = 0;
    virtual std::int64_t time_at_beat(double beat, double quantum) const noexcept = 0;
    virtual void set_playing(bool playing, std::int64_t micros) noexcept = 0;
    // The captured state's tempo (BPM) and whether the peers play.
    virtual double tempo() const noexcept = 0;
    virtual bool is_playing() const noexcept = 0;
    // Publishes the changed state to the peers.
    virtual void commit_audio_state() noexcept = 0;

protected:
    LinkSession() = default;
};

}  // namespace ortle::audio
