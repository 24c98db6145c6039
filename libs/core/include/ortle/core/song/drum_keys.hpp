#pragma once
// Electronic drum kits' keys as the General MIDI kit pieces they stand for.

#include <cstdint>

namespace ortle::core {

// 22 → 42, 26 → 46, 39 → 38, 58 → 43; every other key as it is.
std::uint8_t remap_drum_key(std::uint8_t key);

}  // namespace ortle::core
