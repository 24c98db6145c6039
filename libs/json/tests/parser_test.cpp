/*
 * Pins down what parse_text accepts, how it reports what it refuses, and what write_compact makes
 * of the result. A table of malformed texts fixes messages and positions, and the other tests
 * cover number kinds, string escapes, repeated keys, the nesting limit and cut-off input. The
 * texts are compared whole, so a change of wording, line or column in the reader shows up here.
 * The tests share no state beyond the constant table.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ortle/json/json.hpp"

using namespace ortle::json;

namespace {

struct SyntaxCase {
    // A bad token is refused where the reader stops, not where the token began. 1e400 fails at
    // column 5, its last byte, while the 13 bytes of 1e99999999999 fail at column 12, before the
    // last digit.
    std::string text;
    std::string message;
};

// Reference texts of the widely used reader, with three deliberate differences for escapes:
// a leading surrogate without its trailing half is a "lone leading surrogate", and fewer than
// four hex digits after \u is an "unexpected end of hex escape".
const std::vector<SyntaxCase> kSyntax = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {" ", "EOF while parsing a value at line 1 column 1"},
        {"\n", "EOF while parsing a value at line 2 column 0"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"[,1]", "expected value at line 1 column 2"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"fals", "EOF while parsing a value at line 1 column 4"},
        {"nan", "expected ident at line 1 column 2"},
        {"NaN", "expected value at line 1 column 1"},
        {"Infinity", "expected value at line 1 column 1"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"1e99999999999", "number out of range at line 1 column 12"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"a\\u12\"", "unexpected end of hex escape at line 1 column 7"},
        {"\"a\\u12", "EOF while parsing a string at line 1 column 6"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800x\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"[] x", "trailing characters at line 1 column 4"},
        {"// c\n1", "expected value at line 1 column 1"},
        {"/* c */ 1", "expected value at line 1 column 1"},
        {"\xef""\xbb""\xbf""1", "expected value at line 1 column 1"},
        {"{\"a\":1}\n\n x", "trailing characters at line 3 column 2"},
        {"[1,\n2,\n]", "trailing comma at line 3 column 1"},
        {"'a'", "expected value at line 1 column 1"},
        {"[1]]", "trailing characters at line 1 column 4"},
        {"{}}", "trailing characters at line 1 column 3"},
        {"truex", "trailing characters at line 1 column 5"},
};

}  // namespace

TEST(Parser, SyntaxMessagesAndPositions) {
    for (const auto& c : kSyntax) {
        auto v = parse_text(c.text);
        // The assertion ends the whole test at the first text that parses, because v.error() below
        // needs a failed result. The text is streamed so that the failing row can be found.
        ASSERT_FALSE(v) << c.text;
        EXPECT_EQ(v.error(), c.message) << c.text;
    }
}

