/*
 * Builds the wording of read errors and turns a byte index into a line and column. The found_
 * functions phrase what the text held, and invalid_type and invalid_value put that phrase before
 * what was expected. The functions keep no state, so they can be called in any order.
 */
#include "ortle/json/read/messages.hpp"

#include "ortle/base/debug.hpp"
#include "ortle/json/write/format.hpp"

namespace ortle::json {

// The index is the number of bytes read, and the column is how many of them lie on the last line,
// counted in bytes, not characters. In "ab\ncd" index 4 gives start 3 and column 1; index 3, just
// past the line break, gives column 0. An index beyond the text counts as its end.
TextPosition position_of_index(std::string_view text, std::size_t index) {
    if (index > text.size()) index = text.size();
    const std::string_view before = text.substr(0, index);
    const std::size_t nl = before.rfind('\n');
    const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    TextPosition p;
    for (std::size_t i = 0; i < start; ++i)
        if (text[i] == '\n') ++p.line;
    p.column = index - start;
    return p;
}

std::string found_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }
std::string found_u64(std::uint64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string found_i64(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string found_f64(double v) { return "floating point `" + float_text(v) + "`"; }
std::string found_string(std::string_view s) { return "string " + base::debug_str(s); }

std::string invalid_type(std::string_view found, std::string_view expected) {
    std::string s = "invalid type: ";
    s.append(found).append(", expected ").append(expected);
    return s;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    std::string s = "invalid value: ";
    s.append(found).append(", expected ").append(expected);
    return s;
}

std::string invalid_length(std::uint64_t n, std::string_view expected) {
    std::string s = "invalid length " + std::to_string(n) + ", expected ";
    s.append(expected);
    return s;
}

std::string missing_field(std::string_view key) {
    std::string s = "missing field `";
    s.append(key).push_back('`');
    return s;
}

std::string duplicate_field(std::string_view key) {
    std::string s = "duplicate field `";
    s.append(key).push_back('`');
    return s;
}

// The wording depends on how many names there are: none gives "there are no variants", one gives
// "expected `a`", two give "expected `a` or `b`", and three give "expected one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view name, const std::vector<std::string_view>& names) {
    std::string s = "unknown variant `";
    s.append(name).append("`, ");
    if (names.empty()) return s + "there are no variants";
    s.append("expected ");
    auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
    if (names.size() == 1) return s + quoted(names[0]);
    if (names.size() == 2) return s + quoted(names[0]) + " or " + quoted(names[1]);
    s.append("one of ");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) s.append(", ");
        s.append(quoted(names[i]));
    }
    return s;
}

std::string untagged_mismatch(std::string_view name) {
    return "data did not match any variant of untagged enum " + std::string(name);
}

// Zero takes the plural as well: "0 elements in sequence".
std::string elements_in_sequence(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

std::string with_elements(std::string_view what, std::size_t n) {
    return std::string(what) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

}  // namespace ortle::json
