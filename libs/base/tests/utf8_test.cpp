/*
 * Pins down how UTF-8 and UTF-16 text is validated, cut and converted, with ill-formed input given
 * as much room as good text. Lossy conversions must put U+FFFD in place of bad bytes, while the
 * UTF-16 decoder must refuse bad input as a whole. Small helpers build UTF-16 bytes in either
 * order, and the last test compares the decoder with iconv on generated text.
 */
#include "ortle/base/utf8.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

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

// E2 80 is a good beginning of a three-byte character, so the two bytes share one replacement.
// After ED only 80 to 9F may follow, so in ED A0 80 the A0 does not belong to it, and each of the
// three bytes is replaced separately.
TEST(Utf8, LossyDecodingReplacesMaximalSubparts) {
    struct Case { std::string in, out; };
    // U+FFFD, the replacement character, in UTF-8.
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
    // Five scalars in eleven bytes: the limits in this test count characters, not bytes.
    EXPECT_EQ(count_scalars(s), 5u);
    EXPECT_EQ(truncate_scalars(s, 0), "");
    EXPECT_EQ(truncate_scalars(s, 2), "a\xC3\xA9");
    EXPECT_EQ(truncate_scalars(s, 4), "a\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB8");
    // A limit beyond the end returns the whole text.
    EXPECT_EQ(truncate_scalars(s, 99), s);
}

TEST(Utf8, CutByBytesNeverSplitsACharacter) {
    const std::string s = "a\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB8z";  // a é – 🎸 z: 1, 2, 3, 4, 1 bytes
    struct Case { std::size_t max; std::string want; };
    const Case cases[] = {
        {0, ""},
        {1, "a"},
        {2, "a"},                          // é would end past the second byte
        {3, "a\xC3\xA9"},
        {5, "a\xC3\xA9"},
        {6, "a\xC3\xA9\xE2\x80\x93"},
        {9, "a\xC3\xA9\xE2\x80\x93"},
        {10, "a\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB8"},
        {11, s},
        {99, s},
    };
    // With a limit of 5, a and é take 3 bytes and the dash would end at byte 6, so the cut falls
    // back to 3.
    for (const Case& c : cases) EXPECT_EQ(truncate_utf8_bytes(s, c.max), c.want) << c.max;
    // Ill-formed bytes are cut one at a time; a well-formed sequence after them still whole or not at all.
    EXPECT_EQ(truncate_utf8_bytes("\xFF\xFE\xC3\xA9", 3), "\xFF\xFE");
    // One more byte than above makes room for both bytes of é.
    EXPECT_EQ(truncate_utf8_bytes("\xFF\xFE\xC3\xA9", 4), "\xFF\xFE\xC3\xA9");
    // An unfinished sequence counts as ill-formed, so the cut may fall between its bytes.
    EXPECT_EQ(truncate_utf8_bytes("\xE2\x80", 1), "\xE2");
}

TEST(Utf16, EncodesScalarsAndReplacesIllFormedBytes) {
    EXPECT_EQ(encode_utf16_lossy(""), u"");
    EXPECT_EQ(encode_utf16_lossy("Tab \xC3\xA9\xE2\x80\x93"), u"Tab \u00E9\u2013");
    // U+1F3B8 less 0x10000 is 0xF3B8; its upper bits 0x3C give D83C and its low ten bits 0x3B8
    // give DFB8.
    EXPECT_EQ(encode_utf16_lossy("\xF0\x9F\x8E\xB8"), std::u16string({0xD83C, 0xDFB8}));
    EXPECT_EQ(encode_utf16_lossy("a\xFF" "b\xE2\x80"), u"a\uFFFDb\uFFFD");
    // Back through the decoder: the same text as the lossy UTF-8 form.
    const std::string mixed = "x\xC3\xA9\xED\xA0\x80\xF0\x9F\x8E\xB8\xC3";
    // The surrogate bytes and the lone C3 become U+FFFD here, so the strict decoder below has only
    // well-formed units to read.
    const std::u16string units = encode_utf16_lossy(mixed);
    std::string le;
    // Low byte first, to match the little-endian flag passed to the decoder.
    for (const char16_t u : units) {
        le.push_back(static_cast<char>(u & 0xFF));
        le.push_back(static_cast<char>(u >> 8));
    }
    EXPECT_EQ(decode_utf16(le, false), decode_utf8_lossy(mixed));
}

