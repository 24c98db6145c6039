// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Number conversions with defined results where a plain C++ cast has none.

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ortle::base {

// Rounds to the nearest whole number, halves away from zero (2.5 → 3, −2.5 → −3).
inline double round_half_away(double x) { return std::round(x); }
inline float round_half_away(float x) { return std::round(x); }

// A float converted to an integer type: truncated toward zero, saturating at the type's
// bounds; NaN gives 0.
template <std::integral To, std::floating_point From>
constexpr To saturate_cast(From x) {
    if (std::isnan(x)) return 0;
    constexpr long double lo = static_cast<long double>(std::numeric_limits<To>::min());
    constexpr long double hi = static_cast<long double>(std::numeric_limits<To>::max());
    const long double v = static_cast<long double>(x);
    if (v <= lo) return std::numeric_limits<To>::min();
    if (v >= hi) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

// An integer converted to another integer type, saturating at the target's bounds.
template <std::integral To, std::integral From>
constexpr To saturate_cast(From x) {
    if (std::cmp_less(x, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (std::cmp_greater(x, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(x);
}

// The float rounded (halves away from zero) and then saturated into To.
template <std::integral To, std::floating_point From>
To round_to(From x) {
    return saturate_cast<To>(std::round(x));
}

// Whether a comes before b in the IEEE total order of doubles: negative NaNs, -inf, ..., -0,
// +0, ..., +inf, positive NaNs. A sort on it never breaks on NaN.
inline bool total_order_less(double a, double b) {
    const auto key = [](double x) {
        const auto bits = std::bit_cast<std::int64_t>(x);
        return bits < 0 ? bits ^ std::int64_t{0x7FFFFFFFFFFFFFFF} : bits;
    };
    return key(a) < key(b);
}

// An integer converted to another type only when it fits.
template <std::integral To, std::integral From>
constexpr std::optional<To> checked_cast(From x) {
    if (!std::in_range<To>(x)) return std::nullopt;
    return static_cast<To>(x);
}

// Digits read as an unsigned 32-bit number in the radix (2 to 36, letters in either case):
// one leading "+" allowed, then at least one digit and nothing else; none on overflow.
std::optional<std::uint32_t> parse_u32(std::string_view digits, unsigned radix = 10);

// The shortest decimal digits that read back as the same value, and where the point goes:
// value = 0.d1d2d3… × 10^(point), i.e. digits "15" with point 1 is 1.5. Only for finite
// values; zero gives digits "0" and point 1.
struct ShortestDecimal {
    bool negative = false;
    std::string digits;
    int point = 0;
};
ShortestDecimal shortest_decimal(double x);
ShortestDecimal shortest_decimal(float x);

}  // namespace ortle::base
