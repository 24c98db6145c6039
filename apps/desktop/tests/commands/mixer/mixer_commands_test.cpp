// The mixer commands through the dispatcher with the recording audio side: buses, audio tracks,
// a tab track's set-up and a plug-in instrument's input, each a table of cases that checks the
// reply, the project, the history, the change id, the event and the engine pushes; and the
// frame's own rules (the joinable mark, the 50-step history, the redo stack, no song open).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/upkeep/upkeep.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace mixer_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

// What a command's answer did, besides the answer itself. An early refusal (before the frame
// clears the joinable mark) is a refusal that leaves the mark too.
enum class Did { Changed, Unchanged, Refused, RefusedEarly };

// Snapshot taken just before a command. The project is held by value, so a command that edits the
// open document in place cannot alter what the result is later compared with.
struct Before {
    Counts counts;
    std::size_t events;
    std::uint64_t pushes;
    project::Project project;
};

// Call it after the song is open and any marks are set, and before the command. A snapshot taken
// earlier would count the open's own events and pushes against the command.
Before take(DocumentFixture& f) {
    return Before{counts(f), changed_events(f), f.docs.engine().pushes(),
                  f.with([](OpenDocument& d) { return d.project; })};
}

// Returns a copy, so a caller can go on reading it after later commands or an undo have changed
// the document.
project::Project now(DocumentFixture& f) { return f.with([](OpenDocument& d) { return d.project; }); }

// Checks the history, change id, event and push of an answer against what it should have done.
void expect_did(DocumentFixture& f, const Before& b, Did did, const std::string& name) {
    // Read after the command and before any further one: a following undo would move these same
    // counters. The name is attached to every expectation because many cases share this function.
    const Counts after = counts(f);
    const std::uint64_t pushes = f.docs.engine().pushes();
    switch (did) {
        case Did::Changed:
            // One more step, but never above 50. From 0 steps the expected value is 1; from a full
            // history of 50 it is 50 again, since the oldest step has to make room.
            EXPECT_EQ(after.undo, std::min<std::size_t>(b.counts.undo + 1, 50)) << name;
            EXPECT_EQ(after.redo, 0u) << name;
            // The change id and the stamp are compared for difference alone, so nothing here
            // depends on how the next value is chosen.
            EXPECT_NE(after.change, b.counts.change) << name;
            EXPECT_NE(after.stamp, b.counts.stamp) << name;
            EXPECT_EQ(changed_events(f), b.events + 1) << name;
            EXPECT_EQ(pushes, b.pushes + 1) << name;
            break;
        case Did::Unchanged:
        case Did::Refused:
        case Did::RefusedEarly:
            EXPECT_EQ(after.undo, b.counts.undo) << name;
            EXPECT_EQ(after.redo, b.counts.redo) << name;
            EXPECT_EQ(after.change, b.counts.change) << name;
            EXPECT_EQ(after.stamp, b.counts.stamp) << name;
            EXPECT_EQ(changed_events(f), b.events) << name;
            // An accepted command that alters nothing still pushes to the engine once, while a
            // refusal must not reach it. This push is what tells the two outcomes apart in the
            // counters, as history, ids and events stay put in both.
            EXPECT_EQ(pushes, b.pushes + (did == Did::Unchanged ? 1 : 0)) << name;
            // The whole project is compared for refusals, which catches a patch that was half
            // applied before its error was found.
            if (did != Did::Unchanged) {
                EXPECT_EQ(now(f), b.project) << name << ": a refusal changes nothing";
            }
            break;
    }
}

// One row of a table. The rows are written positionally, so the order of these members is part of
// every table below and a new member belongs at the end.
struct Case {
    const char* name;
    // Runs before the song is opened, so its edits leave no trace in the history. Left empty, the
    // case starts from small_project() as it is.
    std::function<void(project::Project&)> given;  // the project before the command
    const char* command;
    std::string args;
    Did did;
    // Compared with the answer's raw text, so the JSON quotes belong to it, as in R"("No bus
    // t-1.")". It is not read for a case that succeeds.
    std::string reply;                                     // the refusal, as JSON text
    // Not called for a refusal, and may be empty when the outcome in did says enough.
    std::function<void(const project::Project&)> check;   // the project after a success
};

