/*
 * Checks the number helpers at the edges where plain C++ arithmetic would wrap, be undefined or
 * round differently. Tables of cases hold an input and its exact expected result, and the failing
 * input is printed with a mismatch. The helpers differ in how they refuse: the saturating ones
 * stop at the nearest limit, while checked_cast and parse_u32 give an empty optional.
 */
#include "ortle/base/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "ortle/base/saturating.hpp"

namespace ortle::base {
namespace {

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
    struct Case { double in, out; };
    // Rounding halves to even would turn 2.5 into 2 and 0.5 into 0. 1e300 is already whole and far
    // beyond any built-in integer type, so it must come back unchanged.
    for (auto c : {Case{2.5, 3}, Case{-2.5, -3}, Case{0.5, 1}, Case{-0.5, -1}, Case{1.4999, 1},
                   Case{2.4999999, 2}, Case{-0.0, -0.0}, Case{1e300, 1e300}}) {
        EXPECT_EQ(round_half_away(c.in), c.out) << c.in;
    }
    EXPECT_EQ(round_half_away(2.5f), 3.0f);
}

TEST(SaturateCast, FloatsSaturateAndNanIsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(saturate_cast<std::uint8_t>(300.0), 255);
    EXPECT_EQ(saturate_cast<std::uint8_t>(-1.0), 0);
    // saturate_cast cuts the fraction toward zero and does not round: 254.9 gives 254, and -2.9
    // below gives -2.
    EXPECT_EQ(saturate_cast<std::uint8_t>(254.9), 254);
    EXPECT_EQ(saturate_cast<std::int16_t>(-40000.0), -32768);
    EXPECT_EQ(saturate_cast<std::int16_t>(nan), 0);
    EXPECT_EQ(saturate_cast<std::int32_t>(inf), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturate_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
    // Just past the limits: the largest int64 is about 9.22e18 and the largest uint64 about
    // 1.84e19. A plain cast of such a value is undefined.
    EXPECT_EQ(saturate_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturate_cast<std::uint64_t>(1.9e19), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturate_cast<std::int32_t>(-2.9), -2);
    // A float cannot hold 4294967295; the literal becomes 4294967296, one past the range, and must
    // be clamped back.
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967295.0f), 4294967295u);
}

TEST(SaturateCast, IntegersSaturate) {
    EXPECT_EQ(saturate_cast<std::uint8_t>(-5), 0);
    EXPECT_EQ(saturate_cast<std::uint8_t>(1000), 255);
    EXPECT_EQ(saturate_cast<std::int8_t>(std::uint64_t{200}), 127);
    // Compared as unsigned, -1 would look like the largest value and clamp to the wrong end.
    EXPECT_EQ(saturate_cast<std::uint32_t>(std::int64_t{-1}), 0u);
    EXPECT_EQ(saturate_cast<std::int64_t>(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturate_cast<std::int16_t>(std::int64_t{-123}), -123);
    EXPECT_EQ(checked_cast<std::uint8_t>(256), std::nullopt);
    EXPECT_EQ(checked_cast<std::uint8_t>(255), std::optional<std::uint8_t>(255));
}

TEST(SaturatingAdd, StopsAtTheLargestValue) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::uint64_t a, b, sum;
    } cases[] = {
        {0, 0, 0}, {2, 3, 5}, {kMax - 1, 1, kMax}, {kMax - 1, 2, kMax}, {1, kMax, kMax}, {kMax, kMax, kMax},
    };
    // Plain addition would wrap: kMax - 1 plus 2 gives 0. Adding 1 reaches kMax exactly, without
    // overflow.
    for (const auto& c : cases) EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

TEST(SaturatingMul, StopsAtTheLargestValue) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::uint64_t a, b, product;
    } cases[] = {
        {0, kMax, 0}, {kMax, 0, 0}, {3, 7, 21}, {1, kMax, kMax}, {std::uint64_t{1} << 32, std::uint64_t{1} << 31, std::uint64_t{1} << 63},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32, kMax}, {kMax / 2, 3, kMax},
    };
    // 2^32 times 2^31 is 2^63 and fits; 2^32 times 2^32 would wrap to 0. kMax / 2 times 3 would
    // wrap to a large, believable number, so looking for a small result is no test of overflow.
    for (const auto& c : cases) EXPECT_EQ(saturating_mul(c.a, c.b), c.product) << c.a << " x " << c.b;
}

TEST(RoundTo, RoundsThenSaturates) {
    EXPECT_EQ(round_to<std::int32_t>(2.5), 3);
    EXPECT_EQ(round_to<std::int32_t>(-2.5), -3);
    // Rounding comes first and gives 256, which is then clamped to 255.
    EXPECT_EQ(round_to<std::uint8_t>(255.6), 255);
    EXPECT_EQ(round_to<std::uint8_t>(std::nan("")), 0);
}

TEST(ShortestDecimal, DigitsAndPoint) {
    // The value is 0.digits times ten to the power of point: 1.5 is 0.15 x 10^1, and 0.00015 is
    // 0.15 x 10^-3. Zero is written as the digit 0 with point 1.
    struct Case { double in; const char* digits; int point; bool negative; };
    for (auto c : {Case{1.5, "15", 1, false}, Case{0.1, "1", 0, false}, Case{100.0, "1", 3, false},
                   Case{-0.00015, "15", -3, true}, Case{0.0, "0", 1, false}, Case{1e16, "1", 17, false},
                   Case{123456.789, "123456789", 6, false}}) {
        const auto d = shortest_decimal(c.in);
        EXPECT_EQ(d.digits, c.digits) << c.in;
        EXPECT_EQ(d.point, c.point) << c.in;
        EXPECT_EQ(d.negative, c.negative) << c.in;
    }
    // The shortest digits depend on the type. One digit singles out 0.1f among floats; widened to
    // double the same value has much closer neighbours and needs 17 digits, so a float must not
    // pass through double first.
    EXPECT_EQ(shortest_decimal(0.1f).digits, "1");
    EXPECT_EQ(shortest_decimal(static_cast<double>(0.1f)).digits, "10000000149011612");
}

TEST(ParseU32, DigitsWithOneOptionalPlus) {
    struct Case { const char* in; unsigned radix; std::optional<std::uint32_t> out; };
    // The largest 32-bit value is read and the next one refused, not clamped. Blanks, a minus sign
    // and a second plus are refused too.
    for (auto c : {Case{"0", 10, 0u}, Case{"+42", 10, 42u}, Case{"4294967295", 10, 4294967295u},
                   Case{"4294967296", 10, std::nullopt}, Case{"", 10, std::nullopt}, Case{"+", 10, std::nullopt},
                   Case{"++1", 10, std::nullopt}, Case{"-1", 10, std::nullopt}, Case{" 1", 10, std::nullopt},
                   Case{"1.0", 10, std::nullopt}, Case{"fF", 16, 255u}, Case{"g", 16, std::nullopt},
                   Case{"a", 10, std::nullopt}, Case{"1", 1, std::nullopt}}) {
        EXPECT_EQ(parse_u32(c.in, c.radix), c.out) << c.in;
    }
}

}  // namespace
}  // namespace ortle::base
