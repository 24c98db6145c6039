// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Small helpers of the block render's graph code: channel masks and a block's peak.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ortle::audio::graph_detail {

// The mask of one index, none for an index past 63.
constexpr std::uint64_t bit(std::size_t index) { return index < 64 ? std::uint64_t{1} << index : 0; }

// True when the mask holds the index.
inline bool in_mask(std::uint64_t mask, std::size_t index) { return index < 64 && ((mask >> index) & 1u) != 0; }

// The largest absolute sample; NaN samples are skipped (a NaN is never the larger).
inline float peak_of(std::span<const float> samples) {
    float peak = 0.0f;
    for (const float v : samples) peak = std::max(peak, std::fabs(v));
    return peak;
}

}  // namespace ortle::audio::graph_detail