// Builds a new fixture for each case, so ids, history and counters start afresh and the rows can
// be reordered. The ASSERT on the undo returns from this function when it fails, which also ends
// the remaining rows of that table.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        DocumentFixture f;
        DocumentCommands cmd(f);
        project::Project p = small_project();
        // Calling an empty std::function throws, hence the test first.
        if (c.given) c.given(p);
        f.open(small_song(), p);
        // Set by hand so that clearing it can be seen. If it started out false, a command that
        // forgot to clear it would look the same as one that did.
        f.with([](OpenDocument& d) { d.joinable = true; });
        const Before b = take(f);
        const Outcome out = cmd.call(c.command, c.args);
        const bool refused = c.did == Did::Refused || c.did == Did::RefusedEarly;
        // The answer's text is printed on failure, which shows an unexpected refusal's reason at
        // once.
        EXPECT_EQ(out.ok, !refused) << c.name << ": " << out.json;
        if (refused) {
            EXPECT_EQ(out.json, c.reply) << c.name;
        }
        // Must stay ahead of the undo further down, which changes the history counts and the
        // project itself.
        expect_did(f, b, c.did, c.name);
        // Success, no change and a late refusal all clear the mark; an early refusal is the one
        // outcome that leaves it set.
        EXPECT_EQ(counts(f).joinable, c.did == Did::RefusedEarly) << c.name << ": the mark is cleared from step 4 on";
        if (!refused && c.check) {
            const project::Project after = now(f);
            c.check(after);
        }
        if (c.did == Did::Changed) {
            // The undo goes through the dispatcher too. Comparing with the snapshot afterwards
            // proves that a command touching several places, such as a bus, its lane and the sends
            // to it, recorded them as a single step.
            ASSERT_TRUE(cmd.call("undo").ok) << c.name;
            EXPECT_EQ(now(f), b.project) << c.name << ": one undo restores it all";
        }
    }
}

// The output is left unset, which means the bus plays into the master, and the effects and sends
// keep their defaults.
project::Bus bus(std::string id, std::string name = "Bus") {
    project::Bus b;
    b.id = std::move(id);
    b.name = std::move(name);
    return b;
}

// Without a second argument the track is linked to no tab track.
project::AudioTrack audio_track(std::string id, std::optional<std::string> linked = std::nullopt) {
    project::AudioTrack t;
    t.id = std::move(id);
    t.name = "Take";
    t.linked_track = std::move(linked);
    return t;
}

project::PluginRef plugin_ref() { return project::PluginRef{"vst3", "/p/Synth.vst3", "cid", "Synth", "Maker", {}}; }

// Gives a track a plug-in instrument with no input chosen. Needed before any
// std::get<project::Plugin> on the source, which throws while the source is of another type.
void plugin_source(project::TrackSetup& s) { s.source = project::Plugin{plugin_ref(), std::nullopt}; }

// Reduces the mixed tab, audio and bus lanes to their ids, so one comparison covers both which
// lanes exist and their order.
std::vector<std::string> lane_ids(const project::Project& p) {
    std::vector<std::string> out;
    for (const project::Lane& l : p.arrangement.lanes) out.push_back(project::lane_id(l));
    return out;
}

// New buses go to the end of the list, so this is the one just added. The list must not be empty,
// and the reference lives no longer than the project passed in.
const project::Bus& last_bus(const project::Project& p) { return p.arrangement.buses.back(); }

}  // namespace

