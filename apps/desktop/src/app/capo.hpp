#pragma once

#include <cstdint>

namespace ortle::desktop {

// The highest fret a capo may sit at: a transposition by capo and a track set-up refuse a higher one.
inline constexpr std::uint8_t kMaxCapo = 24;

}  // namespace ortle::desktop
