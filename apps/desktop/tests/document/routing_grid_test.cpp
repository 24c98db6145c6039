// The routing grid's records: how sends fold into cells, and the compact text of a grid, written
// straight out for its lists, against the text the records' descriptions give item by item.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "mixer_rig.hpp"
#include "ortle/document/routing_grid.hpp"
#include "ortle/json/record/io.hpp"

namespace routing_grid_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

// The compact text of the grid, each list written by the descriptions of its items.
std::string described_text(const RoutingGrid& grid) {
    return "{\"sources\":" + json::write_compact(grid.sources) + ",\"destinations\":" +
           json::write_compact(grid.destinations) + ",\"cells\":" + json::write_compact(grid.cells) + "}";
}

project::BusSend send_with(std::string bus, float level, bool pre_fader, bool mute,
                           std::vector<project::AudioAutomationPoint> points = {}) {
    project::BusSend s = test_send(std::move(bus), level, std::move(points));
    s.pre_fader = pre_fader;
    s.mute = mute;
    return s;
}

}  // namespace

TEST(RoutingGridText, TheWrittenGridIsItsRecordsDescribedText) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        RoutingGrid grid;
    };
    const std::vector<Case> cases = {
        {"an empty grid", {}},
        {"a source and its output",
         {{{"t-1", "tab", "Lead"}}, {{"master", "master", "Master"}}, {{"t-1", "master", true, std::nullopt}}}},
        {"texts that need escapes and non-ASCII names",
         {{{"t-\"1\"", "tab", "Back\\slash\ttab\x01"}, {"a-é", "audio", "Gitarre – Ständer"}},
          {{"master", "master", "Master"}, {"hw:1", "hardware", "Outputs 3–4"}},
          {{"t-\"1\"", "hw:1", true, std::nullopt}, {"a-é", "b-\n", false, send_with("b-\n", -3.5f, true, true)}}}},
        {"levels: silent, not a number, tiny, negative zero, +12",
         {{},
          {},
          {{"a-1", "b-1", false, send_with("b-1", -inf, false, false)},
           {"a-1", "b-2", false, send_with("b-2", std::nanf(""), false, true)},
           {"a-1", "b-3", true, send_with("b-3", 1.5e-7f, true, false)},
           {"a-1", "b-4", false, send_with("b-4", -0.0f, false, false)},
           {"a-1", "b-5", false, send_with("b-5", 12.0f, false, false)}}}},
        {"automation is written only when there is some",
         {{},
          {},
          {{"a-1", "b-1", true, send_with("b-1", -6, false, false, {{0.5, "level", -3, true}, {2.25, "level", 1.5f, false}})},
           {"a-2", "b-1", false, send_with("b-1", -6, false, false)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = json::write_compact(c.grid);
        EXPECT_EQ(text, described_text(c.grid));
        // Written among other values and after other text, the lists keep their places.
        std::string after = "[1,";
        json::append_compact(after, std::vector<RoutingGrid>{c.grid, c.grid});
        EXPECT_EQ(after, "[1,[" + text + "," + text + "]");
        // The other writers still take the descriptions: the pretty text reads back as the grid.
        const auto back = json::read_text<RoutingGrid>(json::write_pretty(c.grid));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(json::write_compact(*back), text);
    }
}

TEST(RoutingGridCells, SendsFoldIntoTheCellOfTheirDestination) {
    project::Project p;
    p.tracks.resize(1);
    p.tracks[0].id = "t-1";
    p.arrangement.buses = {test_bus("b-1", "One"), test_bus("b-2", "Two")};
    p.arrangement.audio_tracks = {test_audio_track("a-1"), test_audio_track("a-2")};
    // Two sends to a bus that is not the output: the later one stands in the one cell there.
    p.tracks[0].routing = {"b-2", {test_send("b-1", -1), test_send("b-1", -2), test_send("b-2", -3)}};
    // An unlisted output shows at the master, and a send to "master" folds into that cell.
    p.arrangement.audio_tracks[0].routing = {"hw:3", {test_send("master", -4), test_send("b-2", -5)}};
    // Each source starts afresh: a-2's send to b-1 is a cell of its own.
    p.arrangement.audio_tracks[1].routing = {std::nullopt, {test_send("b-1", -6)}};
    const std::vector<std::string> names = tab_source_names(p.tracks);
    const RoutingGrid grid = build_routing_grid(p, names, 1);
    const std::vector<RoutingCell> expected = {
        {"t-1", "b-2", true, test_send("b-2", -3)},
        {"t-1", "b-1", false, test_send("b-1", -2)},
        {"a-1", "master", true, test_send("master", -4)},
        {"a-1", "b-2", false, test_send("b-2", -5)},
        {"a-2", "master", true, std::nullopt},
        {"a-2", "b-1", false, test_send("b-1", -6)},
        {"b-1", "master", true, std::nullopt},
        {"b-2", "master", true, std::nullopt},
    };
    EXPECT_EQ(grid.cells, expected);
}

}  // namespace routing_grid_test
