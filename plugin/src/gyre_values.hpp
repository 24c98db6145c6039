#pragma once
// Number conversions shared by the GYRE readers: clamping that sends NaN to the minimum, and
// truncation toward zero that saturates instead of overflowing.

#include <juce_core/juce_core.h>

#include <ortle/base/numbers.hpp>

#include <algorithm>
#include <cmath>

namespace fernhollow {

inline float clampf(float v, float lo, float hi) {
    if (std::isnan(v)) return lo;
    return std::min(std::max(v, lo), hi);
}

inline int truncInt(double v) { return ortle::base::saturate_cast<int>(v); }

// A JSON value by the value's own number conversion (text parsed, true 1, anything else 0),
// truncated toward zero.
inline int toInt(const juce::var& v) { return truncInt(static_cast<double>(v)); }

}  // namespace fernhollow
