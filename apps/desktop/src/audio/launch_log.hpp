#pragma once
// The receiving end of the engine's session event ring: launches and stops of session clips
// become launch-log entries while a log runs (a take recording on the arrangement, or the
// session's own recording switch), and finished slot recordings are handed to the session tick.
//
// Every drain runs under the Audio lock, so the session tick, the record commands and the
// session's recording switch never read the ring at the same time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/session/session.hpp"

namespace ortle::audio {
struct TimelinePair;
}

namespace ortle::desktop {

class Audio;

// A launch, a stop or the end of every session clip seen while logging: the track id (empty when
// everything stopped), the row of a launch, the event's position and its time on the song
// timeline (NaN when the engine did not know it).
struct LaunchLogEntry {
    std::string track;
    std::optional<std::uint32_t> row;
    double at = 0.0;
    double time = 0.0;
};

// A slot recording the engine finished, with the track it belongs to.
struct FinishedSlotRecording {
    std::string track;
    std::unique_ptr<audio::RecordingBuffer> recording;
    double at = 0.0;
    std::uint32_t row = 0;
};

// What the clip-launcher side keeps of the engine.
struct SessionPlayers {
    // The track ids behind the engine's session numbering: tablature then MIDI tracks (numbered
    // as one run), and audio tracks.
    std::vector<std::string> tab_tracks, midi_tracks, audio_tracks;
    bool launch_logging = false;
    std::vector<LaunchLogEntry> launch_log;
    // Finished slot recordings that the start or end of a launch log read from the ring: kept
    // for the next session tick, which commits them.
    std::vector<FinishedSlotRecording> waiting_recordings;
    // The receiving end of the engine's session events, replaced at every engine start.
    std::optional<audio::RingConsumer<audio::SessionEvent>> session_events;
    // The launches most recently sent to the engine (every follow-on of a chain too), oldest
    // first, at most kKeptLaunches: the audio thread never drops the last reference to one of
    // them, so their samples and notes are freed here rather than on the audio thread.
    std::deque<std::shared_ptr<const audio::SessionClip>> kept_launches;
};

inline constexpr std::size_t kKeptLaunches = 512;

// Empties the ring: logs launches and stops while logging is on and returns the finished slot
// recordings (those kept from an earlier log drain first). Events of tracks that resolve to no
// id are dropped, a recording with them. Called with the Audio lock held.
std::vector<FinishedSlotRecording> drain_session_events(SessionPlayers& players);

// Starts an empty launch log. Takes the Audio lock.
void record_launches_engine(Audio& audio);

// The entries of a launch log that ran and logged something, with the play position (ticks) and
// the song timeline they belong to.
struct TakenLaunchLog {
    std::vector<LaunchLogEntry> entries;
    double position = 0.0;
    std::shared_ptr<const audio::TimelinePair> timeline;
};

// Ends the launch log and takes its entries; none when logging was off, nothing was logged, or
// there is no engine or no song timeline. Takes the Audio lock.
std::optional<TakenLaunchLog> take_launch_log(Audio& audio);

// A new session event ring: its sending end goes to the engine, its receiving end is kept.
struct SessionEventRing {
    audio::Owned<audio::RingProducer<audio::SessionEvent>> producer;
    audio::RingConsumer<audio::SessionEvent> consumer;
};
SessionEventRing new_session_event_ring();

}  // namespace ortle::desktop
