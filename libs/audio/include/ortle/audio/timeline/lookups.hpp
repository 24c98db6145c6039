#pragma once
// Lookups on a Timeline: played ticks to seconds and back, tempo, bars, song spaces and the
// quantised launch points of the clip launcher. Ticks are played ticks as doubles. None of
// these allocates, takes a lock or waits, so the audio thread may call every one of them.

#include <cstdint>
#include <optional>

#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

// Seconds at a tick; a tick before 0 gives seconds before 0.
double ticks_to_seconds(const Timeline& timeline, double tick);
// Ticks at a time, never below 0 (NaN gives 0).
double seconds_to_ticks(const Timeline& timeline, double seconds);
// The song space heard at a time (song ticks ÷ 240).
double seconds_to_spaces(const Timeline& timeline, double seconds);
// Where a lane's course stands at song `seconds` of its Timeline: the seconds of its first point
// and the integral of its values from there; none before the first point or without a course.
struct LaneCourse {
    double start = 0;
    double integral = 0;
};
std::optional<LaneCourse> lane_course_at(const TrackLane& lane, double seconds);
// Beats per minute at a tick.
double tempo_at(const Timeline& timeline, double tick);
// The start tick of the first tempo segment after the tick; none when the tick lies in the last.
std::optional<double> next_tempo_change(const Timeline& timeline, double tick);

struct BarPosition {
    std::uint64_t index = 0;
    double start = 0;
    friend bool operator==(const BarPosition&, const BarPosition&) = default;
};
// The bar that holds the tick; bars past the song repeat the length of the last bar, and a
// Timeline without bar starts has bars of four beats.
BarPosition bar_at(const Timeline& timeline, double tick);

// A bar grid that overrides the song's bars from its anchor on (a scene's meter change).
struct BarGrid {
    double anchor = 0;      // ticks
    double bar_length = 0;  // ticks
};

// Launch quantisation codes: 0 none, 1 "1/16", 2 "1/8", 3 "1/4", 4 "1/2", 5 "1 bar",
// 6 "2 bars", 7 "4 bars", 8 "8 bars" (any higher code is one bar).
// The first launch point at or after the tick; a note grid never passes the next bar start.
double next_launch_tick(const Timeline& timeline, const std::optional<BarGrid>& grid, double tick, std::uint8_t code);

}  // namespace ortle::audio
