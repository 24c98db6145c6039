/*
 * Converts all 256 byte values to UTF-8 and back, and checks the question mark put for what
 * Latin-1 cannot hold.
 */
#include "ortle/base/latin1.hpp"

#include <gtest/gtest.h>

namespace ortle::base {
namespace {

TEST(Latin1, RoundTripsEveryByteAndMarksWhatItCannotHold) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string text = latin1_to_utf8(all);
    // Bytes below 128 take one byte in UTF-8, the others two: 384 together.
    EXPECT_EQ(text.size(), 128u + 2 * 128u);
    EXPECT_EQ(utf8_to_latin1(text), all);
    EXPECT_EQ(latin1_to_utf8("Caf\xE9"), "Caf\u00E9");
    EXPECT_EQ(utf8_to_latin1("Caf\u00E9"), "Caf\xE9");
    // One mark per character, not per byte.
    EXPECT_EQ(utf8_to_latin1("a\u263Ab\U0001F3B8c"), "a?b?c");
    EXPECT_EQ(utf8_to_latin1("x\xFFy"), "x?y");
}

}  // namespace
}  // namespace ortle::base
