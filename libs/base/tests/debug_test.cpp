/*
 * Pins the exact text of two styles of output and of a small template filler. Debug text quotes
 * and escapes strings and marks whole floats with ".0", while display text writes floats plainly.
 * Containers, optionals and records are built from the debug text of their parts, so the string
 * and float rules tested first also hold inside them. The comparisons are on whole strings, so a
 * change in spacing or digits shows up as a failure.
 */
#include "ortle/base/debug.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ortle/base/format.hpp"

namespace ortle::base {
namespace {

TEST(DebugText, Strings) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"a\"b", R"("a\"b")"},
        {"", R"("")"},
        {"it's", R"("it's")"},
        {"back\\slash", R"("back\\slash")"},
        {"tab\tnl\ncr\rnul" + std::string(1, '\0'), R"("tab\tnl\ncr\rnul\0")"},
        {"\x07", R"("\u{7}")"},
        {"\x7F", R"("\u{7f}")"},
        {"soft\xC2\xADhyphen", R"("soft\u{ad}hyphen")"},
        {"e\xCC\x81", R"("e\u{301}")"},                       // combining acute
        {"caf\xC3\xA9 \xE2\x80\x93 \xC2\xB7", "\"caf\xC3\xA9 \xE2\x80\x93 \xC2\xB7\""},
        {"nb\xC2\xA0sp", R"("nb\u{a0}sp")"},
        {"\xFF", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_str(c.in), c.out) << c.in;
}

TEST(DebugText, Floats) {
    struct Case { double in; const char* out; };
    // Plain notation holds from 0.0001 up to below 1e16, with ".0" added to whole numbers. Outside
    // that range the exponent form takes over: 1e15 is written out in full, while 1e16 and 9.99e-5
    // are not.
    const Case cases[] = {
        {2.0, "2.0"},       {0.0, "0.0"},         {-0.0, "-0.0"},      {1e16, "1e16"},
        {1.5e-5, "1.5e-5"}, {0.0001, "0.0001"},   {9.99e-5, "9.99e-5"}, {123.25, "123.25"},
        {1e15, "1000000000000000.0"},              {-2.5e20, "-2.5e20"}, {0.1, "0.1"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_f64(c.in), c.out) << c.in;
    // The float version finds the shortest digits that identify the float. Widening 0.1f to double
    // first would give 0.10000000149011612.
    EXPECT_EQ(debug_f32(0.1f), "0.1");
    EXPECT_EQ(debug_f32(1.5f), "1.5");
    EXPECT_EQ(debug_f32(3e-7f), "3e-7");
    EXPECT_EQ(debug_f32(1e16f), "1e16");
}

TEST(DisplayText, FloatsInPlainNotationWithoutAWholeSuffix) {
    struct Case { float in; const char* out; };
    // No exponent appears, however large or small the number. 123456789 has no exact float and is
    // stored as 123456792. Its shortest digits are 12345679, and a zero fills the last place.
    const Case cases[] = {
        {3.0f, "3"},           {0.25f, "0.25"},        {-0.0f, "-0"},          {0.0f, "0"},
        {0.1f, "0.1"},         {-6.46f, "-6.46"},      {1e-7f, "0.0000001"},   {1.5e-10f, "0.00000000015"},
        {1e20f, "100000000000000000000"},               {123456789.0f, "123456790"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::nanf(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_f32(c.in), c.out) << c.in;
    EXPECT_EQ(display_f64(0.1), "0.1");
    EXPECT_EQ(display_f64(1e16), "10000000000000000");
    EXPECT_EQ(display_f64(static_cast<double>(0.1f)), "0.10000000149011612");
}

TEST(DebugText, OptionalsListsAndScalars) {
    EXPECT_EQ(debug_text(std::optional<int>(3)), "Some(3)");
    EXPECT_EQ(debug_text(std::optional<int>()), "None");
    EXPECT_EQ(debug_text(std::optional<std::string>("x")), R"(Some("x"))");
    EXPECT_EQ(debug_text(std::optional<double>(2)), "Some(2.0)");
    EXPECT_EQ(debug_text(std::optional<std::vector<int>>(std::vector<int>{1, -2})), "Some([1, -2])");
    EXPECT_EQ(debug_text(std::vector<int>{1, -2}), "[1, -2]");
    EXPECT_EQ(debug_text(std::vector<std::string>{}), "[]");
    EXPECT_EQ(debug_text(true), "true");
    // An 8-bit integer is written as a number, not as a character.
    EXPECT_EQ(debug_text(std::uint8_t{200}), "200");
}

TEST(DebugText, MapsAndRecords) {
    // std::map iterates in key order, so "a" comes first although "b" was given first.
    EXPECT_EQ(debug_text(std::map<std::string, float>{{"b", 1.0f}, {"a", -6.5f}}), R"({"a": -6.5, "b": 1.0})");
    EXPECT_EQ(debug_text(std::map<std::string, float>{}), "{}");
    // This builder takes text that is already formatted, so the caller turns each value into debug
    // text before passing it.
    EXPECT_EQ(DebugRecord("Tab").field("id", debug_text("t-1")).field("n", debug_text(2)).done(), R"(Tab { id: "t-1", n: 2 })");
    // Fields given as values: each written in its own form, in the order given.
    const std::vector<std::pair<std::uint64_t, std::uint8_t>> pairs = {{12, 3}, {13, 0}};
    // Pairs are written in parentheses, also inside a list. The empty optional still needs a full
    // type here, although its text is just None.
    EXPECT_EQ(debug_record("Edit", {{"n", std::int32_t{-4}},
                                    {"name", std::string("a\"b")},
                                    {"at", std::optional<double>(2)},
                                    {"pairs", pairs},
                                    {"none", std::optional<std::pair<int, bool>>()},
                                    {"on", true}}),
              R"(Edit { n: -4, name: "a\"b", at: Some(2.0), pairs: [(12, 3), (13, 0)], none: None, )"
              R"(on: true })");
}

TEST(Fill, Templates) {
    EXPECT_EQ(fill("Track {} has only {} strings.", 3, 6), "Track 3 has only 6 strings.");
    // Strings go in as they are, without the quotes that debug text would add.
    EXPECT_EQ(fill("Bar {} – {}", 1, "x"), "Bar 1 – x");
    EXPECT_EQ(fill("no braces"), "no braces");
    // A placeholder with no argument left stays in the text as it stands.
    EXPECT_EQ(fill("missing {}"), "missing {}");
}

}  // namespace
}  // namespace ortle::base
