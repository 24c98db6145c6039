#pragma once
// ISO 8859-1 (Latin-1) text: one byte per character, U+0000 to U+00FF.

#include <string>
#include <string_view>

namespace ortle::base {

// The UTF-8 text of Latin-1 bytes: each byte is the character of the same code point.
std::string latin1_to_utf8(std::string_view bytes);

// The Latin-1 bytes of UTF-8 text: a character above U+00FF (and each ill-formed byte)
// becomes "?".
std::string utf8_to_latin1(std::string_view text);

}  // namespace ortle::base
