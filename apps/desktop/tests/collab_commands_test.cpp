/*
 * Calls collab_describe through a whole test program and compares its exact answers. One test
 * gives it readable and unreadable changes with no song open; the other gives it arguments that
 * are not a list and expects a refusal.
 */
#include <gtest/gtest.h>

#include <string>

#include "ortle/json/write/writer.hpp"
#include "test_program.hpp"

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

// Refusals arrive as a JSON string, so the expected sentence is encoded the same way.
std::string quoted(const std::string& text) { return json::write_compact(json::Value(text)); }

TEST(CollabCommands, DescribeAnswersOneTextPerChangeWithoutAnOpenSong) {
    dt::TestProgram t;
    // Indices here start at 0 and the text counts from 1: track 0, space 12, string 3 reads as 1,
    // 13, 4.
    const std::string note =
        R"({"kind":"tab","op":{"edit":{"SetNote":{"track":0,"space":12,"string":3,"value":"Empty"}},"tracks":[]}})";
    // Two identical operations still give one text for the change.
    const std::string change = R"({"id":{"author":"a","n":1},"base":0,"ops":[)" + note + "," + note + "]}";
    const Outcome answer = t.call("collab_describe", R"({"changes":[null,)" + change + R"(,{"id":1},[]]})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"(["A large change","Set note, track 1, space 13, string 4","A large change","A large change"])");
    EXPECT_EQ(t.call("collab_describe", R"({"changes":[]})"), (Outcome{true, "[]"}));
    EXPECT_TRUE(t.events().events().empty());
}

TEST(CollabCommands, DescribeRefusesAnArgumentThatIsNoArray) {
    dt::TestProgram t;
    EXPECT_EQ(t.call("collab_describe", R"({"changes":{}})"),
              (Outcome{false, quoted("invalid args `changes` for command `collab_describe`: invalid type: map, expected a sequence")}));
    EXPECT_EQ(t.call("collab_describe", R"({"changes":null})"),
              (Outcome{false, quoted("invalid args `changes` for command `collab_describe`: invalid type: null, expected a sequence")}));
    EXPECT_EQ(t.call("collab_describe", "{}"),
              (Outcome{false, quoted("invalid args `changes` for command `collab_describe`: command collab_describe missing required key changes")}));
}

}  // namespace
