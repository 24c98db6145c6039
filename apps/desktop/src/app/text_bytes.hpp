#pragma once
// Text seen as the bytes it is made of, and a path as text for messages and answers: what many of
// the library's files hand to the byte writers and the digests, or show of a file's name.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/utf8.hpp"

namespace ortle::desktop {

// The text's bytes, viewed in place (valid while the text is).
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A copy of the text's bytes, to keep.
inline std::vector<std::uint8_t> byte_copy(std::string_view text) { return {text.begin(), text.end()}; }

// The text with its ASCII capitals made small (every other byte as it is).
inline std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

// The UTF-8 byte order mark a text file may start with.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The path as UTF-8 text, any byte that is not valid UTF-8 shown as U+FFFD.
inline std::string path_text(const std::filesystem::path& path) { return base::decode_utf8_lossy(path.native()); }

}  // namespace ortle::desktop
