/*
 * Pins the JSON text of project and arrangement settings in both directions: what a short text
 * reads as, and the exact field order, spacing and error sentences that come out. Parsed results
 * are asserted before they are dereferenced, so a failed read ends its test with the parser's
 * message. Because the written text is compared literally, adding, renaming or moving a field in
 * the writers means changing the strings here too.
 */
#include "ortle/project/root/project.hpp"

#include <gtest/gtest.h>

#include <string>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

using testing::text_outcome;

TEST(ProjectJson, EmptyObjectIsTheDefaultProject) {
    auto p = read_project_json("{}");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(*p, Project{});
    EXPECT_EQ(p->format, 1u);
    EXPECT_EQ(p->practice.metronome_volume, 96);
    EXPECT_TRUE(p->view.is_null());
    // The pretty form indents by two spaces, keeps empty lists on one line and ends without a
    // newline. Speed keeps its decimal point as 1.0, and unset values are written as null.
    EXPECT_EQ(write_project_json(*p),
              "{\n  \"format\": 1,\n  \"app\": \"\",\n  \"tracks\": [],\n  \"practice\": {\n    \"speed\": 1.0,\n"
              "    \"loopRange\": null,\n    \"metronome\": false,\n    \"metronomeVolume\": 96,\n"
              "    \"countInBars\": 0,\n    \"ignoreRepeats\": false,\n    \"fastStretch\": false\n  },\n"
              "  \"arrangement\": {\n    \"audioTracks\": [],\n    \"lanes\": [],\n    \"mediaFolder\": null,\n"
              "    \"buses\": [],\n    \"sections\": [],\n    \"lessons\": [],\n    \"midiTracks\": [],\n"
              "    \"master\": {\n      \"effects\": []\n    },\n    \"groups\": []\n  },\n"
              "  \"view\": null\n}");
}

TEST(ProjectJson, RootFieldsKeptAsRead) {
    auto p = read_project_json(R"({"format":7,"app":"Anything 9","view":{"z":[1,2.5,{"b":1,"a":2}],"a":null}})");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->format, 7u);
    EXPECT_EQ(p->app, "Anything 9");
    EXPECT_EQ(json::write_compact(*p).substr(0, 35), R"({"format":7,"app":"Anything 9","tra)");
    const std::string text = json::write_compact(*p);
    // View is the last field, so this tail includes the project's own closing brace. Object keys
    // come back sorted at both levels, although the input had z before a and b before a.
    EXPECT_EQ(text.substr(text.find("\"view\"")), R"("view":{"a":null,"z":[1,2.5,{"a":2,"b":1}]}})");
    EXPECT_EQ(text_outcome<Project>(R"({"format":-1})"), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(text_outcome<Project>(R"({"format":1,"format":2})"), "duplicate field `format`");
}

TEST(ProjectJson, ViewNestingCountsFromTheTopLevelObject) {
    // The project object is the first level: a view of 126 nested arrays opens 127 levels.
    const auto with_view = [](std::size_t arrays) {
        return "{\"view\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    auto deepest = read_project_json(with_view(126));
    ASSERT_TRUE(deepest) << deepest.error();
    EXPECT_TRUE(deepest->view.is_array());
    // The text before the arrays is 8 characters long, so the 127th bracket, which would open
    // level 128, stands at column 8 + 127 = 135.
    EXPECT_EQ(read_project_json(with_view(127)).error(), "recursion limit exceeded at line 1 column 135");
}

TEST(ArrangementJson, OmissionsAndDefaults) {
    Arrangement a;
    EXPECT_EQ(json::write_compact(a),
              R"({"audioTracks":[],"lanes":[],"mediaFolder":null,"buses":[],"sections":[],"lessons":[],)"
              R"("midiTracks":[],"master":{"effects":[]},"groups":[]})");
    a.session.launch_quantise = Quantise::TwoBars;
    a.polymeters.push_back(Polymeter{.start = 0, .end = 16});
    const std::string text = json::write_compact(a);
    // Session and polymeters are left out of the default text above and follow groups once they
    // hold something.
    EXPECT_NE(text.find(R"("groups":[],"session":{"launchQuantise":"2 bars"},"polymeters":[{"start":0,"end":16,"meters":[]}]})"),
              std::string::npos)
        << text;
    auto back = json::read_text<Arrangement>(json::write_pretty(a));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, a);
    EXPECT_EQ(text_outcome<Arrangement>(R"({"mediaFolder":5})"), "invalid type: integer `5`, expected a string");
    EXPECT_EQ(text_outcome<Arrangement>(R"({"lanes":[{"type":"tab"}]})"), "missing field `id`");
    // Unknown keys are skipped at both depths, x together with its nested value and q inside a
    // section. The section's missing space and color are filled with 0 and null.
    auto unknown = json::read_text<Arrangement>(R"({"mediaFolder":null,"x":{"y":[1]},"sections":[{"name":"A","q":1}]})");
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_FALSE(unknown->media_folder);
    EXPECT_EQ(json::write_compact(unknown->sections), R"([{"name":"A","space":0,"color":null}])");
}

TEST(ArrangementJson, ReplyAlwaysListsPolymeters) {
    ArrangementReply reply;
    // Routing keys are ordered as text, not by number: t-10 is written before t-2 because '1'
    // sorts before '2'.
    reply.tab_routing["t-2"].output = "b-1";
    reply.tab_routing["t-10"] = Routing{};
    EXPECT_EQ(json::write_compact(reply),
              R"({"audioTracks":[],"lanes":[],"mediaFolder":null,"buses":[],"tabRouting":{"t-10":{"output":null,)"
              R"("sends":[]},"t-2":{"output":"b-1","sends":[]}},"midiTracks":[],"master":{"effects":[]},"groups":[],)"
              R"("polymeters":[]})");
}

}  // namespace
}  // namespace ortle::project
