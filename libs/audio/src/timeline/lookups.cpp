// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/timeline/lookups.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ortle/audio/timeline/bar_starts.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/core/song/play_order.hpp"

namespace ortle::audio {

namespace {

// The last segment starting at or before the tick; the first for a tick before it.
const TempoSegment& segment_at_tick(const TempoMap& map, double tick) {
    const auto after =
        std::partition_point(map.begin(), map.end(), [&](const TempoSegment& s) { return double(s.tick) <= tick; });
    return after == map.begin() ? map.front() : *(after - 1);
}

const TempoSegment& segment_at_seconds(const TempoMap& map, double seconds) {
    const auto after =
        std::partition_point(map.begin(), map.end(), [&](const TempoSegment& s) { return s.seconds <= seconds; });
    return after == map.begin() ? map.front() : *(after - 1);
}

double tpb(const Timeline& timeline) { return double(ticks_per_beat(timeline)); }

std::uint64_t whole_bars(double x) { return base::saturate_cast<std::uint64_t>(std::floor(x + 1e-9)); }

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The bar starts with the length of the last bar, which every bar after the song repeats.
struct Bars {
    const std::vector<std::uint64_t>& starts;
    double last = 0;
    double last_length = 0;

    explicit Bars(const Timeline& timeline) : starts(timeline.bar_starts) {
        const std::size_t n = starts.size();
        if (n == 0) return;
        last = double(starts[n - 1]);
        const double end = double(end_tick(timeline));
        if (end > last + 1) {
            last_length = end - last;
        } else if (n == 1) {
            last_length = 4 * tpb(timeline);
        } else {
            last_length = last - double(starts[n - 2]);
        }
        last_length = std::max(last_length, 1.0);
    }

    // The start of bar `index` (n ≥ 1).
    double start_of(std::uint64_t index) const {
        const std::size_t n = starts.size();
        if (index < n) return double(starts[index]);
        return last + double(index - n + 1) * last_length;
    }
};

}  // namespace

double ticks_to_seconds(const Timeline& timeline, double tick) {
    const TempoSegment& s = segment_at_tick(timeline.tempo_map, tick);
    return s.seconds + (tick - double(s.tick)) * 60.0 / (tpb(timeline) * s.bpm);
}

double seconds_to_ticks(const Timeline& timeline, double seconds) {
    const TempoSegment& s = segment_at_seconds(timeline.tempo_map, seconds);
    const double ticks = double(s.tick) + (seconds - s.seconds) * s.bpm * tpb(timeline) / 60.0;
    return ticks > 0 ? ticks : 0;
}

double seconds_to_spaces(const Timeline& timeline, double seconds) {
    const double ticks = seconds_to_ticks(timeline, seconds);
    return core::played_to_song_position(play_order(timeline), ticks).tick / 240.0;
}

std::optional<LaneCourse> lane_course_at(const TrackLane& lane, double seconds) {
    const std::vector<LaneKnot>& course = lane.course;
    if (course.empty() || !(seconds >= course.front().seconds)) return std::nullopt;
    const auto after = std::upper_bound(course.begin(), course.end(), seconds,
                                        [](double s, const LaneKnot& k) { return s < k.seconds; });
    const LaneKnot& k = *(after - 1);
    const double d = seconds - k.seconds;
    return LaneCourse{course.front().seconds, k.integral + k.value * d + 0.5 * k.slope * d * d};
}

double tempo_at(const Timeline& timeline, double tick) { return segment_at_tick(timeline.tempo_map, tick).bpm; }

std::optional<double> next_tempo_change(const Timeline& timeline, double tick) {
    const TempoMap& map = timeline.tempo_map;
    const auto after =
        std::partition_point(map.begin(), map.end(), [&](const TempoSegment& s) { return double(s.tick) <= tick; });
    if (after == map.end()) return std::nullopt;
    return double(after->tick);
}

BarPosition bar_at(const Timeline& timeline, double tick) {
    const std::vector<std::uint64_t>& starts = timeline.bar_starts;
    const std::size_t n = starts.size();
    if (n == 0) {
        const double length = 4 * tpb(timeline);
        const std::uint64_t index = whole_bars(tick / length);
        return {index, double(index) * length};
    }
    const Bars bars(timeline);
    if (tick >= bars.last + bars.last_length - 1e-6) {
        const std::uint64_t k = whole_bars((tick - bars.last) / bars.last_length);
        const std::uint64_t index = add_saturating(n - 1, k);
        return {index, index < n ? double(starts[index]) : bars.last + double(k) * bars.last_length};
    }
    const auto after = std::partition_point(starts.begin(), starts.end(),
                                            [&](std::uint64_t start) { return double(start) <= tick + 1e-6; });
    const std::size_t index = after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin()) - 1;
    return {index, double(starts[index])};
}

double bar_start_of(const Timeline& timeline, std::uint64_t index) {
    if (timeline.bar_starts.empty()) return double(index) * 4 * tpb(timeline);
    return Bars(timeline).start_of(index);
}

double next_launch_tick(const Timeline& timeline, const std::optional<BarGrid>& grid, double tick, std::uint8_t code) {
    if (code == 0) return tick;
    const double beat = tpb(timeline);
    const bool on_grid = grid && tick >= grid->anchor - 1e-6 && grid->bar_length > 0;
    const std::size_t n = timeline.bar_starts.size();
    const Bars bars(timeline);

    // The bar that holds the tick, and the bar start of any index after it.
    std::uint64_t b = 0;
    double g = 0;
    if (on_grid) {
        b = whole_bars((tick - grid->anchor) / grid->bar_length);
        g = grid->anchor + double(b) * grid->bar_length;
    } else {
        const BarPosition bar = bar_at(timeline, tick);
        b = bar.index;
        g = bar.start;
    }
    auto bar_start = [&](std::uint64_t index) {
        if (on_grid) return grid->anchor + double(index) * grid->bar_length;
        if (n == 0) return double(index) * 4 * beat;
        return bars.start_of(index);
    };

    if (code <= 4) {
        static constexpr double factors[] = {0.25, 0.5, 1.0, 2.0};
        const double step = beat * factors[code - 1];
        const double e = g + std::max(std::ceil((tick - g) / step - 1e-9), 0.0) * step;
        const double d = bar_start(add_saturating(b, 1));
        return std::isnan(d) ? e : std::min(e, d);
    }
    static constexpr std::uint64_t bar_counts[] = {1, 2, 4, 8};
    const std::uint64_t a = code <= 8 ? bar_counts[code - 5] : 1;
    if (std::abs(tick - g) < 1e-6 && b % a == 0) return tick;
    const std::uint64_t target = a * add_saturating(b / a, 1);
    return bar_start(target);
}

}  // namespace ortle::audio
