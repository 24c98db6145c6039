#pragma once
// The engine's playback plan read as the song clock of the launch writer and the slot moves: its
// tempo map for seconds and tempo, its play order for song positions. The Timeline must outlive
// the clock.

#include <optional>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/project/session/launch_writer.hpp"

namespace ortle::audio {

class TimelineClock final : public project::SongClock {
public:
    explicit TimelineClock(const Timeline& timeline) : timeline_(timeline) {}
    double seconds_at(double tick) const override { return ticks_to_seconds(timeline_, tick); }
    double ticks_at(double seconds) const override { return seconds_to_ticks(timeline_, seconds); }
    double spaces_at(double seconds) const override { return seconds_to_spaces(timeline_, seconds); }
    double tempo_at(double tick) const override { return audio::tempo_at(timeline_, tick); }
    double song_tick_at(double played_tick) const override {
        return core::played_to_song_position(play_order(timeline_), played_tick).tick;
    }
    std::optional<double> first_played_tick(double song_tick) const override {
        return core::first_played_time(play_order(timeline_), song_tick);
    }

private:
    const Timeline& timeline_;
};

}  // namespace ortle::audio
