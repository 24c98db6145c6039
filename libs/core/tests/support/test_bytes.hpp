#pragma once
// Byte strings that tests lay out by hand: joined with +, taken from text, and numbers written
// in either byte order.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ortle::core::testing {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a followed by those of b (reach it with `using testing::operator+;`).
Bytes operator+(Bytes a, const Bytes& b);

// The characters of the text, one byte each.
Bytes text_bytes(std::string_view text);

// The value in four bytes, most significant first.
Bytes be32(std::uint32_t v);

// The value in four bytes, least significant first.
Bytes le32(std::uint32_t v);

}  // namespace ortle::core::testing
