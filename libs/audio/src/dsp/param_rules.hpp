#pragma once
// How processors store the values `set_param` hands them.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

// A continuous parameter: the value clamped to lo..hi. A NaN would clamp to NaN and poison the
// signal memory, so it leaves the stored value as it was.
inline void store_clamped(float& stored, float value, float lo, float hi) {
    if (std::isnan(value)) return;
    stored = std::clamp(value, lo, hi);
}

// A switch: on from 0.5 up (NaN is off).
inline bool flag_value(float value) { return value >= 0.5f; }

// An enumerated value: rounded to the nearest integer (halves away from zero); a result outside
// lo..hi gives `outside`, NaN gives 0.
inline std::uint8_t enumerated_value(float value, int lo, int hi, std::uint8_t outside) {
    const int n = base::round_to<int>(value);
    return n >= lo && n <= hi ? static_cast<std::uint8_t>(n) : outside;
}

// Decibels as a linear gain.
inline float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace ortle::audio
