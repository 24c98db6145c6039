#pragma once
// A tempo-sync session for tests: a timeline at 120 BPM from time 0, recording what it is told.

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "ortle/audio/engine/link_session.hpp"

namespace ortle::audio::testing {

// A beat every 500000 µs.
struct FakeLink final : LinkSession {
    bool sync = true;
    double q = 4.0;
    std::int64_t now = 0;
    int captures = 0, commits = 0;
    std::optional<std::pair<bool, std::int64_t>> playing;
    double bpm = 120.0;         // what tempo() reports (the beats above stay at 120)
    bool peers_playing = false;  // what is_playing() reports

    std::int64_t clock_micros() const noexcept override { return now; }
    bool start_stop_sync_enabled() const noexcept override { return sync; }
    double quantum() const noexcept override { return q; }
    void capture_audio_state() noexcept override { ++captures; }
    double beat_at_time(std::int64_t micros, double) const noexcept override {
        return static_cast<double>(micros) / 500000.0;
    }
    std::int64_t time_at_beat(double beat, double) const noexcept override {
        return static_cast<std::int64_t>(std::llround(beat * 500000.0));
    }
    void set_playing(bool p, std::int64_t micros) noexcept override { playing.emplace(p, micros); }
    void commit_audio_state() noexcept override { ++commits; }
    double tempo() const noexcept override { return bpm; }
    bool is_playing() const noexcept override { return peers_playing; }
};

}  // namespace ortle::audio::testing
