// Automation values on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/automation.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::audio {

std::optional<float> ramp_value(std::span<const RampPoint> points, double position) {
    const auto after = std::upper_bound(points.begin(), points.end(), position,
                                        [](double p, const RampPoint& point) { return p < point.at; });
    if (after == points.begin()) return std::nullopt;
    const RampPoint& point = *(after - 1);
    float value = point.value;
    if (after != points.end() && after->ramp == 1 && point.at < after->at) {
        const double fraction = (position - point.at) / (after->at - point.at);
        value = value + static_cast<float>(fraction) * (after->value - value);
    }
    return value;
}

float automation_gain(float db) {
    if (!(db > -60.0f)) return 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

}  // namespace ortle::audio
