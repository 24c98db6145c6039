#pragma once
// UTF-8 validation, lossy decoding and cutting by Unicode scalar values or by bytes, and UTF-16
// text turned into UTF-8 and back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ortle::base {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 encoding of a scalar value (a surrogate or an out-of-range value
// becomes U+FFFD).
void append_utf8(std::string& out, char32_t scalar);

// Decodes the scalar value at the start of valid UTF-8 text and its length in bytes;
// nullopt at the end or at an ill-formed sequence.
struct Decoded {
    char32_t scalar;
    std::size_t length;
};
std::optional<Decoded> decode_utf8_at(std::string_view text, std::size_t offset);

// The number of scalar values in valid UTF-8 text.
std::size_t count_scalars(std::string_view text);

// The first `count` scalar values of valid UTF-8 text (all of it when shorter).
std::string_view truncate_scalars(std::string_view text, std::size_t count);

// The longest start of the bytes, at most `max_bytes` long, that does not end inside a
// well-formed multi-byte sequence (an ill-formed byte counts as one character of its own).
std::string_view truncate_utf8_bytes(std::string_view bytes, std::size_t max_bytes);

// The bytes as UTF-16 code units (no byte-order mark), each maximal ill-formed subsequence
// replaced by U+FFFD as in `decode_utf8_lossy`.
std::u16string encode_utf16_lossy(std::string_view bytes);

// UTF-16 text (code units of two bytes in the given order, no byte-order mark expected) as
// UTF-8; nothing when the bytes are not well-formed UTF-16: an odd length, or a surrogate
// without its partner.
std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian);

}  // namespace ortle::base
