#include "ortle/base/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ortle/base/ascii.hpp"
#include "ortle/base/slug.hpp"

namespace ortle::base {
namespace {

TEST(WhiteSpace, TheUnicodeSet) {
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                       U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\u180E', U'_', U'\0'})
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(WhiteSpace, Trimming) {
    struct Case { std::string in, both, start, end; };
    const Case cases[] = {
        {"", "", "", ""},
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\xE3\x80\x80x\xC2\xA0", "x", "x\xC2\xA0", "\xE3\x80\x80x"},   // ideographic space, no-break space
        {"\t\n ", "", "", ""},
        {"\xE2\x80\x8Bz", "\xE2\x80\x8Bz", "\xE2\x80\x8Bz", "\xE2\x80\x8Bz"},  // zero width space is not white
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.in), c.both) << c.in;
        EXPECT_EQ(trim_white_space_start(c.in), c.start) << c.in;
        EXPECT_EQ(trim_white_space_end(c.in), c.end) << c.in;
    }
    EXPECT_TRUE(is_blank(" \xE2\x80\xA8"));
    EXPECT_FALSE(is_blank(" x"));
}

TEST(LowerCase, FullMappingWithoutLocale) {
    EXPECT_EQ(to_lower_case("Track 3 - DRUMS"), "track 3 - drums");
    EXPECT_EQ(to_lower_case("\xC3\x84" "BC"), "\xC3\xA4" "bc");        // Ä
    EXPECT_EQ(to_lower_case("I\xC4\xB0"), "ii\xCC\x87");            // İ becomes i and a combining dot
    EXPECT_EQ(to_lower_case("\xCE\xA3\xCE\x91\xCE\xA3"), "\xCF\x83\xCE\xB1\xCF\x82");  // final sigma
    EXPECT_EQ(to_lower_case(""), "");
}

TEST(LowerCase, AsciiOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"Track 3 - DRUMS", "track 3 - drums"},
        {"AZaz@[`{", "azaz@[`{"},                      // the letters' neighbours stay
        {"\xC3\x84" "BC", "\xC3\x84" "bc"},            // Ä is not ASCII: its bytes stay
        {std::string("A\0B", 3), std::string("a\0b", 3)},  // a zero byte does not end the text
        {"", ""},
    };
    for (const auto& [text, lower] : cases) EXPECT_EQ(to_ascii_lower_case(text), lower) << text;
}

TEST(SlugChars, OneCharacterForEachCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09", "azaz09"},
        {"My Theme!", "my-theme-"},
        {"a-b_c.d", "a-b-c-d"},
        {"\xC3\x9Cn\xC3\xAF" "code", "-n-code"},        // Ünïcode: one hyphen per two-byte character
        {"\xE2\x82\xAC\xF0\x9F\x8E\xB8", "--"},        // €, 🎸
        {"[\x7F@`{", "-----"},                         // the neighbours of the letter and digit ranges
        {"\xFF" "a", "-a"},                             // a byte that is no UTF-8
    };
    for (const auto& [in, slug] : cases) {
        std::string out = "x";
        append_slug_chars(in, out);
        EXPECT_EQ(out, "x" + slug) << in;
    }
}

}  // namespace
}  // namespace ortle::base
