#pragma once
// The engine's playback plan read as the song clock of the launch writer and the slot moves: its
// tempo map for seconds and tempo, its play order for song positions. The Timeline must outlive
// the clock.

#include <algorithm>
#include <optional>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/project/session/launch_writer.hpp"

namespace ortle::audio {

class TimelineClock final : public project::SongClock {
public:
    explicit TimelineClock(const Timeline& timeline)
        : timeline_(timeline),
          ascending_(std::is_sorted(play_order(timeline).begin(), play_order(timeline).end(),
                                    [](const core::PlaySegment& a, const core::PlaySegment& b) {
                                        return a.played_start < b.played_start;
                                    })) {}
    double seconds_at(double tick) const override { return ticks_to_seconds(timeline_, tick); }
    double ticks_at(double seconds) const override { return seconds_to_ticks(timeline_, seconds); }
    double spaces_at(double seconds) const override { return seconds_to_spaces(timeline_, seconds); }
    double tempo_at(double tick) const override { return audio::tempo_at(timeline_, tick); }
    // The song tick played_to_song_position gives, found by bisection: the segments of a play
    // order start one after another, so the last one starting at or before the tick is found
    // without walking the order from its end. An order whose starts go back is walked.
    double song_tick_at(double played_tick) const override {
        const core::PlayOrder& order = play_order(timeline_);
        if (!ascending_) return core::played_to_song_position(order, played_tick).tick;
        if (order.empty() || !(static_cast<double>(order.front().played_start) <= played_tick)) return 0;
        const auto after = std::upper_bound(order.begin(), order.end(), played_tick,
                                            [](double x, const core::PlaySegment& s) {
                                                return x < static_cast<double>(s.played_start);
                                            });
        const core::PlaySegment& segment = *(after - 1);
        return std::min(played_tick - static_cast<double>(segment.played_start) + static_cast<double>(segment.from),
                        static_cast<double>(segment.to));
    }
    std::optional<double> first_played_tick(double song_tick) const override {
        return core::first_played_time(play_order(timeline_), song_tick);
    }

private:
    const Timeline& timeline_;
    bool ascending_;
};

}  // namespace ortle::audio
