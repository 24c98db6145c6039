// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The level a dynamics processor hears at sample i: the larger magnitude of the two channels of
// the key (silence past the end of a key slice) or of the signal.

#include <cmath>
#include <cstddef>
#include <span>

namespace ortle::audio {

template <bool Keyed>
inline float detected_level(std::span<const float> left, std::span<const float> right, std::size_t i) {
    float l, r;
    if constexpr (Keyed) {
        l = i < left.size() ? std::fabs(left[i]) : 0.0f;
        r = i < right.size() ? std::fabs(right[i]) : 0.0f;
    } else {
        l = std::fabs(left[i]);
        r = std::fabs(right[i]);
    }
    // A NaN on one side leaves the other.
    return std::fmax(l, r);
}

}  // namespace ortle::audio
