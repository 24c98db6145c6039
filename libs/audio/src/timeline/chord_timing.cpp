#include "ortle/audio/timeline/chord_timing.hpp"

#include <vector>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/core/song/play_order.hpp"

namespace ortle::audio {

double space_to_played_seconds(const Timeline& timeline, double spaces) {
    const double t = spaces * 240.0;
    const std::vector<double> played = core::song_to_played_times(play_order(timeline), t);
    return ticks_to_seconds(timeline, played.empty() ? t : played.front());
}

double seconds_unchanged(double seconds) { return seconds; }

}  // namespace ortle::audio