// Blank names get a default when a bus is added but are ignored when one is updated, so both forms
// appear in the table.
TEST(MixerBuses, AddRemoveUpdate) {
    using V = std::vector<std::string>;
    run({
        {"blank return name", {}, "add_bus", R"({"name":"  ","kind":"return"})", Did::Changed, "",
         [](const project::Project& p) {
             // With no buses yet the highest number counts as 0, which makes the first id b-1.
             EXPECT_EQ(last_bus(p).id, "b-1");
             EXPECT_EQ(last_bus(p).name, "Return");
             EXPECT_TRUE(p.arrangement.lanes.empty()) << "an empty lane list stays empty";
         }},
        {"blank cue name", {}, "add_bus", R"({"name":"","kind":"cue"})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(last_bus(p).name, "Bus"); }},
        {"trimmed name, next id after b-7, lane appended",
         [](project::Project& p) {
             // The gap in the numbers is deliberate. The next id is the highest number plus one,
             // so b-2 and b-7 give b-8, not b-1 from the first gap or b-3 from the count. In the
             // case after this one b-+3 is read as 3 and gives b-4, while x has no number to add.
             p.arrangement.buses = {bus("b-2"), bus("b-7")};
             p.arrangement.lanes = {project::TabLane{"t-1"}};
         },
         "add_bus", R"({"name":" Drums ","kind":"group"})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(last_bus(p).id, "b-8");
             EXPECT_EQ(last_bus(p).name, "Drums");
             // A lane list already in use gets the new bus at its end. The parentheses keep the
             // comma inside the braces from splitting the macro's arguments.
             EXPECT_EQ(lane_ids(p), (V{"t-1", "b-8"}));
         }},
        {"b-+3 counts, x does not", [](project::Project& p) { p.arrangement.buses = {bus("b-+3"), bus("x")}; }, "add_bus",
         R"({"name":"B","kind":"group"})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(last_bus(p).id, "b-4"); }},
        {"remove rewires outputs, sends, inputs and sidechains",
         [](project::Project& p) {
             // The bus b-1 is referred to from every kind of place the command has to tidy: a
             // lane, a track's output, a send, a plug-in's input, and sidechains on both another
             // bus and the master.
             p.arrangement.buses = {bus("b-1"), bus("b-2")};
             p.arrangement.lanes = {project::TabLane{"t-1"}, project::BusLane{"b-1"}, project::BusLane{"b-2"}};
             p.tracks[0].routing.output = "b-1";
             // The send to b-1 sits between two sends to b-2, and the levels -3 and -9 identify
             // the survivors. This shows that removal takes the middle one out, keeps the order,
             // and does not merge two sends to the same bus.
             p.tracks[1].routing.sends = {{"b-2", -3}, {"b-1", -6, false, false, {{1.0, "level", -2, false}}}, {"b-2", -9}};
             plugin_source(p.tracks[2]);
             std::get<project::Plugin>(p.tracks[2].source).input_from = "b-1";
             p.arrangement.buses[1].effects = {effect("fx-1", "dyn.compressor")};
             p.arrangement.buses[1].effects[0].sidechain = "b-1";
             p.arrangement.master.effects = {effect("fx-1", "dyn.compressor")};
             p.arrangement.master.effects[0].sidechain = "b-1";
         },
         "remove_bus", R"({"id":"b-1"})", Did::Changed, "",
         [](const project::Project& p) {
             // Stops here if the count is wrong, since the lines below index into the list.
             ASSERT_EQ(p.arrangement.buses.size(), 1u);
             EXPECT_EQ(lane_ids(p), (V{"t-1", "b-2"}));
             EXPECT_FALSE(p.tracks[0].routing.output) << "plays into the master";
             ASSERT_EQ(p.tracks[1].routing.sends.size(), 2u);
             EXPECT_EQ(p.tracks[1].routing.sends[0].level_db, -3);
             EXPECT_EQ(p.tracks[1].routing.sends[1].level_db, -9);
             EXPECT_FALSE(std::get<project::Plugin>(p.tracks[2].source).input_from);
             // Index 0 is now the former b-2, whose compressor was set up at index 1 before the
             // removal. The effect stays in the chain and loses just its sidechain.
             EXPECT_FALSE(p.arrangement.buses[0].effects[0].sidechain);
             EXPECT_FALSE(p.arrangement.master.effects[0].sidechain);
         }},
        {"remove a track's id", {}, "remove_bus", R"({"id":"t-1"})", Did::Refused, R"("No bus t-1.")", {}},
        {"output null goes to the master",
         [](project::Project& p) {
             // b-1 starts with an output, because a null on a bus already playing into the master
             // would change nothing and could not be told from an absent field.
             p.arrangement.buses = {bus("b-1"), bus("b-2")};
             p.arrangement.buses[0].routing.output = "b-2";
         },
         "update_bus", R"({"id":"b-1","patch":{"output":null}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_FALSE(p.arrangement.buses[0].routing.output); }},
        {"empty patch", [](project::Project& p) { p.arrangement.buses = {bus("b-1")}; }, "update_bus",
         R"({"id":"b-1","patch":{}})", Did::Unchanged, "", {}},
        {"blank name", [](project::Project& p) { p.arrangement.buses = {bus("b-1")}; }, "update_bus",
         R"({"id":"b-1","patch":{"name":"   "}})", Did::Unchanged, "", {}},
        {"repeated name", [](project::Project& p) { p.arrangement.buses = {bus("b-1", "Drums")}; }, "update_bus",
         R"({"id":"b-1","patch":{"name":"Drums"}})", Did::Unchanged, "", {}},
        {"unknown bus", {}, "update_bus", R"({"id":"b-1","patch":{"output":"hw:1"}})", Did::Refused, R"("No bus b-1.")", {}},
        {"no such output", [](project::Project& p) { p.arrangement.buses = {bus("b-1")}; }, "update_bus",
         R"({"id":"b-1","patch":{"output":"b-9"}})", Did::Refused, R"("No bus or hardware output b-9.")", {}},
        {"hw:8", [](project::Project& p) { p.arrangement.buses = {bus("b-1")}; }, "update_bus",
         R"({"id":"b-1","patch":{"output":"hw:8"}})", Did::Refused, R"("No bus or hardware output hw:8.")", {}},
        {"hw:7 and colour removed",
         [](project::Project& p) {
             p.arrangement.buses = {bus("b-1")};
             p.arrangement.buses[0].color = "#fff";
         },
         "update_bus", R"({"id":"b-1","patch":{"output":"hw:7","color":""}})", Did::Changed, "",
         [](const project::Project& p) {
             // hw:7 is accepted where the case before refuses hw:8, so 7 is the last hardware
             // output number. The empty colour in the same patch removes the colour instead of
             // storing an empty string.
             EXPECT_EQ(p.arrangement.buses[0].routing.output, "hw:7");
             EXPECT_FALSE(p.arrangement.buses[0].color);
         }},
        {"its own id", [](project::Project& p) { p.arrangement.buses = {bus("b-1", "Drums")}; }, "update_bus",
         R"({"id":"b-1","patch":{"output":"b-1","name":"Kit"}})", Did::Refused, R"("Kit feeds itself through its output")", {}},
        {"a loop through two buses",
         [](project::Project& p) {
             // b-2 already plays into b-1, so sending b-1 to b-2 closes the circle b-1, b-2, b-1.
             // The reply names the bus being patched. In the case before, that name is Kit, taken
             // from the refused patch itself, so the loop is looked for in the patched project and
             // not in the old one.
             p.arrangement.buses = {bus("b-1", "One"), bus("b-2", "Two")};
             p.arrangement.buses[1].routing.output = "b-1";
         },
         "update_bus", R"({"id":"b-1","patch":{"output":"b-2"}})", Did::Refused, R"("One feeds itself through its output")", {}},
        {"new effects prune automation to mix and the chain",
         [](project::Project& p) {
             p.arrangement.buses = {bus("b-1")};
             p.arrangement.buses[0].effects = {effect("fx-1", "dyn.compressor"), effect("fx-2", "dyn.compressor")};
             // One point for the bus's own mix and one for each effect. The patch keeps fx-1 and
             // drops fx-2, so the middle point is the one that has to go.
             p.arrangement.buses[0].automation = {{1, "mix", "gain", -3, false}, {2, "fx-2", "ratio", 2, false},
                                                  {3, "fx-1", "ratio", 4, false}};
         },
         "update_bus", R"({"id":"b-1","patch":{"effects":[{"id":"fx-1","kind":"dyn.compressor"}]}})", Did::Changed, "",
         [](const project::Project& p) {
             // Automation is pruned to the targets that still exist. "mix" is no effect in the
             // chain but always counts as a target, and the two remaining points keep their order.
             const auto& a = p.arrangement.buses[0].automation;
             ASSERT_EQ(a.size(), 2u);
             EXPECT_EQ(a[0].effect, "mix");
             EXPECT_EQ(a[1].effect, "fx-1");
         }},
        {"a gain past f32 reads as +inf", [](project::Project& p) { p.arrangement.buses = {bus("b-1")}; }, "update_bus",
         R"({"id":"b-1","patch":{"mix":{"gainDb":1e39}}})", Did::Refused, R"("Mix levels must be numbers.")", {}},
        {"-inf is silence", [](project::Project& p) { p.arrangement.buses = {bus("b-1")}; }, "update_bus",
         R"({"id":"b-1","patch":{"mix":[-1e39, 0.5]}})", Did::Changed, "",
         [](const project::Project& p) {
             // A 32-bit float ends near 3.4e38, so -1e39 becomes minus infinity, which is accepted
             // as silence. The same overflow upwards, 1e39 in the case before, is refused. The
             // array form gives gain first, then pan.
             EXPECT_EQ(p.arrangement.buses[0].mix.gain_db, -INFINITY);
             EXPECT_EQ(p.arrangement.buses[0].mix.pan, 0.5f);
         }},
        {"a state key that cannot name a state is renamed",
         [](project::Project& p) { p.arrangement.buses = {bus("b-1")}; }, "update_bus",
         R"({"id":"b-1","patch":{"effects":[{"id":"fx-1","kind":"plugin","plugin":{"format":"vst3","path":"/p","cid":"c","name":"N","vendor":"V","state":"../../evil"}}]}})",
         Did::Changed, "",
         [](const project::Project& p) {
             // The given key contains slashes and dots, so it is replaced by one built from the
             // channel and the effect: b-1 and fx-1 give b-1.fx-1. The rest of the patch is
             // accepted.
             EXPECT_EQ(p.arrangement.buses[0].effects[0].plugin->state, "b-1.fx-1");
         }},
    });
}

// The song is deliberately never opened here, so the reply reveals which test a command makes
// first.
TEST(MixerBuses, EffectsAreBuiltBeforeTheLockAndTheFrameNeedsASong) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    // The unknown effect is reported although no song is open and no b-1 exists: the chain is
    // built from the arguments before the document is looked at.
    EXPECT_EQ(cmd.call("update_bus", R"({"id":"b-1","patch":{"effects":[{"kind":"nope"}]}})"),
              (Outcome{false, R"("Unknown effect \"nope\".")"}));
    EXPECT_EQ(cmd.call("update_audio_track", R"({"id":"a-1","patch":{"effects":[{"kind":"nope"}]}})"),
              (Outcome{false, R"("Unknown effect \"nope\".")"}));
    for (const char* command : {"add_bus", "remove_bus", "update_bus", "add_audio_track", "remove_audio_track",
                                "update_audio_track", "set_track_setup", "set_instrument_input"}) {
        // One argument object with the fields of several commands, so that parsing succeeds for
        // them and the missing song is the reason for the refusal.
        const std::string args = R"({"name":"x","kind":"group","id":"b-1","patch":{},"track":0,"setup":{}})";
        // set_instrument_input names its track by id, as text, while set_track_setup takes a
        // position as a number, so the shared object cannot serve both.
        const std::string fixed = std::string(command) == "set_instrument_input" ? R"({"track":"t-1"})" : args;
        EXPECT_EQ(cmd.call(command, fixed), (Outcome{false, R"("No song is open.")"})) << command;
    }
    // Covers every call above at once: neither kind of refusal may reach the engine.
    EXPECT_EQ(f.docs.engine().pushes(), 0u);
}

TEST(MixerAudioTracks, AddRemoveUpdate) {
    using V = std::vector<std::string>;
    run({
        {"blank name and next id",
         [](project::Project& p) { p.arrangement.audio_tracks = {audio_track("a-1"), audio_track("a-7")}; },
         "add_audio_track", R"({"name":"   "})", Did::Changed, "",
         [](const project::Project& p) {
             // The id and the default name are counted differently. The id follows the highest
             // number, 7 + 1 = 8, while the name follows the number of tracks including the new
             // one, 2 + 1 = 3.
             EXPECT_EQ(p.arrangement.audio_tracks.back().id, "a-8");
             EXPECT_EQ(p.arrangement.audio_tracks.back().name, "Audio 3");
             // An unlinked track leaves an empty lane list empty. A linked one needs a place
             // beside its tab track, so in a later case the list is first filled and becomes t-1,
             // a-1, t-2, t-3.
             EXPECT_TRUE(p.arrangement.lanes.empty());
         }},
        {"unknown link", {}, "add_audio_track", R"({"name":"Vox","linkedTrack":"t-9"})", Did::Refused,
         R"("That tab track doesn't exist.")", {}},
        {"linked to the second tab track",
         [](project::Project& p) {
             p.arrangement.audio_tracks = {audio_track("a-1", "t-1"), audio_track("a-2", "t-2")};
             p.arrangement.buses = {bus("b-1")};
             // t-2 already has a linked audio lane after it, and a bus and another tab track
             // follow, so the place of insertion is unambiguous.
             p.arrangement.lanes = {project::TabLane{"t-1"}, project::AudioLane{"a-1"}, project::TabLane{"t-2"},
                                    project::AudioLane{"a-2"}, project::BusLane{"b-1"}, project::TabLane{"t-3"}};
         },
         "add_audio_track", R"({"name":" Vox ","linkedTrack":"t-2"})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(p.arrangement.audio_tracks.back().name, "Vox");
             // a-3 lands after a-2, the track already linked to t-2, and before b-1. Takes linked
             // to the same tab track therefore stay together in the order they were added.
             EXPECT_EQ(lane_ids(p), (V{"t-1", "a-1", "t-2", "a-2", "a-3", "b-1", "t-3"}));
         }},
        {"linked with no lanes fills the list", {}, "add_audio_track", R"({"name":"Vox","linkedTrack":"t-1"})",
         Did::Changed, "", [](const project::Project& p) { EXPECT_EQ(lane_ids(p), (V{"t-1", "a-1", "t-2", "t-3"})); }},
        {"removal keeps group members",
         [](project::Project& p) {
             p.arrangement.audio_tracks = {audio_track("a-1")};
             p.arrangement.lanes = {project::AudioLane{"a-1"}, project::TabLane{"t-1"}};
             p.arrangement.groups = {project::TrackGroup{.id = "g-1", .members = {"a-1"}}};
         },
         "remove_audio_track", R"({"id":"a-1"})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_TRUE(p.arrangement.audio_tracks.empty());
             EXPECT_EQ(lane_ids(p), (V{"t-1"}));
             // The lane goes with the track but the group's list is left as it was, so a group may
             // name an id that no longer has a track.
             EXPECT_EQ(p.arrangement.groups[0].members, (V{"a-1"}));
         }},
        {"remove unknown", {}, "remove_audio_track", R"({"id":"a-1"})", Did::Refused, R"("No audio track a-1.")", {}},
        {"update unknown", {}, "update_audio_track", R"({"id":"a-1","patch":{}})", Did::Refused,
         R"("No audio track a-1.")", {}},
        {"blank name", [](project::Project& p) { p.arrangement.audio_tracks = {audio_track("a-1")}; },
         "update_audio_track", R"({"id":"a-1","patch":{"name":"  "}})", Did::Unchanged, "", {}},
        {"three states and a whole mix",
         [](project::Project& p) {
             p.arrangement.audio_tracks = {audio_track("a-1", "t-1"), audio_track("a-2", "t-2")};
             p.arrangement.audio_tracks[0].input = project::AudioInput{"dev", 1};
             // Each of the four values differs from its default, so a field the patch failed to
             // reset would show.
             p.arrangement.audio_tracks[0].mix = project::AudioMix{-2, 0.5f, true, true};
             p.arrangement.audio_tracks[0].color = "red";
         },
         "update_audio_track",
         R"({"id":"a-1","patch":{"linkedTrack":null,"input":{"channel":3},"mix":{"gainDb":3},"color":""}})",
         Did::Changed, "",
         [](const project::Project& p) {
             const project::AudioTrack& t = p.arrangement.audio_tracks[0];
             EXPECT_FALSE(t.linked_track);
             // A given input replaces the old one whole: {"channel":3} leaves the device empty and
             // does not keep "dev".
             EXPECT_EQ(t.input, (project::AudioInput{std::nullopt, 3}));
             // The mix is replaced in the same way. Only the gain is given, so the pan falls from
             // 0.5 to 0 and both flags become false.
             EXPECT_EQ(t.mix, (project::AudioMix{3, 0, false, false}));
             EXPECT_FALSE(t.color);
             // The other track's link is untouched, so the null reached just the track named by
             // the id.
             EXPECT_EQ(p.arrangement.audio_tracks[1].linked_track, "t-2");
         }},
        {"absent link and input stay, array form of eight",
         [](project::Project& p) {
             p.arrangement.audio_tracks = {audio_track("a-1", "t-1")};
             p.arrangement.audio_tracks[0].input = project::AudioInput{"dev", 1};
         },
         "update_audio_track", R"({"id":"a-1","patch":["Lead",null,"t-2","alwaysMute",null,"off",null,null]})",
         Did::Changed, "",
         [](const project::Project& p) {
             // In the array form the first, third, fourth and sixth places set the name, link,
             // guide and monitor. A place in the middle cannot be left out as an object's field
             // can, so a null there counts as given and clears the input.
             const project::AudioTrack& t = p.arrangement.audio_tracks[0];
             EXPECT_EQ(t.name, "Lead");
             EXPECT_EQ(t.linked_track, "t-2");
             EXPECT_FALSE(t.input) << "null in the array removes the input";
             EXPECT_EQ(t.guide, project::Guide::AlwaysMute);
             EXPECT_EQ(t.monitor, project::Monitor::Off);
         }},
        {"unclamped mix", [](project::Project& p) { p.arrangement.audio_tracks = {audio_track("a-1")}; },
         "update_audio_track", R"({"id":"a-1","patch":{"mix":{"gainDb":40,"pan":-7}}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(p.arrangement.audio_tracks[0].mix.gain_db, 40); }},
        {"a pan past f32", [](project::Project& p) { p.arrangement.audio_tracks = {audio_track("a-1")}; },
         "update_audio_track", R"({"id":"a-1","patch":{"mix":{"pan":-1e40}}})", Did::Refused,
         R"("Mix levels must be numbers.")", {}},
        {"new effects prune fxAutomation",
         [](project::Project& p) {
             p.arrangement.audio_tracks = {audio_track("a-1")};
             p.arrangement.audio_tracks[0].effects = {effect("fx-1", "dyn.compressor"), effect("fx-2", "dyn.compressor")};
             p.arrangement.audio_tracks[0].fx_automation = {{1, "fx-2", "ratio", 2, false}, {2, "mix", "gain", 1, false}};
         },
         "update_audio_track", R"({"id":"a-1","patch":{"effects":[{"id":"fx-1","kind":"dyn.compressor"}]}})",
         Did::Changed, "",
         [](const project::Project& p) {
             // fx-2 has left the chain and its point goes with it. The "mix" point stays by the
             // same rule as for buses, though this list has a different name.
             const auto& a = p.arrangement.audio_tracks[0].fx_automation;
             ASSERT_EQ(a.size(), 1u);
             EXPECT_EQ(a[0].effect, "mix");
         }},
    });
}

TEST(MixerTrackSetup, NameColourSourceCapo) {
    // Positions count from 0 and messages from 1, so position 5 is reported as track 6. The
    // largest 64-bit position must give 18446744073709551616, one more than the type can hold, and
    // not wrap round to track 0. These refusals and the capo's come before the mark is cleared.
    run({
        {"past the last track", {}, "set_track_setup", R"({"track":5,"setup":{"name":"x"}})", Did::RefusedEarly,
         R"("No track 6.")", {}},
        {"the largest position", {}, "set_track_setup", R"({"track":18446744073709551615,"setup":{"name":"x"}})",
         Did::RefusedEarly, R"("No track 18446744073709551616.")", {}},
        {"capo 25 refuses the whole patch", {}, "set_track_setup", R"({"track":0,"setup":{"name":"x","capo":25}})",
         Did::RefusedEarly, R"("A capo goes from fret 1 to 24 (0 = none).")", {}},
        {"capo 24, trimmed name, colour as given", {}, "set_track_setup",
         R"({"track":1,"setup":{"name":" Lead ","color":"  ","capo":24}})", Did::Changed, "",
         [](const project::Project& p) {
             // The name is trimmed, but the colour is stored exactly as given, even when it is two
             // spaces. Capo 24 is the highest accepted, with 25 refused in the case before.
             EXPECT_EQ(p.tracks[1].name, "Lead");
             EXPECT_EQ(p.tracks[1].color, "  ");
             EXPECT_EQ(p.tracks[1].capo, 24);
         }},
        {"blank name removes it, capo 0 removes the capo",
         [](project::Project& p) {
             p.tracks[0].name = "Old";
             p.tracks[0].capo = 3;
         },
         "set_track_setup", R"({"track":0,"setup":["  ",null,null,0]})", Did::Changed, "",
         [](const project::Project& p) {
             // A blank name removes the track's name here, whereas the same blank in a bus or
             // audio track patch is ignored.
             EXPECT_FALSE(p.tracks[0].name);
             EXPECT_EQ(p.tracks[0].capo, 0);
         }},
        {"repeated values", [](project::Project& p) { p.tracks[0].name = "Old"; }, "set_track_setup",
         R"({"track":0,"setup":{"name":"Old","source":{"type":"builtIn"}}})", Did::Unchanged, "", {}},
        {"a plug-in source gets its key", {}, "set_track_setup",
         R"({"track":0,"setup":{"source":{"type":"plugin","plugin":{"format":"vst3","path":"/p","cid":"c","name":"N","vendor":"V","state":"a/b"}}}})",
         Did::Changed, "",
         [](const project::Project& p) {
             // A key with a slash is replaced by the track's id and ".source". The track at
             // position 0 has the id t-1.
             EXPECT_EQ(std::get<project::Plugin>(p.tracks[0].source).plugin.state, "t-1.source");
         }},
    });
}

// The engine is asked about a new source before the document is changed. When it objects, it has
// already been sent the candidate, so the old sources must be sent again to bring it back in line
// with the project.
TEST(MixerTrackSetup, ASourceTheEngineRefusesLeavesEverythingAndResendsTheOldSources) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(small_song(), small_project());
    f.with([](OpenDocument& d) { d.joinable = true; });
    // Set after the open, so the open itself runs without warnings. The reply is expected to join
    // the two texts with a space.
    f.audio.set_warnings({"Track 1: no such port.", "Track 2: no such port."}, {}, {});
    // Drops the calls recorded while opening, which would otherwise be counted among the sends
    // below.
    f.audio.clear_calls();
    const Before b = take(f);
    // The patch holds a valid new name as well. It must be dropped along with the source, because
    // a patch is taken whole or not at all.
    EXPECT_EQ(cmd.call("set_track_setup", R"({"track":0,"setup":{"name":"New","source":{"type":"midiOut","port":"X"}}})"),
              (Outcome{false, R"("Track 1: no such port. Track 2: no such port.")"}));
    // Also expects pushes() to be unmoved although sources were sent twice, so those sends are
    // looked for separately in the recorded calls.
    expect_did(f, b, Did::Refused, "engine refusal");
    EXPECT_TRUE(counts(f).joinable) << "a refusal before step 4 keeps the mark";
    std::vector<std::string> sent;
    for (const std::string& call : f.audio.calls())
        if (call.rfind("push_sound_sources", 0) == 0) sent.push_back(call);
    ASSERT_EQ(sent.size(), 2u) << "the candidate, then the old sources again";
    // The second send must differ from the first; otherwise the engine would have been left with
    // the refused candidate.
    EXPECT_NE(sent[0], sent[1]);
}

TEST(MixerInstrumentInput, RefusalsInOrderAndOneStep) {
    // Shared by every row and by the calls after the table. Track t-1 gets a plug-in while t-2
    // keeps its built-in sound, which gives one track that can take an input and one that cannot.
    const auto with_plugin = [](project::Project& p) {
        plugin_source(p.tracks[0]);
        p.arrangement.audio_tracks = {audio_track("a-1")};
        p.arrangement.buses = {bus("b-1")};
        // Makes the bus a cue bus, so the row that uses it shows that this kind is accepted as a
        // source too.
        p.arrangement.buses[0].kind = project::BusKind::Cue;
    };
    // The rows pin the order of the tests: first the source, so x is named although t-9 is unknown
    // as well, then the track, then whether its instrument is a plug-in. The last applies even
    // when clearing, so null on a built-in sound is refused.
    run({
        {"unknown source and track", with_plugin, "set_instrument_input", R"({"track":"t-9","source":"x"})",
         Did::Refused, R"("No track or bus x.")", {}},
        {"an audio track as the track", with_plugin, "set_instrument_input", R"({"track":"a-1","source":"b-1"})",
         Did::Refused, R"("No track a-1.")", {}},
        {"built-in source", with_plugin, "set_instrument_input", R"({"track":"t-2","source":"a-1"})", Did::Refused,
         R"("Only a plugin instrument can take another channel's sound as its input.")", {}},
        {"clearing on a built-in source", with_plugin, "set_instrument_input", R"({"track":"t-2","source":null})",
         Did::Refused, R"("Only a plugin instrument can take another channel's sound as its input.")", {}},
        {"an audio track's sound", with_plugin, "set_instrument_input", R"({"track":"t-1","source":"a-1"})",
         Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(std::get<project::Plugin>(p.tracks[0].source).input_from, "a-1");
         }},
        {"a cue bus", with_plugin, "set_instrument_input", R"({"track":"t-1","source":"b-1"})", Did::Changed, "", {}},
        {"clearing what is not set", with_plugin, "set_instrument_input", R"({"track":"t-1"})", Did::Unchanged, "", {}},
    });
    // Its own sound, refused by the routing check with this track as focus.
    DocumentFixture f;
    DocumentCommands cmd(f);
    project::Project p = small_project();
    with_plugin(p);
    f.open(small_song(), p);
    const Outcome own = cmd.call("set_instrument_input", R"({"track":"t-1","source":"t-1"})");
    EXPECT_FALSE(own.ok);
    // The inner condition is true when the reply contains neither "t-1" nor "Track 1", and it must
    // not be true. The reply therefore has to name the track in one of the two ways, while its
    // exact wording is left open.
    EXPECT_NE(own.json.find("t-1") == std::string::npos && own.json.find("Track 1") == std::string::npos, true) << own.json;
    ASSERT_TRUE(cmd.call("set_instrument_input", R"({"track":"t-1","source":"a-1"})").ok);
    // The repeat is accepted but changes nothing, so it adds no step; nor did the refused call
    // before it.
    ASSERT_TRUE(cmd.call("set_instrument_input", R"({"track":"t-1","source":"a-1"})").ok);
    EXPECT_EQ(counts(f).undo, 1u) << "the same input twice is one step";
}

TEST(MixerFrame, FiftyStepsAtMostAndTheRedoStackEmptied) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(small_song(), small_project());
    // A tablature edit followed by an undo is the way to get something onto the redo stack before
    // the mixer command runs.
    ASSERT_TRUE(cmd.call("edit", R"({"edits":[{"op":"setNote","track":1,"space":0,"string":0,"value":{"fret":1}}]})").ok);
    ASSERT_TRUE(cmd.call("undo").ok);
    ASSERT_EQ(counts(f).redo, 1u);
    ASSERT_TRUE(cmd.call("add_bus", R"({"name":"A","kind":"group"})").ok);
    EXPECT_EQ(counts(f).redo, 0u) << "a mixer edit empties the redo stack of a tablature edit";
    // With the bus added above this makes 56 steps, of which the 6 oldest are dropped.
    for (int i = 0; i < 55; ++i) ASSERT_TRUE(cmd.call("add_bus", R"({"name":"A","kind":"group"})").ok);
    EXPECT_EQ(counts(f).undo, 50u);
}

// Two edits that ask to be merged would share a step if nothing came between them. The refused
// mixer command has to break that, even though it changed nothing itself.
TEST(MixerFrame, ATablatureEditAfterAMixerRefusalOpensANewStep) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(small_song(), small_project());
    const std::string edit = R"({"edits":[{"op":"setNote","track":1,"space":0,"string":0,"value":{"fret":1}}],"merge":true})";
    ASSERT_TRUE(cmd.call("edit", edit).ok);
    // There is no b-1, so this is a late refusal, the kind that clears the joinable mark.
    EXPECT_FALSE(cmd.call("remove_bus", R"({"id":"b-1"})").ok);
    ASSERT_TRUE(cmd.call("edit", R"({"edits":[{"op":"setNote","track":1,"space":1,"string":0,"value":{"fret":2}}],"merge":true})").ok);
    // Two steps, as the second edit found no mark to join. A count of 1 would mean that it had
    // been merged across the mixer command.
    EXPECT_EQ(counts(f).undo, 2u);
}

// Reads the saved file with outside programs, so a mistake shared by the project's own writer and
// reader cannot hide.
TEST(MixerSaved, JqReadsWhatTheMixerCommandsSaved) {
    const auto jq = base::testing::find_program("jq");
    const auto unzip = base::testing::find_program("unzip");
    if (!jq || !unzip) GTEST_SKIP() << "jq or unzip is not installed";
    // Declared before the fixture, so it is destroyed after it and the folder outlasts the open
    // document.
    base::testing::TempFolder folder("mixer_saved");
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(small_song(), small_project());
    ASSERT_TRUE(cmd.call("add_bus", R"({"name":" Phones ","kind":"cue"})").ok);
    // A mix array may stop early: this one gives the gain alone, which overflows to minus
    // infinity.
    ASSERT_TRUE(cmd.call("update_bus", R"({"id":"b-1","patch":{"output":"hw:1","mix":[-1e39]}})").ok);
    // The lane list is still empty after adding the bus. The linked track fills it with three tab
    // tracks, the audio track and the bus, which is the 5 expected at the end.
    ASSERT_TRUE(cmd.call("add_audio_track", R"({"name":"Vox","linkedTrack":"t-1"})").ok);
    // Must come before the instrument input, which a built-in sound refuses. No state key is
    // given, yet one is expected in the saved file.
    ASSERT_TRUE(cmd.call("set_track_setup",
                         R"({"track":0,"setup":{"source":{"type":"plugin","plugin":{"format":"vst3","path":"/p","cid":"c","name":"S","vendor":"V"}}}})")
                    .ok);
    ASSERT_TRUE(cmd.call("set_instrument_input", R"({"track":"t-1","source":"a-1"})").ok);
    const std::filesystem::path target = folder.path / "song.tnv";
    ASSERT_TRUE(cmd.call("save", R"({"path":")" + target.string() + "\"}").ok);
    // The song file is a zip archive, and -p writes the named entry to standard output without
    // unpacking it to disk.
    const auto text = base::testing::program_output(*unzip, {"-p", target, "project.json"});
    ASSERT_TRUE(text);
    {
        // The inner block closes the stream, which flushes the text to disk before jq opens the
        // file.
        std::ofstream out(folder.path / "project.json");
        out << *text;
    }
    // The -c option prints the array on one line, so the result can be compared as a single
    // string.
    const auto read = base::testing::program_output(
        *jq, {"-c",
              "[.arrangement.buses[0].name, .arrangement.buses[0].routing.output, .arrangement.buses[0].mix.gainDb, "
              ".arrangement.audioTracks[0].linkedTrack, (.arrangement.lanes | length), .tracks[0].source.inputFrom, "
              ".tracks[0].source.plugin.state]",
              folder.path / "project.json"});
    ASSERT_TRUE(read);
    // The gain reads as null because JSON has no infinity. The name has lost its spaces, and the
    // key t-1.source was made for a plug-in given without one.
    EXPECT_EQ(*read, "[\"Phones\",\"hw:1\",null,\"t-1\",5,\"a-1\",\"t-1.source\"]\n");
}

}  // namespace mixer_commands_test
