/*
 * Trims, tests and lower-cases UTF-8 text held in byte strings. The trimming functions decode one
 * character at a time and return views into the caller's text, so that text must outlive the
 * result. White space is what ICU's Unicode property says, not just the ASCII blanks.
 */
#include "ortle/base/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "ortle/base/utf8.hpp"

namespace ortle::base {

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim_white_space_start(std::string_view text) {
    std::size_t i = 0;
    while (auto d = decode_utf8_at(text, i)) {
        if (!is_white_space(d->scalar)) break;
        i += d->length;
    }
    return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Steps back to the first byte of the last character: U+3000 is E3 80 80, so start moves
        // back two bytes and all three are dropped together.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto d = decode_utf8_at(text, start);
        if (!d || !is_white_space(d->scalar)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_white_space_end(trim_white_space_start(text));
}

bool is_blank(std::string_view text) { return trim_white_space_start(text).empty(); }

std::string to_lower_case(std::string_view text) {
    // ASCII text lower-cases letter by letter; only other text needs the round trip through ICU.
    std::string ascii(text);
    bool plain = true;
    for (char& c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            plain = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (plain) return ascii;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would become a dotless i.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Only ASCII letters are folded, one byte for one, so texts of different sizes cannot match.
    // "É" and "é" stay different.
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace ortle::base
