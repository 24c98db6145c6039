/*
 * Shows both outcomes of Result through two small functions: a value, or a sentence made by fail.
 * Further cases cover move-only values and a value type that is itself text.
 */
#include "ortle/base/result.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ortle::base {
namespace {

Result<int> half(int x) {
    // The remainder is nonzero for negative odd numbers too.
    if (x % 2) return fail("Odd numbers have no half.");
    return x / 2;
}

Result<void> check(bool ok) {
    if (!ok) return fail("Not ok.");
    // Empty braces mean success.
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
    // A unique_ptr cannot be copied, so value must be called on an rvalue to move it out.
    auto owned = std::move(p).value();
    EXPECT_EQ(*owned, 5);
    Result<std::string> s = std::string("value");
    EXPECT_EQ(*s, "value");
    // Value and error are both text here; fail's own type tells them apart.
    Result<std::string> e = fail("error");
    EXPECT_FALSE(e);
    EXPECT_EQ(e.error(), "error");
}

}  // namespace
}  // namespace ortle::base
