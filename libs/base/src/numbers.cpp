/*
 * Splits floats into their shortest round-trip digits and parses unsigned 32-bit numbers in a
 * chosen radix, without depending on the locale.
 */
#include "ortle/base/numbers.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace ortle::base {
namespace {

std::optional<unsigned> digit_value(char c, unsigned radix) {
    unsigned v;
    if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'z') v = static_cast<unsigned>(c - 'a') + 10;
    else if (c >= 'A' && c <= 'Z') v = static_cast<unsigned>(c - 'A') + 10;
    else return std::nullopt;
    if (v >= radix) return std::nullopt;
    return v;
}

// to_chars in scientific form gives the shortest round-trip digits as "d.ddde±xx".
template <class F>
ShortestDecimal decompose(F x) {
    // Expects a finite x, since NaN and infinity have no exponent to read. The result means
    // 0.digits times ten to the power `point`: 1234.5 prints as "1.2345e+03" and gives digits
    // "12345" with point 4, while 0.05 gives "5" with point -1.
    ShortestDecimal out;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    if (!text.empty() && text.front() == '-') {
        out.negative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    for (char c : mantissa)
        if (c != '.') out.digits.push_back(c);
    while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
    out.point = exponent + 1;
    if (out.digits == "0") out.point = 1;
    return out;
}

}  // namespace

ShortestDecimal shortest_decimal(double x) { return decompose(x); }
ShortestDecimal shortest_decimal(float x) { return decompose(x); }

std::optional<std::uint32_t> parse_u32(std::string_view digits, unsigned radix) {
    // These are the radixes that ten digits and 26 letters can serve.
    if (radix < 2 || radix > 36) return std::nullopt;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const auto d = digit_value(c, radix);
        if (!d) return std::nullopt;
        value = value * radix + *d;
        // Checking after each digit keeps `value` within 32 bits before the next step, so the
        // 64-bit product cannot overflow however long the input is. "4294967295" passes in radix
        // 10 and "4294967296" does not.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace ortle::base
