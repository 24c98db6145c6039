// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Unsigned 64-bit sums and products that stop at the largest value rather than wrap, for sizes
// added up from what a file or a project says.

#include <cstdint>
#include <limits>

namespace ortle::base {

// a × b, or the largest 64-bit value where the product would pass it.
constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// a + b, or the largest 64-bit value where the sum would pass it.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace ortle::base
