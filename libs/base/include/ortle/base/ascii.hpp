#pragma once
// ASCII-only text helpers, for names compared the way a file format or a device sends them.

#include <string>
#include <string_view>

namespace ortle::base {

// The text with its ASCII capitals lower-cased, every other byte as it was.
inline std::string to_ascii_lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace ortle::base
