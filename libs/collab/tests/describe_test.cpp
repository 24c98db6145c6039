/*
 * Wraps operation snippets into a change, parses it and compares the description: the first
 * operation is named, with a count of any others, and unrecognised input gets a general phrase.
 */
#include <gtest/gtest.h>

#include "ortle/collab/describe.hpp"
#include "ortle/json/read/text_reader.hpp"

#include <string>

using namespace ortle;

namespace {

std::string described(std::string_view text) {
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    // A failed parse is already recorded but doesn't stop the test, so a default value is
    // described instead of dereferencing an empty result.
    return collab::describe_change(v ? *v : json::Value());
}

std::string change(std::string_view ops) {
    return std::string(R"({"id":{"author":"a","n":1},"base":0,"ops":[)") + std::string(ops) + "]}";
}

// Positions count from 0 here and from 1 in the description: space 12 reads as 13.
constexpr std::string_view kNote = R"({"kind":"tab","op":{"edit":{"SetNote":{"track":0,"space":12,"string":3,"value":"Empty"}},"tracks":[]}})";
constexpr std::string_view kBars = R"({"kind":"tab","op":{"edit":"RemoveUnusedBars","tracks":[]}})";
constexpr std::string_view kSetup = R"({"kind":"project","op":{"op":"set","path":[],"value":1}})";

// Adjacent repeats count once: note, note, bars gives "1 more", but note, bars, note gives "2
// more".
TEST(DescribeChange, CountsOnlyRepeatsThatFollowEachOther) {
    const std::string note(kNote), bars(kBars), setup(kSetup);
    const struct {
        std::string input;
        std::string text;
    } cases[] = {
        {"null", "A large change"},
        {"5", "A large change"},
        {R"({"id":{"author":"a","n":1},"base":0})", "A large change"},
        {change(R"({"kind":"lyrics","op":{}})"), "A large change"},
        {change(""), "A change"},
        {change(note), "Set note, track 1, space 13, string 4"},
        {change(setup + "," + setup + "," + setup), "A track settings change"},
        {change(note + "," + note + "," + bars), "Set note, track 1, space 13, string 4 and 1 more"},
        {change(note + "," + bars + "," + note), "Set note, track 1, space 13, string 4 and 2 more"},
        {change(bars + "," + setup), "Remove unused bars and 1 more"},
    };
    for (const auto& c : cases) EXPECT_EQ(described(c.input), c.text) << c.input;
}

}  // namespace
