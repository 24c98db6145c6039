#pragma once
// Little-endian fields appended to a file image, shared by the song-file writers.

#include <cstdint>
#include <vector>

namespace ortle::core::kve_detail {

// The header's flag bit that says the body holds time regions.
inline constexpr std::uint8_t kTimeRegionsFlag = 0x10;

inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace ortle::core::kve_detail
