#pragma once
// The sentences reading fails with, and the state one read keeps its first failure in.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::json {

// The first failure of one read. Text reading also keeps the byte index that the position
// " at line L column C" is computed from.
struct ReadFailure {
    bool failed = false;
    bool positioned = false;
    std::size_t index = 0;
    std::string message;

    // Records a failure unless one is already recorded; always returns false.
    bool set(std::string text) {
        if (!failed) {
            failed = true;
            message = std::move(text);
        }
        return false;
    }
};

// The line and column of a byte index: the line counts line feeds before it, the column the
// bytes from the line's start up to the index (the first byte of a line is column 1).
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 0;
};
TextPosition position_of_index(std::string_view text, std::size_t index);

// The syntax messages of the text reader.
namespace syntax {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_unicode = "invalid unicode code point";
inline constexpr std::string_view control_character = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view expected_numeric_key = "invalid value: expected key to be a number in quotes";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace syntax

// What was found, as the messages describe it.
std::string found_bool(bool b);               // boolean `true`
std::string found_u64(std::uint64_t v);       // integer `7`
std::string found_i64(std::int64_t v);        // integer `-7`
std::string found_f64(double v);              // floating point `2.0`
std::string found_string(std::string_view s); // string "a\"b"
inline constexpr std::string_view found_null = "null";
inline constexpr std::string_view found_sequence = "sequence";
inline constexpr std::string_view found_map = "map";
inline constexpr std::string_view found_unit_variant = "unit variant";

// "invalid type: {found}, expected {expected}"
std::string invalid_type(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value(std::string_view found, std::string_view expected);
// "invalid length {n}, expected {expected}"
std::string invalid_length(std::uint64_t n, std::string_view expected);
// "missing field `{key}`"
std::string missing_field(std::string_view key);
// "duplicate field `{key}`"
std::string duplicate_field(std::string_view key);
// "unknown variant `{name}`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`",
// or ", there are no variants".
std::string unknown_variant(std::string_view name, const std::vector<std::string_view>& names);
// "data did not match any variant of untagged enum {Name}"
std::string untagged_mismatch(std::string_view name);
// "{n} elements in sequence" / "1 element in sequence"
std::string elements_in_sequence(std::size_t n);
// "{what} with {n} elements" / "… with 1 element"
std::string with_elements(std::string_view what, std::size_t n);

}  // namespace ortle::json