TEST(Utf8, AppendAndDecode) {
    std::string out;
    // The last two are not scalars, a surrogate and a value past U+10FFFF; each is appended as
    // U+FFFD.
    for (char32_t c : {U'A', U'\u00E9', U'\u2013', U'\U0001F3B8', char32_t{0xD800}, char32_t{0x110000}})
        append_utf8(out, c);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB8\xEF\xBF\xBD\xEF\xBF\xBD");
    // A fills byte 0 and é bytes 1 and 2, so the dash starts at offset 3.
    auto d = decode_utf8_at(out, 3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->scalar, U'\u2013');
    EXPECT_EQ(d->length, 3u);
    // Neither an unfinished sequence nor an offset at the end of the text yields a scalar.
    EXPECT_FALSE(decode_utf8_at("\xC3", 0));
    EXPECT_FALSE(decode_utf8_at("a", 1));
}

// Little-endian bytes of the given code units.
std::string utf16le(std::initializer_list<char16_t> units) {
    std::string out;
    for (const char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// Exchanges the two bytes of each unit, turning little-endian text into big-endian.
std::string swapped(std::string bytes) {
    // The bound leaves a last odd byte in place, so a text of odd length stays odd and must be
    // refused in both orders.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

TEST(Utf16, DecodesBothByteOrdersAndRefusesIllFormedText) {
    struct Case {
        std::string le;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        {"", std::string()},
        {utf16le({'<', 'a', '/', '>', '\n'}), std::string("<a/>\n")},
        {utf16le({0x00E9, 'x'}), std::string("\xC3\xA9x")},
        {utf16le({0x2013}), std::string("\xE2\x80\x93")},
        {utf16le({0xD83C, 0xDFB8}), std::string("\xF0\x9F\x8E\xB8")},           // a pair
        {utf16le({'a', 'b', 'c', 'd', 'e', 0xFFFF}), std::string("abcde\xEF\xBF\xBF")},
        {utf16le({0xFEFF, 'a'}), std::string("\xEF\xBB\xBF" "a")},              // a mark inside stays
        {utf16le({'a', 'b', 'c', 'd', 0x80}), std::string("abcd\xC2\x80")},     // past the fast path
        {std::string("a\0b", 3), std::nullopt},                                   // odd length
        {utf16le({'a', 0xD800}), std::nullopt},                                   // high surrogate at the end
        {utf16le({0xD800, 'a'}), std::nullopt},                                   // high without a low
        {utf16le({0xDC00, 0xD800}), std::nullopt},                                // low first
        {utf16le({'a', 'b', 'c', 'd', 0xDFFF, 'e'}), std::nullopt},               // lone low after a run
    };
    // Each case runs in both byte orders and must give the same text or the same refusal.
    for (const Case& c : cases) {
        EXPECT_EQ(decode_utf16(c.le, false), c.utf8);
        EXPECT_EQ(decode_utf16(swapped(c.le), true), c.utf8);
    }
}

// glibc's iconv as the oracle for random text of every plane.
TEST(Utf16, AgreesWithIconv) {
    // A fixed seed repeats the same text on each run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> scalar(0, 0x10FFFF);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    std::u32string text;
    for (int i = 0; i < 20000; ++i) {
        // Every third character comes from the whole range, with two printable ASCII characters
        // after it, so short runs of plain text alternate with characters of one or two units.
        std::uint32_t c = (i % 3 == 0) ? scalar(random) : static_cast<std::uint32_t>(ascii(random));
        // Surrogates are not scalars, and a lone one would make the text ill-formed for both
        // decoders.
        if (c >= 0xD800 && c <= 0xDFFF) c = 'x';
        text.push_back(static_cast<char32_t>(c));
    }
    std::string le;
    for (const char32_t c : text) {
        if (c < 0x10000) {
            le += utf16le({static_cast<char16_t>(c)});
        } else {
            // At most 0xFFFFF, so each half fits in ten bits and the units stay within D800 to
            // DBFF and DC00 to DFFF.
            const char32_t v = c - 0x10000;
            le += utf16le({static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))});
        }
    }
    for (const bool big : {false, true}) {
        std::string in = big ? swapped(le) : le;
        // Naming the byte order keeps iconv from taking a leading U+FEFF as a byte order mark and
        // dropping it.
        iconv_t cd = iconv_open("UTF-8", big ? "UTF-16BE" : "UTF-16LE");
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        // Two bytes of UTF-16 become at most three of UTF-8, and a four-byte pair becomes four, so
        // twice the input is always enough room.
        std::string want(in.size() * 2, '\0');
        char* src = in.data();
        std::size_t src_left = in.size();
        char* dst = want.data();
        std::size_t dst_left = want.size();
        // iconv moves the pointers and lowers the counts as it goes, which is why it gets copies
        // of them.
        ASSERT_NE(iconv(cd, &src, &src_left, &dst, &dst_left), static_cast<std::size_t>(-1));
        iconv_close(cd);
        // What is left of the room was never written, so it is cut off before comparing.
        want.resize(want.size() - dst_left);
        EXPECT_EQ(decode_utf16(in, big), want);
    }
}

}  // namespace
}  // namespace ortle::base
