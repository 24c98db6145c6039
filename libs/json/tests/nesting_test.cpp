// The nesting limit over a whole text, the values that readers skip included.
#include "ortle/json/read/nesting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ortle/json/read/text_reader.hpp"

namespace ortle::json {
namespace {

// The closers are neither matched nor reversed, so open and close must each stand for exactly one
// level. The prefix only shifts positions: nested(" ", 2, "[", "]") gives " [[]]".
std::string nested(std::string_view before, std::size_t levels, std::string_view open, std::string_view close) {
    std::string text(before);
    for (std::size_t i = 0; i < levels; ++i) text += open;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
}

// A failure points at the bracket that opens level 128. {"other": with its space takes ten bytes
// and its brace is level 1, so the 127th array is one too deep, at column 10 + 127 = 137. With the
// five bytes of {"a": repeated, the 128th brace stands at 127 * 5 + 1 = 636.
TEST(Nesting, TheTextReadersLimitOverTheWholeText) {
    struct Case {
        std::string text;
        const char* failure;  // nullptr: within the limit
    };
    const Case cases[] = {
        {nested("", 127, "[", "]"), nullptr},
        {nested("", 128, "[", "]"), "recursion limit exceeded at line 1 column 128"},
        {"{\"other\": " + nested("", 126, "[", "]") + "}", nullptr},
        {"{\"other\": " + nested("", 127, "[", "]") + "}", "recursion limit exceeded at line 1 column 137"},
        {"{\"other\": " + nested("", 1000000, "[", "]") + "}", "recursion limit exceeded at line 1 column 137"},
        {nested("", 127, "{\"a\":", "}"), nullptr},
        {nested("", 128, "{\"a\":", "}"), "recursion limit exceeded at line 1 column 636"},
        {"{\n  \"x\": " + nested("", 127, "[", "]") + "}", "recursion limit exceeded at line 2 column 134"},
        // Brackets in strings, escaped quotation marks included, do not count.
        {"[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]", nullptr},
        // Brackets closed again free their levels.
        {"[" + nested("", 100, "[", "]") + "," + nested("", 100, "[", "]") + "]", nullptr},
        // Malformed text is left to the reader.
        {"]]]}", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // One text runs to about two million characters, so the trace keeps just its start.
        SCOPED_TRACE(c.text.substr(0, 60));
        const auto checked = check_nesting(c.text);
        if (!c.failure) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.failure);
        }
    }
}

// The expected message comes from parse_text itself, which ties the two functions together in
// wording and position. The leading space and the line break move the failing bracket off its
// plain column.
TEST(Nesting, PointsWhereTheReaderPointsForAValueItReads) {
    for (const std::string& text : {nested("", 128, "[", "]"), nested(" ", 200, "{\"a\":", "}"),
                                    "{\"x\":\n" + nested("", 130, "[", "]") + "}"}) {
        SCOPED_TRACE(text.substr(0, 40));
        const auto read = parse_text(text);
        ASSERT_FALSE(read);
        EXPECT_EQ(check_nesting(text).error(), read.error());
    }
}

}  // namespace
}  // namespace ortle::json
