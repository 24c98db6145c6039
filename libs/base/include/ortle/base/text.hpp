#pragma once
// Unicode white space and trimming by it; letter case.

#include <string>
#include <string_view>

namespace ortle::base {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without leading and/or trailing White_Space characters (valid UTF-8 in).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// True when the text is empty or holds only White_Space characters.
bool is_blank(std::string_view text);

// The text with Unicode's full lower-case mapping, independent of any locale (valid UTF-8 in).
std::string to_lower_case(std::string_view text);

// True when the texts are equal once ASCII letters are taken without case (other bytes exact).
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace ortle::base
