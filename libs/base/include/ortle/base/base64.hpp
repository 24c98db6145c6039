#pragma once
// Base64 text of bytes (RFC 4648: the standard alphabet A-Z a-z 0-9 + /, "=" padding, one line
// without breaks), written by OpenSSL's block encoder.

#include <cstdint>
#include <span>
#include <string>

namespace ortle::base {

// The number of characters the Base64 text of `size` bytes takes: 4 for every 3 bytes begun.
constexpr std::size_t base64_length(std::size_t size) { return (size + 2) / 3 * 4; }

// Appends the Base64 text of the bytes.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);
// The Base64 text of the bytes; empty for no bytes.
std::string base64_text(std::span<const std::uint8_t> bytes);

}  // namespace ortle::base
