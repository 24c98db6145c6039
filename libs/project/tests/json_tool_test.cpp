// Outside check: the pretty and compact texts of the project records are JSON that Python's
// own parser accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ortle/project/midi/midi_events.hpp"
#include "ortle/project/tracks/track_setup.hpp"
#include "project_json_checks.hpp"
#include "python_scripts.hpp"
#include "temp_folder.hpp"

namespace ortle::project {
namespace {

// Writes the text to a file in the folder and returns python3 -m json.tool's exit status for it.
int json_tool(const base::testing::TempFolder& dir, const std::string& text, const std::string& name) {
    const auto path = dir.path / (name + ".json");
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    const std::string cmd = "python3 -m json.tool '" + path.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

TEST(JsonTool, PrettyAndCompactTextsAreValidJson) {
    if (!testing::have_python()) GTEST_SKIP() << "python3 is not installed";
    const base::testing::TempFolder dir("json_tool");
    TrackSetup full = testing::full_track_setup();
    full.routing.sends.at(0).level_db = silent_db;  // written as null
    Bus bus;
    bus.automation = {{1.0, "mix", "gain", -6, true}};
    const std::vector<SoundSource> sources = {BuiltIn{}, MidiOut{"p", 1}, Plugin{PluginRef{}, std::string("a-1")},
                                              External{"p", {}, 1, 2, 3}, AiDi{"p", AiDiMode::Live, "b", {}, 5},
                                              Sample{"s", {{"a", 1}}}, Instrument{"epiano", {}}};
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"setup_pretty", json::write_pretty(full)},
        {"setup_compact", json::write_compact(full)},
        {"empty_setup_pretty", json::write_pretty(TrackSetup{})},
        {"bus_pretty", json::write_pretty(bus)},
        {"sources_pretty", json::write_pretty(sources)},
        {"sources_compact", json::write_compact(sources)},
        {"notes_pretty", json::write_pretty(std::vector<MidiNote>{{0, 1, 60, 90}})},
        {"master_compact", json::write_compact(MasterBus{})},
    };
    for (const auto& [name, text] : texts) EXPECT_EQ(json_tool(dir, text, name), 0) << text;
    // The check can fail: a text with a trailing comma is refused.
    EXPECT_NE(json_tool(dir, "{\"a\": 1,}", "bad"), 0);
}

}  // namespace
}  // namespace ortle::project
