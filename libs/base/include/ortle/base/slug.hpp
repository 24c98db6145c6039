#pragma once
// The character mapping that file-name slugs are made from.

#include <string>
#include <string_view>

namespace ortle::base {

// Appends one character to `out` for each character of `text`, in order: an ASCII capital as
// its lower-case letter, an ASCII lower-case letter or digit as it is, and every other character
// (blank, punctuation, hyphen, any non-ASCII character, a byte that is no UTF-8) as a hyphen.
void append_slug_chars(std::string_view text, std::string& out);

}  // namespace ortle::base
