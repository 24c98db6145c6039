#include "ortle/base/utf8.hpp"

#include <gtest/gtest.h>

namespace ortle::base {
namespace {

TEST(Utf8, Validation) {
    struct Case { std::string bytes; bool valid; };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x80\x93", true},            // en dash
        {"\xF0\x9F\x8E\xB8", true},        // guitar
        {"\xC0\xAF", false},               // overlong
        {"\xE0\x80\xAF", false},           // overlong
        {"\xED\xA0\x80", false},           // surrogate
        {"\xF4\x90\x80\x80", false},       // past U+10FFFF
        {"\xC3", false},                   // truncated
        {"\x80", false},                   // lone continuation
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, LossyDecodingReplacesMaximalSubparts) {
    struct Case { std::string in, out; };
    const std::string R = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"abc", "abc"},
        {"a\xFF" "b", "a" + R + "b"},
        {"\xE2\x80", R},                        // one truncated sequence → one replacement
        {"\xE2\x80" "A", R + "A"},
        {"\xF0\x9F\x8E", R},
        {"\xED\xA0\x80", R + R + R},            // surrogate: each byte
        {"\xC0\xAF", R + R},
        {"\xF4\x90\x80\x80", R + R + R + R},
        {"\xC3\xA9\xC3", "\xC3\xA9" + R},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(Utf8, ScalarsCountAndTruncate) {
    const std::string s = "a\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB8z";  // a é – 🎸 z
    EXPECT_EQ(count_scalars(s), 5u);
    EXPECT_EQ(truncate_scalars(s, 0), "");
    EXPECT_EQ(truncate_scalars(s, 2), "a\xC3\xA9");
    EXPECT_EQ(truncate_scalars(s, 4), "a\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB8");
    EXPECT_EQ(truncate_scalars(s, 99), s);
}

TEST(Utf8, AppendAndDecode) {
    std::string out;
    for (char32_t c : {U'A', U'\u00E9', U'\u2013', U'\U0001F3B8', char32_t{0xD800}, char32_t{0x110000}})
        append_utf8(out, c);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB8\xEF\xBF\xBD\xEF\xBF\xBD");
    auto d = decode_utf8_at(out, 3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->scalar, U'\u2013');
    EXPECT_EQ(d->length, 3u);
    EXPECT_FALSE(decode_utf8_at("\xC3", 0));
    EXPECT_FALSE(decode_utf8_at("a", 1));
}

}  // namespace
}  // namespace ortle::base
