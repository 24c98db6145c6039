#pragma once
// How much memory the recordings that the arrangement can be heard playing take as 32-bit
// samples at a given rate: the estimate shown before recording adds more takes to it.

#include <cstdint>

#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// For every clip that is not muted, the take of its own track that it plays (clips whose take
// is not on their track count nothing), each file once: channels (0 counting as 1) × 4 bytes ×
// the take's length in frames at `rate` (rounded, halves away from zero). Saturates instead of
// wrapping.
std::uint64_t take_memory_bytes(const Arrangement& arrangement, std::uint32_t rate);

}  // namespace ortle::project
