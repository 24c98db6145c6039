#include "ortle/base/result.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ortle::base {
namespace {

Result<int> half(int x) {
    if (x % 2) return fail("Odd numbers have no half.");
    return x / 2;
}

Result<void> check(bool ok) {
    if (!ok) return fail("Not ok.");
    return {};
}

TEST(Result, ValueOrSentence) {
    auto a = half(8);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, 4);
    auto b = half(7);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), "Odd numbers have no half.");
    EXPECT_EQ(b.value_or(-1), -1);
    EXPECT_TRUE(check(true));
    EXPECT_EQ(check(false).error(), "Not ok.");
}

TEST(Result, MoveOnlyValuesAndStringValues) {
    Expected<std::unique_ptr<int>> p = std::make_unique<int>(5);
    ASSERT_TRUE(p);
    auto owned = std::move(p).value();
    EXPECT_EQ(*owned, 5);
    Result<std::string> s = std::string("value");
    EXPECT_EQ(*s, "value");
    Result<std::string> e = fail("error");
    EXPECT_FALSE(e);
    EXPECT_EQ(e.error(), "error");
}

// Halves twice, passing the first failure up; counts how often the first step ran.
Result<int> quarter(int x, int& calls) {
    ORTLE_TAKE(h, (++calls, half(x)));
    ORTLE_TAKE(q, half(h));
    return q;
}

Result<void> both(bool a, bool b) {
    ORTLE_TRY(check(a));
    ORTLE_TRY(half(b ? 2 : 3));  // a value is dropped, a failure passed up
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

TEST(Result, TakeAndTryPassTheFirstFailureUp) {
    int calls = 0;
    EXPECT_EQ(*quarter(12, calls), 3);
    EXPECT_EQ(quarter(7, calls).error(), "Odd numbers have no half.");
    EXPECT_EQ(quarter(6, calls).error(), "Odd numbers have no half.");
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(both(true, true));
    EXPECT_EQ(both(false, true).error(), "Not ok.");
    EXPECT_EQ(both(true, false).error(), "Odd numbers have no half.");
    // Any error type, and values that can only be moved.
    EXPECT_EQ(*unboxed(4), 4);
    EXPECT_EQ(unboxed(-3).error().value, -3);
}

}  // namespace
}  // namespace ortle::base
