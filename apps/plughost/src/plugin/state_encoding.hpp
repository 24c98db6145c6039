#pragma once
// Byte strings inside plug-in state values: standard base64 (RFC 4648 alphabet, "=" padding,
// no line breaks) when written, read leniently.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::plughost {

// Every 3 bytes give 4 characters; a last 1 or 2 bytes give 2 or 3 characters and "==" or "=".
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Any "=" is skipped wherever it stands, the alphabet's characters give 6 bits each, every full
// 8 bits a byte, and bits left over at the end are dropped (no length rule). Any other character
// (white space, the URL-safe "-" and "_") is refused with "Bad state encoding.".
base::Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace ortle::plughost
