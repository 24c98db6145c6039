// The routing commands and the routing grid through the dispatcher on a real Audio state (scripted
// engine, recording emitter): tables of cases that check the reply, the project, the history and
// the event, and the grid's written replies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_state.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"

namespace routing_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

// Covers tab tracks only, by position from 0, so t-1 is 0 and t-2 is 1. Audio, MIDI and bus
// routings are read from p.arrangement instead. The result refers into p and must not outlive it.
const project::Routing& routing_of(const project::Project& p, std::size_t tab) { return p.tracks[tab].routing; }

}  // namespace

// Each row gives a name, a change to the starting project, the command, its arguments, the
// expected outcome, the refusal text and a check of the resulting project. An empty {} in place of
// a function means there is nothing to prepare or to check.
TEST(RoutingCommands, SetRouting) {
    // Several refusal rows fix the order of the checks. With both an unknown track and an unknown
    // output the output is reported, and a level of 13 dB is reported before the missing track.
    // Limits are tested on both sides: hw:7 and +12 dB pass, hw:8 and 12.01 dB don't. In the loop
    // row b-2 already feeds b-1, so sending b-1 to b-2 would close the circle.
    run_mixer_cases({
        {"output to a bus with a send", {}, "set_routing",
         R"({"track":"t-1","routing":{"output":"b-1","sends":[{"bus":"b-2","levelDb":-6}]}})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(routing_of(p, 0).output, "b-1");
             // An ASSERT, because the next line reads element 0 and must not run on an empty list.
             ASSERT_EQ(routing_of(p, 0).sends.size(), 1u);
             // Exact comparison is fine here, as -6 has an exact float value.
             EXPECT_EQ(routing_of(p, 0).sends[0].level_db, -6.0f);
         }},
        {"a hardware pair, for a MIDI track", {}, "set_routing", R"({"track":"m-1","routing":{"output":"hw:7"}})",
         Did::Changed, "", [](const project::Project& p) { EXPECT_EQ(p.arrangement.midi_tracks[0].routing.output, "hw:7"); }},
        {"automation carried over from the send to the same bus",
         [](project::Project& p) { p.arrangement.audio_tracks[0].routing.sends = {test_send("b-2", -3, {{1.0, "level", -4, false}})}; },
         "set_routing", R"({"track":"a-1","routing":{"sends":[{"bus":"b-2","levelDb":-3}]}})", Did::Unchanged, "", {}},
        {"own automation kept",
         [](project::Project& p) { p.tracks[1].routing.sends = {test_send("b-2", 0, {{1.0, "level", -4, false}})}; },
         "set_routing",
         R"({"track":"t-2","routing":{"sends":[{"bus":"b-2","automation":[{"at":2.0,"param":"level","value":-1,"ramp":false}]}]}})",
         Did::Changed, "",
         [](const project::Project& p) {
             // One point at 2.0 means the sent automation took the place of the old point at 1.0;
             // merging would have left two. The row before shows the other half of the rule: a
             // send that names no automation keeps what the send to that bus had, so nothing
             // changes.
             ASSERT_EQ(routing_of(p, 1).sends.at(0).automation.size(), 1u);
             EXPECT_EQ(routing_of(p, 1).sends[0].automation[0].at, 2.0);
         }},
        {"+12 dB and -200 dB accepted", {}, "set_routing",
         R"({"track":"t-1","routing":{"sends":[{"bus":"b-1","levelDb":12},{"bus":"b-2","levelDb":-200}]}})",
         Did::Changed, "", {}},
        {"null level is the silent level", {}, "set_routing",
         R"({"track":"t-1","routing":{"sends":[{"bus":"b-1","levelDb":null}]}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(routing_of(p, 0).sends.at(0).level_db, project::silent_db); }},
        {"output null is the master", [](project::Project& p) { p.tracks[0].routing.output = "b-1"; }, "set_routing",
         R"({"track":"t-1","routing":{"output":null}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_FALSE(routing_of(p, 0).output); }},
        {"the text master", {}, "set_routing", R"({"track":"t-1","routing":{"output":"master"}})", Did::Refused,
         "No bus or hardware output master.", {}},
        {"hw:8", {}, "set_routing", R"({"track":"t-1","routing":{"output":"hw:8"}})", Did::Refused,
         "No bus or hardware output hw:8.", {}},
        {"output before the track", {}, "set_routing", R"({"track":"nobody","routing":{"output":"b-9"}})",
         Did::Refused, "No bus or hardware output b-9.", {}},
        {"a send to no bus", {}, "set_routing", R"({"track":"t-1","routing":{"sends":[{"bus":"hw:1"}]}})",
         Did::Refused, "No bus hw:1.", {}},
        {"two sends", {}, "set_routing",
         R"({"track":"t-1","routing":{"sends":[{"bus":"b-1"},{"bus":"b-2"},{"bus":"b-1"}]}})", Did::Refused,
         "Two sends to b-1.", {}},
        {"12.01 dB", {}, "set_routing", R"({"track":"t-1","routing":{"sends":[{"bus":"b-1","levelDb":12.01}]}})",
         Did::Refused, "Send levels go up to +12 dB.", {}},
        {"level before the track", {}, "set_routing",
         R"({"track":"b-1","routing":{"sends":[{"bus":"b-1","levelDb":13}]}})", Did::Refused,
         "Send levels go up to +12 dB.", {}},
        {"a bus is no track", {}, "set_routing", R"({"track":"b-1","routing":{}})", Did::Refused, "No track b-1.", {}},
        {"a loop through a bus", [](project::Project& p) { p.arrangement.buses[1].routing.output = "b-1"; },
         "update_bus", R"({"id":"b-1","patch":{"output":"b-2"}})", Did::Refused, "Drums feeds itself through its output",
         {}},
    });
}

// A cell patch touches only what lies between one source and one destination. Output true routes
// the source there; output false acts only if that destination is the current output, and then the
// source falls back to the master. So false on the master changes nothing, since the master is
// what having no output means.
TEST(RoutingCommands, SetRoutingCell) {
    // A null send means different things by source. For a track it removes the send, or changes
    // nothing if there is none; for a bus it is refused like any other send, because the mere
    // presence of the key counts.
    run_mixer_cases({
        {"a bus's output to another bus", {}, "set_routing_cell",
         R"({"source":"b-2","dest":"b-1","patch":{"output":true}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(p.arrangement.buses[1].routing.output, "b-1"); }},
        {"a bus's output to the master", [](project::Project& p) { p.arrangement.buses[1].routing.output = "hw:2"; },
         "set_routing_cell", R"({"source":"b-2","dest":"master","patch":{"output":true}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_FALSE(p.arrangement.buses[1].routing.output); }},
        {"a bus's output false elsewhere", [](project::Project& p) { p.arrangement.buses[1].routing.output = "b-1"; },
         "set_routing_cell", R"({"source":"b-2","dest":"hw:1","patch":{"output":false}})", Did::Unchanged, "", {}},
        {"a bus with send null", {}, "set_routing_cell", R"({"source":"b-1","dest":"b-2","patch":{"send":null}})",
         Did::Refused, "Buses don't have sends; route the bus's output instead.", {}},
        {"a bus to an unknown output", {}, "set_routing_cell",
         R"({"source":"b-1","dest":"nowhere","patch":{"output":true}})", Did::Refused,
         "No bus or hardware output nowhere.", {}},
        {"a bus into itself", {}, "set_routing_cell", R"({"source":"b-1","dest":"b-1","patch":{"output":true}})",
         Did::Refused, "Drums feeds itself through its output", {}},
        {"output and send to one bus", {}, "set_routing_cell",
         R"({"source":"t-2","dest":"b-1","patch":{"output":true,"send":{"levelDb":-3,"bus":"ignored"}}})",
         Did::Changed, "",
         [](const project::Project& p) {
             // Output and send from one patch are both applied, so a track may reach the same bus
             // in both ways. The bus of the send comes from dest: the "ignored" in the patch must
             // not show up here.
             EXPECT_EQ(routing_of(p, 1).output, "b-1");
             ASSERT_EQ(routing_of(p, 1).sends.size(), 1u);
             EXPECT_EQ(routing_of(p, 1).sends[0].bus, "b-1");
             EXPECT_EQ(routing_of(p, 1).sends[0].level_db, -3.0f);
         }},
        {"a changed send moves to the end and keeps its automation",
         [](project::Project& p) { p.tracks[0].routing.sends = {test_send("b-1", -1, {{1.0, "level", -4, false}}), test_send("b-2")}; },
         "set_routing_cell", R"({"source":"t-1","dest":"b-1","patch":{"send":{"levelDb":-9}}})", Did::Changed, "",
         [](const project::Project& p) {
             // The sends start as b-1, b-2. Changing the one to b-1 takes it out and puts it back
             // at the end, which gives b-2, b-1 with the new level of -9. The patch names no
             // automation, so the one point of the old send must come along.
             ASSERT_EQ(routing_of(p, 0).sends.size(), 2u);
             EXPECT_EQ(routing_of(p, 0).sends[0].bus, "b-2");
             EXPECT_EQ(routing_of(p, 0).sends[1].level_db, -9.0f);
             EXPECT_EQ(routing_of(p, 0).sends[1].automation.size(), 1u);
         }},
        {"send null removes", [](project::Project& p) { p.arrangement.audio_tracks[0].routing.sends = {test_send("b-2")}; },
         "set_routing_cell", R"({"source":"a-1","dest":"b-2","patch":{"send":null}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_TRUE(p.arrangement.audio_tracks[0].routing.sends.empty()); }},
        {"send null where there is none", {}, "set_routing_cell", R"({"source":"t-1","dest":"b-2","patch":{"send":null}})",
         Did::Unchanged, "", {}},
        {"output false on another destination", [](project::Project& p) { p.tracks[0].routing.output = "b-1"; },
         "set_routing_cell", R"({"source":"t-1","dest":"b-2","patch":{"output":false}})", Did::Unchanged, "", {}},
        {"output false on its output", [](project::Project& p) { p.tracks[0].routing.output = "b-1"; },
         "set_routing_cell", R"({"source":"t-1","dest":"b-1","patch":{"output":false}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_FALSE(routing_of(p, 0).output); }},
        {"master with output false", {}, "set_routing_cell", R"({"source":"t-1","dest":"master","patch":{"output":false}})",
         Did::Unchanged, "", {}},
        {"a send to a hardware pair", {}, "set_routing_cell", R"({"source":"t-1","dest":"hw:1","patch":{"send":{}}})",
         Did::Refused, "Sends go to buses.", {}},
        {"a send to the master", {}, "set_routing_cell", R"({"source":"m-1","dest":"master","patch":{"send":{}}})",
         Did::Refused, "Sends go to buses.", {}},
        {"a send to nothing", {}, "set_routing_cell", R"({"source":"t-1","dest":"x-1","patch":{"send":{}}})",
         Did::Refused, "No bus x-1.", {}},
        {"a send level too high", {}, "set_routing_cell",
         R"({"source":"t-1","dest":"b-1","patch":{"send":{"levelDb":20}}})", Did::Refused,
         "Send levels go up to +12 dB.", {}},
        {"no such source", {}, "set_routing_cell", R"({"source":"q","dest":"b-1","patch":{}})", Did::Refused,
         "No track q.", {}},
    });
}

// Replies are compared as whole strings, so the order of keys and entries and the way numbers are
// written (-5.0, not -5) are part of what is fixed here.
TEST(RoutingGrid, Written) {
    struct GridCase {
        const char* name;
        std::function<void(project::Project&)> given;
        std::uint16_t output_channels;  // 0: no engine
        std::string expected;
    };
    // Clears the arrangement so that only the three tab tracks remain, with one kind of name each.
    // A name with text is written as it stands, spaces included; a blank or absent one becomes
    // "Track" and the position counted from 1, as in "Track 2" and "Track 3".
    const auto tabs_only = [](project::Project& p) {
        p.arrangement = {};
        p.tracks[0].name = "  Lead ";
        p.tracks[1].name = "   ";
        p.tracks[2].name.reset();
    };
    const std::vector<GridCase> cases = {
        {"tab tracks only, no engine", tabs_only, 0,
         R"({"sources":[{"id":"t-1","kind":"tab","name":"  Lead "},{"id":"t-2","kind":"tab","name":"Track 2"},)"
         R"({"id":"t-3","kind":"tab","name":"Track 3"}],"destinations":[{"id":"master","kind":"master","name":"Master"}],)"
         R"("cells":[{"source":"t-1","dest":"master","output":true,"send":null},)"
         R"({"source":"t-2","dest":"master","output":true,"send":null},)"
         R"({"source":"t-3","dest":"master","output":true,"send":null}]})"},
        {"outputs, merged sends, unlisted ids",
         [&](project::Project& p) {
             // From here on the project holds routings the grid can't show as stored. With 4
             // output channels the destinations are the master, b-1 and hw:1; an output that leads
             // anywhere else is written as the master.
             tabs_only(p);
             p.arrangement.buses = {test_bus("b-1", "Drums")};
             // A bus gets an output cell but none for its send, even though this one has a send
             // stored. Its hw:0 is not among the destinations, so the cell is on the master.
             p.arrangement.buses[0].routing = {"hw:0", {test_send("b-1", -1)}};
             p.arrangement.audio_tracks = {test_audio_track("a-1")};
             // The send to "gone" has no destination and is left out. The other two routes lead to
             // different places, so this track fills two cells, hw:1 for the output and b-1 for
             // the send with its automation.
             p.arrangement.audio_tracks[0].routing = {"hw:1", {test_send("gone"), test_send("b-1", -2, {{0.5, "level", -3, true}})}};
             // Output and both sends go to the same bus and share a single cell. Of the two sends
             // the later one is written, hence -5.0 and not -4.0.
             p.tracks[0].routing = {"b-1", {test_send("b-1", -4), test_send("b-1", -5)}};
             // hw:5 is a well-formed pair id, but a device with 4 channels doesn't reach that far,
             // so the track appears on the master. The same happens below with b-9, which names no
             // bus.
             p.tracks[1].routing = {"hw:5", {}};
             p.tracks[2].routing = {"b-9", {}};
         },
         4,
         R"({"sources":[{"id":"t-1","kind":"tab","name":"  Lead "},{"id":"t-2","kind":"tab","name":"Track 2"},)"
         R"({"id":"t-3","kind":"tab","name":"Track 3"},{"id":"a-1","kind":"audio","name":"Take"},)"
         R"({"id":"b-1","kind":"bus","name":"Drums"}],)"
         R"("destinations":[{"id":"master","kind":"master","name":"Master"},{"id":"b-1","kind":"bus","name":"Drums"},)"
         R"({"id":"hw:1","kind":"hardware","name":"Outputs 3–4"}],)"
         R"("cells":[{"source":"t-1","dest":"b-1","output":true,"send":{"bus":"b-1","levelDb":-5.0,"preFader":false,"mute":false}},)"
         R"({"source":"t-2","dest":"master","output":true,"send":null},)"
         R"({"source":"t-3","dest":"master","output":true,"send":null},)"
         R"({"source":"a-1","dest":"hw:1","output":true,"send":null},)"
         R"({"source":"a-1","dest":"b-1","output":false,"send":{"bus":"b-1","levelDb":-2.0,"preFader":false,"mute":false,)"
         R"("automation":[{"at":0.5,"param":"level","value":-3.0,"ramp":true}]}},)"
         R"({"source":"b-1","dest":"master","output":true,"send":null}]})"},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own rig, so the channel count and the history of one can't leak into
        // the next.
        MixerRig rig;
        project::Project p = mixer_project();
        c.given(p);
        rig.open(small_song(), p);
        // Case 0 never starts the engine, which is how the grid without any hardware pairs is
        // reached. Otherwise the fake device's status is given the channel count that the grid
        // works from.
        if (c.output_channels != 0)
            rig.run_engine().engine->device_status->output_channels.store(c.output_channels);
        const std::size_t undo = rig.undo_steps();
        const Outcome out = rig.call("get_routing_grid");
        ASSERT_TRUE(out.ok) << out.json;
        EXPECT_EQ(out.json, c.expected);
        // Fetching the grid must stay a pure read: no history step and no change event.
        EXPECT_EQ(rig.undo_steps(), undo);
        EXPECT_EQ(rig.changed_events(), 0u);
    }
}

// The expected count is channels / 2 - 1, rounded down and kept between 0 and 7. For 5 channels
// that is 2 - 1 = 1, for 1 channel it stays at 0, and for 64 the 31 is cut to 7. Channels 1 and 2
// get no destination of their own, which is where the - 1 comes from.
TEST(RoutingGrid, OutputPairsFollowTheDevice) {
    for (const auto& [channels, pairs] : std::vector<std::pair<std::uint16_t, std::size_t>>{
             {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {14, 6}, {16, 7}, {64, 7}}) {
        SCOPED_TRACE(channels);
        MixerRig rig;
        project::Project p = small_project();
        rig.open(small_song(), p);
        rig.run_engine().engine->device_status->output_channels.store(channels);
        const Outcome out = rig.call("get_routing_grid");
        ASSERT_TRUE(out.ok);
        const auto grid = json::parse_text(out.json);
        ASSERT_TRUE(grid);
        const auto& destinations = *grid->as_object()->find("destinations")->as_array();
        // The 1 is the master. The sum works only while small_project brings no buses, as each of
        // those would be a destination too.
        ASSERT_EQ(destinations.size(), 1 + pairs);
        if (pairs == 7) {
            // With the master at index 0, pair n sits at index n. Pair 7 covers channels 2 * 7 + 1
            // = 15 and 16, which gives the name checked below.
            EXPECT_EQ(*destinations[7].as_object()->find("id")->as_string(), "hw:7");
            EXPECT_EQ(*destinations[7].as_object()->find("name")->as_string(), "Outputs 15–16");
        }
    }
}

// Nothing is opened on this rig. The expected reply has quotes inside the raw string because a
// refusal is itself written as JSON text.
TEST(RoutingGrid, NoSongOpen) {
    MixerRig rig;
    for (const char* name : {"get_routing_grid", "get_cues"})
        EXPECT_EQ(rig.call(name), (Outcome{false, R"("No song is open.")"})) << name;
}

}  // namespace routing_commands_test
