#pragma once
// Limits of the MIDI values the song renderer and its track changes give out.

#include <algorithm>
#include <cstdint>

namespace ortle::core::song_detail {

// A value limited to the 7-bit range of a MIDI data byte.
inline std::uint8_t cap_127(std::uint32_t value) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 127)); }

}  // namespace ortle::core::song_detail
