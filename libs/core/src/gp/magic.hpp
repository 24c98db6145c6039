#pragma once
// The leading bytes by which the Guitar Pro readers tell their containers apart.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace ortle::core::gp_detail {

// True when the bytes begin with the magic text.
inline bool starts_with_magic(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace ortle::core::gp_detail
