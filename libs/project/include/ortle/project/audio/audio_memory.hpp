#pragma once
// How much memory the arrangement's audio takes to play: every take file that an unmuted clip
// plays, held once as 32-bit float samples at the playback rate.

#include <cstdint>

#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// For every audio track in order, every clip that is not muted and names a take of its track,
// the first time that take's file is met: max(channels, 1) × 4 × round(length × sample rate)
// bytes (a take with a negative or non-finite length counts nothing). Saturates at the largest
// 64-bit count.
std::uint64_t audio_memory_bytes(const Arrangement& arrangement, std::uint32_t sample_rate);

}  // namespace ortle::project
