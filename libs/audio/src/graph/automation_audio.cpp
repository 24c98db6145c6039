// Automation values on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/automation.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::audio {

// Points must be sorted by position. Where several share one position, the last of them applies
// from there on. Before the first point, or in an empty lane, there is no value.
std::optional<float> ramp_value(std::span<const RampPoint> points, double position) {
    const auto after = std::upper_bound(points.begin(), points.end(), position,
                                        [](double p, const RampPoint& point) { return p < point.at; });
    if (after == points.begin()) return std::nullopt;
    const RampPoint& point = *(after - 1);
    float value = point.value;
    // The ramp flag belongs to the point being approached, and without it the value holds until
    // that point. From 0 at 1 s to 10 at 3 s, 1.5 s gives 2.5.
    if (after != points.end() && after->ramp == 1 && point.at < after->at) {
        const double fraction = (position - point.at) / (after->at - point.at);
        value = value + static_cast<float>(fraction) * (after->value - value);
    }
    return value;
}

std::optional<LaneCourse> ramp_course_at(std::span<const RampPoint> points, double position) {
    // The negated test also rejects a NaN position.
    if (points.empty() || !(position >= points.front().at)) return std::nullopt;
    double integral = 0.0;
    for (std::size_t i = 0; i < points.size() && points[i].at <= position; ++i) {
        const RampPoint& a = points[i];
        const bool last = i + 1 == points.size() || points[i + 1].at > position;
        const double to = last ? position : points[i + 1].at;
        double end = a.value;
        if (i + 1 < points.size() && points[i + 1].ramp == 1 && points[i + 1].at > a.at) {
            const RampPoint& b = points[i + 1];
            end = double(a.value) + (to - a.at) / (b.at - a.at) * (double(b.value) - a.value);
        }
        // Sums trapezoids up to the position: from 1 at 0 s to 3 at 2 s with a ramp, position 1
        // has reached 2 and adds 1.5.
        integral += 0.5 * (double(a.value) + end) * (to - a.at);
    }
    return LaneCourse{points.front().at, integral};
}

// -60 dB and below, and NaN, give true silence, while -20 dB gives 0.1.
float automation_gain(float db) {
    if (!(db > -60.0f)) return 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

}  // namespace ortle::audio
