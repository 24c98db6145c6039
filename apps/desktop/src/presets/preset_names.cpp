/*
 * Turns free text, such as a preset's name, into a stem for a file or folder. The text is cleaned
 * character by character, trimmed and cut to length, and only then compared with the reserved
 * device names, because trimming can itself lay such a name bare. That comparison uses an
 * upper-cased, folded copy, so the returned stem keeps its own casing and superscripts. Different
 * texts can give the same stem ("a?b" and "a_b" both give "a_b"), so callers have to settle
 * clashes themselves.
 */
#include "presets/preset_names.hpp"

#include <unicode/uchar.h>

#include <array>

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::desktop {

namespace {

constexpr std::size_t kMaxNameChars = 80;

// A letter or a digit in the wide sense: alphabetic, or a number of any kind (decimal digits,
// letter numbers such as Ⅻ, and other numbers such as ² and ½).
bool letter_or_digit(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const auto type = static_cast<UCharCategory>(u_charType(u));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Expects a stem already in ASCII upper case with its superscript digits folded: "COM1" matches,
// while "com1", "COM0" and "COM10" do not.
bool reserved_device_name(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view name : plain)
        if (stem == name) return true;
    if (stem.size() != 4) return false;
    const std::string_view head = stem.substr(0, 3);
    return (head == "COM" || head == "LPT") && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string fold_superscript_digits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // ¹ is C2 B9, ² C2 B2, ³ C2 B3 in UTF-8.
        if (text[i] == '\xC2' && i + 1 < text.size()) {
            const char next = text[i + 1];
            const char digit = next == '\xB9' ? '1' : next == '\xB2' ? '2' : next == '\xB3' ? '3' : '\0';
            if (digit != '\0') {
                out.push_back(digit);
                // Steps over the second byte of the pair; the loop's own increment passes the
                // first.
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string safe_file_stem(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = base::decode_utf8_at(text, at);
        if (!decoded) {
            replaced.push_back('_');
            // Only one byte is passed, so a valid character right after a bad byte is still
            // decoded and kept.
            ++at;
            continue;
        }
        const char32_t c = decoded->scalar;
        if (c == U' ' || c == U'-' || c == U'.' || c == U'_' || letter_or_digit(c)) base::append_utf8(replaced, c);
        else replaced.push_back('_');
        at += decoded->length;
    }
    std::string_view kept = base::trim_white_space(replaced);
    while (!kept.empty() && kept.front() == '.') kept.remove_prefix(1);
    while (!kept.empty() && kept.back() == '.') kept.remove_suffix(1);
    std::string out(base::truncate_scalars(kept, kMaxNameChars));
    if (out.empty()) return "_";

    // Without a dot, find gives npos and substr takes the whole text. "con .txt" is reduced to
    // "con", then "CON", and comes back as "_con .txt".
    std::string stem = std::string(base::trim_white_space_end(std::string_view(out).substr(0, out.find('.'))));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The underscore is added after the cut, so such a name can reach 81 characters.
    if (reserved_device_name(fold_superscript_digits(stem))) return "_" + out;
    return out;
}

}  // namespace ortle::desktop
