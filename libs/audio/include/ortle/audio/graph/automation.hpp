#pragma once
// Reading engine automation points at a position, and gains in dB as the mix applies them.
// Audio thread: no allocation.

#include <optional>
#include <span>

#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/timeline/lookups.hpp"

namespace ortle::audio {

// The value of a point list at `position` seconds: none before the first point (and for an empty
// list); else the last point at or before the position, or a straight line from it towards the
// next point when that one ramps and lies later.
std::optional<float> ramp_value(std::span<const RampPoint> points, double position);

// Where a point list's course stands at `position` seconds (Effect::follow_lane): the seconds of
// its first point and the integral of `ramp_value` from there; none before the first point. It
// walks the points before the position.
std::optional<LaneCourse> ramp_course_at(std::span<const RampPoint> points, double position);

// A gain in dB as a factor: −60 dB and below (and NaN) are silence, else 10^(dB/20).
float automation_gain(float db);

}  // namespace ortle::audio