// The kind follows from the spelling and the range. Whole numbers from 0 to 18446744073709551615
// are U64, negative ones down to -9223372036854775808 are I64, and whole numbers beyond either end
// become F64, losing digits. A fraction or an exponent gives F64 even for a whole value, so 1e2 is
// written as 100.0.
TEST(Parser, NumbersKeepTheirKind) {
    struct Case {
        std::string text;
        Kind kind;
        std::string written;
    };
    // The edge rows matter most: -0 loses its sign and becomes U64, while -0.0 keeps it as F64.
    // Exponents too small for a double give zero with the sign kept, and a zero mantissa stays 0.0
    // under a huge exponent instead of being out of range.
    const std::vector<Case> cases = {
        {"0", Kind::U64, "0"},
        {"18446744073709551615", Kind::U64, "18446744073709551615"},
        {"18446744073709551616", Kind::F64, "1.8446744073709552e+19"},
        {"-1", Kind::I64, "-1"},
        {"-9223372036854775808", Kind::I64, "-9223372036854775808"},
        {"-9223372036854775809", Kind::F64, "-9.223372036854776e+18"},
        {"-0", Kind::U64, "0"},
        {"-0.0", Kind::F64, "-0.0"},
        {"1.0", Kind::F64, "1.0"},
        {"1e2", Kind::F64, "100.0"},
        {"1E-2", Kind::F64, "0.01"},
        {"1e-400", Kind::F64, "0.0"},
        {"-1e-400", Kind::F64, "-0.0"},
        {"0e99999999999", Kind::F64, "0.0"},
        {"1e-99999999999", Kind::F64, "0.0"},
        {"0.1", Kind::F64, "0.1"},
        {"123456789012345678901234567890", Kind::F64, "1.2345678901234568e+29"},
        {"1.7976931348623157e308", Kind::F64, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        auto v = parse_text(c.text);
        ASSERT_TRUE(v) << c.text << ": " << v.error();
        EXPECT_EQ(v->kind(), c.kind) << c.text;
        EXPECT_EQ(write_compact(*v), c.written) << c.text;
    }
    // Equality takes the kind into account, so 1 and 1.0 differ although the numbers are the same.
    EXPECT_NE(*parse_text("1"), *parse_text("1.0"));
}

TEST(Parser, StringsDecodeEscapesAndCheckUtf8) {
    auto v = parse_text(R"("\t\"\\\u000b\/\u00e9\ud83d\ude00é")");
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(*v->as_string(), "\t\"\\\x0b/\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
    // Writing does not restore the input's spelling: the slash and the non-ASCII characters go out
    // plain, while the control character 0x0b is escaped again.
    EXPECT_EQ(write_compact(*v), "\"\\t\\\"\\\\\\u000b/\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9\"");
    // Bad UTF-8 is reported at the closing quotation mark, byte 4 here, not at the bad byte 3.
    EXPECT_EQ(parse_text("\"a\xff\"").error(), "invalid unicode code point at line 1 column 4");
    EXPECT_EQ(parse_text("\"\xc3\"").error(), "invalid unicode code point at line 1 column 3");
    EXPECT_TRUE(parse_text("\"\\u0000\""));
}

TEST(Parser, RepeatedKeyKeepsTheLastValueAndKeysSortByBytes) {
    auto v = parse_text(R"({"b":1,"a":2,"b":3,"B":4,"ab":5})");
    ASSERT_TRUE(v);
    // The order is by byte value, so B (0x42) comes before a (0x61), and "a" before the longer
    // "ab". The first value of b, 1, is gone.
    EXPECT_EQ(write_compact(*v), R"({"B":4,"a":2,"ab":5,"b":3})");
}

TEST(Parser, NestingLimit) {
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse_text(ok));
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(parse_text(deep).error(), "recursion limit exceeded at line 1 column 128");
    // The object uses up one level, so the 127th array is the 128th level, at column 5 + 127 =
    // 132.
    const std::string objects = "{\"a\":" + std::string(127, '[') ;
    EXPECT_EQ(parse_text(objects).error(), "recursion limit exceeded at line 1 column 132");
    // Far deeper input ends in the same sentence without exhausting the stack.
    const std::string huge(1'000'000, '[');
    // The text has no closing brackets, yet the limit is reported and not the missing end, because
    // reading stops at bracket 128.
    EXPECT_EQ(parse_text(huge).error(), "recursion limit exceeded at line 1 column 128");
}

// The text is an object, so no proper prefix of it is complete JSON. A bare number would not do
// here, since 1 is a valid prefix of 12. The cuts also fall inside the hex escape and the words
// null and true.
TEST(Parser, TruncatedTextNeverSucceedsWrongly) {
    const std::string text = R"({"a": [1, 2.5, "x\u00e9", {"b": null}], "c": true})";
    for (std::size_t n = 0; n < text.size(); ++n) {
        auto v = parse_text(text.substr(0, n));
        EXPECT_FALSE(v) << n;
    }
    EXPECT_TRUE(parse_text(text));
}
