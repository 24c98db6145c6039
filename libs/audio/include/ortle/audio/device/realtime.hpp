#pragma once
// The stream clock every audio callback thread reads. The real-time scheduling class is
// libs/base's (ortle/base/realtime.hpp), shared with the plug-in host.

#include <cstdint>

namespace ortle::audio {

// Nanoseconds on CLOCK_MONOTONIC, the clock of every stream instant.
std::uint64_t monotonic_ns() noexcept;

}  // namespace ortle::audio
