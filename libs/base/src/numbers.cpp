#include "ortle/base/numbers.hpp"

#include <charconv>
#include <cstdlib>

namespace ortle::base {
namespace {

// to_chars in scientific form gives the shortest round-trip digits as "d.ddde±xx".
template <class F>
ShortestDecimal decompose(F x) {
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

}  // namespace ortle::base
