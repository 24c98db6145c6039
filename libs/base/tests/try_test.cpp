#include "ortle/base/try.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace ortle::base {
namespace {

Result<int> digit(char c) {
    if (c < '0' || c > '9') return fail("Not a digit.");
    return c - '0';
}

Result<void> not_empty(std::string_view text) {
    if (text.empty()) return fail("Nothing to read.");
    return {};
}

// Two digits as a number, passing the first failure up; counts how often the first step ran.
Result<int> two_digits(std::string_view text, int& calls) {
    ORTLE_TRY(not_empty(text));
    ORTLE_TAKE(tens, (++calls, digit(text[0])));
    ORTLE_TAKE(ones, digit(text.size() > 1 ? text[1] : ' '));
    return tens * 10 + ones;
}

Result<void> all_digits(std::string_view text) {
    for (const char c : text) ORTLE_TRY(digit(c));  // a value is dropped, a failure passed up
    return {};
}

struct Code {
    int value;
};

Expected<std::unique_ptr<int>, Code> boxed(int x) {
    if (x < 0) return unexpected(Code{x});
    return std::make_unique<int>(x);
}

Expected<int, Code> unboxed(int x) {
    ORTLE_TAKE(box, boxed(x));
    return *box;
}

TEST(Try, TakeAndTryPassTheFirstFailureUp) {
    int calls = 0;
    EXPECT_EQ(*two_digits("42", calls), 42);
    EXPECT_EQ(two_digits("x2", calls).error(), "Not a digit.");
    EXPECT_EQ(two_digits("4", calls).error(), "Not a digit.");
    EXPECT_EQ(two_digits("", calls).error(), "Nothing to read.");
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(all_digits("2026"));
    EXPECT_EQ(all_digits("20x6").error(), "Not a digit.");
    // Any error type, and values that can only be moved.
    EXPECT_EQ(*unboxed(4), 4);
    EXPECT_EQ(unboxed(-3).error().value, -3);
}

}  // namespace
}  // namespace ortle::base
