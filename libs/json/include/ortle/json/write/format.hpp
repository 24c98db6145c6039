#pragma once
// How numbers and strings are spelt in JSON text.
//
// Floats: the shortest digits that read back as the same value at the number's own width,
// laid out plainly when the decimal exponent of the first digit lies within −5…15 (double) or
// −6…12 (float) — "3.0", "0.25", "0.00001", "1000000000000000.0" — and otherwise as
// "1e+16", "1.5e-7", "1e-6"; zero is "0.0", negative zero "-0.0". A NaN or an infinity is
// written as null. Strings escape only the quote, the backslash and U+0000–U+001F
// (\b \t \n \f \r, the others as \u00xx in lower case); all else stays as its UTF-8 bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace ortle::json {

// Appends a double in the layout above, or null when it is not finite.
void append_f64(std::string& out, double x);
// Appends a float with its own shortest digits (0.1f is "0.1"), or null when not finite.
void append_f32(std::string& out, float x);
// Appends an integer in decimal.
void append_u64(std::string& out, std::uint64_t x);
void append_i64(std::string& out, std::int64_t x);
// Appends the string between double quotes with the escapes above.
void append_string(std::string& out, std::string_view text);

// A double as the layout above writes it, "NaN", "inf" or "-inf" when it is not finite
// (the form that reading errors show a floating point number in).
std::string float_text(double x);

}  // namespace ortle::json
