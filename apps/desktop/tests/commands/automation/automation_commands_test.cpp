// The automation commands through the dispatcher on a real Audio state: tables of point, range
// and binding cases that check the reply, the project, the history and the event; the engine
// push after a command that changed nothing; the program's effect catalogue behind the effect
// lanes; the holds stored in a running engine's table; and a saved project's lanes read by jq.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_state.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/engine/hold_table.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/json/record/io.hpp"
#include "programs.hpp"

namespace automation_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

// Expects exactly one point on the track and returns it. EXPECT_EQ only records a wrong count and
// lets the function go on, so `at(0)` matters: on an empty lane it throws instead of reading past
// the end. The reference points into `p` and must not outlive it.
const project::AutomationPoint& only_tab_point(const project::Project& p, std::size_t track = 0) {
    EXPECT_EQ(p.tracks[track].automation.size(), 1u);
    return p.tracks[track].automation.at(0);
}

// Collects the times of the first bus's points for one parameter in their stored order, so
// comparing the result with a vector checks the order as well as which points are left. The
// points' effect, value and ramp are not compared.
std::vector<double> bus_times(const project::Project& p, const std::string& param) {
    std::vector<double> out;
    for (const auto& pt : p.arrangement.buses[0].automation)
        if (pt.param == param) out.push_back(pt.at);
    return out;
}

// Appends the points straight to the project before it is opened, so no command checks, sorts or
// merges them. Callers pass the times in ascending order, and every point has the value -6, which
// tells it from one that a command wrote.
void with_gain_points(project::Project& p, std::vector<double> times) {
    for (double at : times) p.arrangement.buses[0].automation.push_back({at, "mix", "gain", -6, false});
}

// Replaces the first track's sends with a single one to b-2 that has level points at 1 and 2. The
// two values differ, so a case can tell which point survived a move or a removal.
void with_send(project::Project& p) {
    p.tracks[0].routing.sends = {test_send("b-2", 0, {{1, "level", -3, false}, {2, "level", -4, false}})};
}

}  // namespace

// Each row gives a name, an optional change to the starting project, the command and its
// arguments, the expected outcome, the error text and an optional look at the resulting project.
// Where one call breaks two rules, the reply shows which check comes first: space 999 with value
// 1e39 is answered for the value, since 1e39 is above the largest float (about 3.4e38).
TEST(AutomationPointCommands, CoursesRefusalsAndSteps) {
    // Limits are tried on both sides. Of 76 spaces, numbers 0 to 75 exist, so 75 is taken and 76
    // refused. On the time lanes two points count as one when they are close enough: 2.0000005 is
    // half a microsecond from 2.0 and replaces it, while 2.00001 is ten microseconds away and
    // becomes a second point.
    run_mixer_cases({
        {"tab: no track 4 of three", {}, "set_automation_point",
         R"({"track":3,"space":0,"effect":"mix","param":"volume","value":1,"ramp":false})", Did::Refused, "No track 4.",
         {}},
        {"tab remove: no track 4", {}, "remove_automation_point", R"({"track":3,"space":0,"effect":"mix","param":"pan"})",
         Did::Refused, "No track 4.", {}},
        {"tab: the value before the space", {}, "set_automation_point",
         R"({"track":0,"space":999,"effect":"mix","param":"volume","value":1e39,"ramp":false})", Did::Refused,
         "Automation values must be numbers.", {}},
        {"tab: past the track's end", {}, "set_automation_point",
         R"({"track":0,"space":76,"effect":"mix","param":"volume","value":1,"ramp":false})", Did::Refused,
         "That position is past the end of the track.", {}},
        {"tab: volume 200 at the last space is 127", {}, "set_automation_point",
         R"({"track":1,"space":75,"effect":"mix","param":"volume","value":200,"ramp":true})", Did::Changed, "",
         [](const project::Project& p) {
             // The value 200 is limited to 127 and not refused. Comparing the whole point also
             // proves that the limiting left the space and the ramp flag as they were sent.
             EXPECT_EQ(only_tab_point(p, 1), (project::AutomationPoint{75, "mix", "volume", 127, true}));
         }},
        {"tab: the program's catalogue clamps a gate's threshold",
         [](project::Project& p) { p.tracks[0].effects = {effect("fx-1", "dyn.gate")}; }, "set_automation_point",
         R"({"track":0,"space":4,"effect":"fx-1","param":"threshold","value":-120,"ramp":false})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(only_tab_point(p).value, -90.0f); }},
        {"tab: the same point again changes nothing",
         [](project::Project& p) { p.tracks[0].automation = {{4, "mix", "pan", 10, false}}; }, "set_automation_point",
         R"({"track":0,"space":4,"effect":"mix","param":"pan","value":10,"ramp":false})", Did::Unchanged, "", {}},
        {"tab: a move with from",
         [](project::Project& p) { p.tracks[0].automation = {{4, "mix", "pan", 10, false}}; }, "set_automation_point",
         R"({"track":0,"space":12,"effect":"mix","param":"pan","value":20,"ramp":false,"from":4})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(only_tab_point(p).space, 12u); }},
        {"tab remove: nothing there", {}, "remove_automation_point",
         R"({"track":0,"space":9999,"effect":"mix","param":"pan"})", Did::Unchanged, "", {}},
        {"midi: space 75 of 76", {}, "set_midi_automation_point",
         R"({"track":"m-1","space":75,"effect":"mix","param":"pan","value":64,"ramp":false})", Did::Changed, "", {}},
        {"midi: space 76 of 76", {}, "set_midi_automation_point",
         R"({"track":"m-1","space":76,"effect":"mix","param":"pan","value":64,"ramp":false})", Did::Refused,
         "That position is past the end of the song.", {}},
        {"midi: no track", {}, "remove_midi_automation_point", R"({"track":"m-9","space":0,"effect":"mix","param":"pan"})",
         Did::Refused, "No MIDI track m-9.", {}},
        {"audio: \"mix\" is an effect id", {}, "set_audio_automation_point",
         R"({"track":"a-1","at":1,"param":"gain","value":0,"ramp":false,"effect":"mix"})", Did::Refused,
         "That effect isn't on this track.", {}},
        {"audio: without effect, the gain lane", {}, "set_audio_automation_point",
         R"({"track":"a-1","at":1,"param":"gain","value":30,"ramp":false,"effect":null})", Did::Changed, "",
         [](const project::Project& p) {
             // With a null effect the point lands in the track's own mixer lane, where a gain of
             // 30 is limited to 12. A lane that held nothing before now holds exactly this one
             // point.
             EXPECT_EQ(p.arrangement.audio_tracks[0].automation,
                       (std::vector<project::AudioAutomationPoint>{{1, "gain", 12, false}}));
         }},
        {"audio: a plug-in parameter 1.5 is 1",
         [](project::Project& p) { p.arrangement.audio_tracks[0].effects = {effect("fx-1", "plugin")}; },
         "set_audio_automation_point",
         R"({"track":"a-1","at":1,"param":"12","value":1.5,"ramp":false,"effect":"fx-1"})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(p.arrangement.audio_tracks[0].fx_automation.at(0).value, 1.0f); }},
        {"audio remove: the mixer only",
         [](project::Project& p) {
             // Three points share the time 1, and two of them also share the parameter name
             // "gain": one in the mixer lane and one on the plug-in. A removal that compared only
             // time and name would take both.
             auto& t = p.arrangement.audio_tracks[0];
             t.effects = {effect("fx-1", "plugin")};
             t.automation = {{1, "gain", 0, false}, {1, "pan", 0, false}};
             t.fx_automation = {{1, "fx-1", "gain", 0.5, false}};
         },
         "remove_audio_automation_point", R"({"track":"a-1","at":1,"param":"gain"})", Did::Changed, "",
         [](const project::Project& p) {
             // The call named no effect, so one of the two mixer points goes. The plug-in's "gain"
             // point in the other list has to stay.
             EXPECT_EQ(p.arrangement.audio_tracks[0].automation.size(), 1u);
             EXPECT_EQ(p.arrangement.audio_tracks[0].fx_automation.size(), 1u);
         }},
        {"bus: the position first", {}, "set_bus_automation_point",
         R"({"bus":"b-9","at":-0.001,"effect":"mix","param":"gain","value":0,"ramp":false})", Did::Refused,
         "That position is before the start of the song.", {}},
        {"bus: 2.0000005 s replaces 2.0 s", [](project::Project& p) { with_gain_points(p, {2.0}); },
         "set_bus_automation_point", R"({"bus":"b-1","at":2.0000005,"effect":"mix","param":"gain","value":-1,"ramp":true})",
         Did::Changed, "", [](const project::Project& p) { EXPECT_EQ(bus_times(p, "gain"), std::vector<double>{2.0000005}); }},
        {"bus: 2.00001 s is added", [](project::Project& p) { with_gain_points(p, {2.0}); }, "set_bus_automation_point",
         R"({"bus":"b-1","at":2.00001,"effect":"mix","param":"gain","value":-1,"ramp":true})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(bus_times(p, "gain"), (std::vector<double>{2.0, 2.00001})); }},
        {"bus remove: nothing there", [](project::Project& p) { with_gain_points(p, {2.0}); },
         "remove_bus_automation_point", R"({"bus":"b-1","at":5,"effect":"mix","param":"gain"})", Did::Unchanged, "", {}},
        {"master remove never refuses", {}, "remove_master_automation_point", R"({"at":-5,"effect":"x","param":"y"})",
         Did::Unchanged, "", {}},
        {"master pan", {}, "set_master_automation_point",
         R"({"at":0,"effect":"mix","param":"pan","value":0,"ramp":false})", Did::Refused,
         R"(The master has no "pan" to automate (gain).)", {}},
        {"send: no send, none made", {}, "set_send_automation_point",
         R"({"track":"t-1","bus":"b-1","at":0,"value":0,"ramp":false})", Did::Refused, "t-1 has no send to b-1.", {}},
        {"send: from removes the other point; effect ignored", with_send, "set_send_automation_point",
         R"({"track":"t-1","bus":"b-2","at":3,"value":40,"ramp":false,"from":1,"effect":"fx-9"})", Did::Changed, "",
         [](const project::Project& p) {
             // The send starts with points at 1 and 2. The write at 3 takes away the one named by
             // `from`, keeps the one at 2 and limits 40 to 12. The unknown effect fx-9 causes no
             // refusal, because a send has only its level lane.
             EXPECT_EQ(p.tracks[0].routing.sends[0].automation,
                       (std::vector<project::AudioAutomationPoint>{{2, "level", -4, false}, {3, "level", 12, false}}));
         }},
        {"send remove", with_send, "remove_send_automation_point", R"({"track":"t-1","bus":"b-2","at":2.0000001})",
         Did::Changed, "", [](const project::Project& p) { EXPECT_EQ(p.tracks[0].routing.sends[0].automation.size(), 1u); }},
        {"send remove: no track", with_send, "remove_send_automation_point", R"({"track":"x","bus":"b-2","at":2})",
         Did::Refused, "No track x.", {}},
    });
}

// The command's reply and step; each lane kind's writes, refusals and their order are the
// document library's (lane_ranges_test).
TEST(AutomationRangeCommands, OneStepOrNone) {
    // This is the object form of a lane. The last case below also sends lanes as arrays, such as
    // ["send","t-1","b-1"], so both forms have to be readable within one list of edits.
    const std::string gain_lane = R"({"kind":"bus","bus":"b-1","effect":"mix","param":"gain"})";
    // The window from 2 to 3 has the same small tolerance at its ends as single points have. Of
    // the old points, 1.9999995, 2.5 and 3.0000005 give way to 2.2 and 2.8, while 3.00001 lies ten
    // microseconds outside and stays. In the last case the first edit would empty the gain lane,
    // so the point at 1 survives only if nothing is written before all the edits have passed.
    run_mixer_cases({
        {"no edits", {}, "replace_automation_ranges", R"({"edits":[]})", Did::Unchanged, "", {}},
        {"a bus window", [](project::Project& p) { with_gain_points(p, {1.9999995, 2.5, 3.0000005, 3.00001}); },
         "replace_automation_ranges",
         R"({"edits":[{"lane":)" + gain_lane + R"(,"from":2,"to":3,"points":[[2.2,-40,false],[2.8,0,true]]}]})",
         Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(bus_times(p, "gain"), (std::vector<double>{2.2, 2.8, 3.00001})); }},
        {"the third edit refused: none applied", [](project::Project& p) { with_gain_points(p, {1}); },
         "replace_automation_ranges",
         R"({"edits":[{"lane":)" + gain_lane + R"(,"from":0,"to":5,"points":[]},)" +
             R"({"lane":["track",0,"mix","volume"],"from":0,"to":5,"points":[[1,1,false]]},)" +
             R"({"lane":["send","t-1","b-1"],"from":0,"to":5,"points":[]}]})",
         Did::Refused, "t-1 has no send to b-1.", {}},
    });
}

// The arguments are read in a fixed order and the first bad one is named. With `track` absent and
// `at` a string, the reply names `track`; once `track` is given, it names `at`, although `value`
// is wrong as well. Whole numbers are strict: 3.0 is no u32, and 4294967296 is one more than a u32
// can hold.
TEST(AutomationBindings, ArgumentsInOrderAndTheirForms) {
    MixerRig rig;
    rig.open(small_song(), mixer_project());
    // The copy is taken after opening, so anything that opening itself changed is already part of
    // it and the comparison at the end sees only what the calls did.
    const project::Project before = rig.project();
    const struct {
        const char* command;
        const char* args;
        const char* reply;  // the whole error text
    } cases[] = {
        {"set_bus_automation_point", R"({"bus":"b-1","at":1,"effect":"mix","param":"gain","value":0})",
         "invalid args `ramp` for command `set_bus_automation_point`: command set_bus_automation_point missing "
         "required key ramp"},
        {"remove_automation_point", R"({"track":1.5,"space":0,"effect":"mix","param":"pan"})",
         "invalid args `track` for command `remove_automation_point`: invalid type: floating point `1.5`, expected usize"},
        {"remove_automation_point", R"({"track":-1,"space":0,"effect":"mix","param":"pan"})",
         "invalid args `track` for command `remove_automation_point`: invalid value: integer `-1`, expected usize"},
        {"remove_automation_point", R"({"track":"1","space":0,"effect":"mix","param":"pan"})",
         "invalid args `track` for command `remove_automation_point`: invalid type: string \"1\", expected usize"},
        {"set_midi_automation_point",
         R"({"track":"m-1","space":4294967296,"effect":"mix","param":"pan","value":1,"ramp":false})",
         "invalid args `space` for command `set_midi_automation_point`: invalid value: integer `4294967296`, expected u32"},
        {"set_midi_automation_point", R"({"track":"m-1","space":3.0,"effect":"mix","param":"pan","value":1,"ramp":false})",
         "invalid args `space` for command `set_midi_automation_point`: invalid type: floating point `3.0`, expected u32"},
        {"set_audio_automation_point", R"({"at":"1","value":"x"})",
         "invalid args `track` for command `set_audio_automation_point`: command set_audio_automation_point missing "
         "required key track"},
        {"set_audio_automation_point", R"({"track":"a-1","at":"1","value":"x"})",
         "invalid args `at` for command `set_audio_automation_point`: invalid type: string \"1\", expected f64"},
        {"set_audio_automation_point", R"({"track":"a-1","at":1,"param":"gain","value":1e39,"ramp":false})",
         "Automation values must be numbers."},
        {"set_automation_holds", R"({"holds":{}})",
         "invalid args `holds` for command `set_automation_holds`: invalid type: map, expected a sequence"},
        {"replace_automation_ranges", "{}",
         "invalid args `edits` for command `replace_automation_ranges`: command replace_automation_ranges missing "
         "required key edits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const Outcome out = rig.call(c.command, c.args);
        EXPECT_FALSE(out.ok);
        // An error travels as a JSON string. The plain text from the table goes through the writer
        // to get its quotes and escapes, so the quotes around "1" in a message are compared in
        // their escaped form.
        EXPECT_EQ(out.json, json::write_compact(json::Value(std::string(c.reply))));
    }
    // These are checked once after the whole table, so a single refused call that wrote to the
    // project, added a step or sent an event fails here. That includes 1e39, which reads well as
    // an f64 and is turned down by the command itself, hence its reply without "invalid args".
    EXPECT_EQ(rig.project(), before);
    EXPECT_EQ(rig.undo_steps(), 0u);
    EXPECT_EQ(rig.changed_events(), 0u);

    // from null is from absent.
    EXPECT_TRUE(rig.call("set_midi_automation_point",
                         R"({"track":"m-1","space":3,"effect":"mix","param":"pan","value":1,"ramp":false,"from":null})")
                    .ok);
}

// The arguments are all well formed, so the reply can come only from the missing song. Calls that
// would change nothing, such as an empty list of edits, are refused too and do not count as a
// success.
TEST(AutomationBindings, NoSongOpen) {
    MixerRig rig;
    for (const auto& [command, args] : std::vector<std::pair<const char*, const char*>>{
             {"remove_master_automation_point", R"({"at":0,"effect":"mix","param":"gain"})"},
             {"set_midi_automation_point", R"({"track":"m-1","space":3,"effect":"mix","param":"pan","value":1,"ramp":false})"},
             {"set_automation_holds", R"({"holds":[],"clear":true})"},
             {"replace_automation_ranges", R"({"edits":[]})"}}) {
        const Outcome out = rig.call(command, args);
        EXPECT_FALSE(out.ok) << command;
        EXPECT_EQ(out.json, R"("No song is open.")") << command;
    }
}

// A command that changed nothing still pushes the document; a refusal pushes nothing.
TEST(AutomationPointCommands, PushesAfterEverySuccess) {
    MixerRig rig;
    rig.open(small_song(), mixer_project());
    // Opening may push the document by itself, so the test counts from the number reached after it
    // and not from zero.
    const auto pushes = rig.docs().engine().pushes();
    ASSERT_TRUE(rig.call("remove_bus_automation_point", R"({"bus":"b-1","at":5,"effect":"mix","param":"gain"})").ok);
    // There is no point at 5 to remove, so the project stays the same, yet the successful call has
    // to raise the count by one.
    EXPECT_EQ(rig.docs().engine().pushes(), pushes + 1);
    ASSERT_FALSE(rig.call("remove_bus_automation_point", R"({"bus":"b-9","at":5,"effect":"mix","param":"gain"})").ok);
    // The unknown bus b-9 is refused, and the count stays where the call before left it.
    EXPECT_EQ(rig.docs().engine().pushes(), pushes + 1);
    // Two changing commands make two steps.
    ASSERT_TRUE(rig.call("set_bus_automation_point",
                         R"({"bus":"b-1","at":1,"effect":"mix","param":"gain","value":-3,"ramp":false})")
                    .ok);
    ASSERT_TRUE(rig.call("set_bus_automation_point",
                         R"({"bus":"b-1","at":2,"effect":"mix","param":"gain","value":-3,"ramp":false})")
                    .ok);
    // Four commands ran, but the removal that found nothing and the refused one left no step, so
    // only the two writes can be undone.
    EXPECT_EQ(rig.undo_steps(), 2u);
}

namespace {

// Reads one entry directly from the running engine's table, with the lock on the audio core held
// until the value is returned. The engine pointer is followed without a check, so `run_engine` has
// to be called first, as the test below does.
audio::HeldValue held(MixerRig& rig, audio::HoldTarget target) {
    auto core = rig.audio.core.lock();
    return audio::held_value(*core->engine->player_status->holds, target);
}

}  // namespace

// The command names its targets by id and the table is addressed by index. A HoldTarget has the
// kind, then the position of the track or bus, then a second number: 0 for gain and 1 for pan on
// an audio track, or the bus position for a send. The test follows lists that are dropped,
// refused, stored, released and stored in part.
TEST(AutomationHoldCommands, ResolvedIntoTheEnginesTable) {
    using audio::HoldKind;
    using audio::HoldState;
    MixerRig rig;
    project::Project p = mixer_project();
    // The audio track a-1 sits in a group with a gain of -3, so a hold on its gain is stored with
    // the group's share added and differs from the number sent.
    p.arrangement.groups = {test_group("g-1", {"a-1"})};
    p.arrangement.groups[0].gain_db = -3;
    // Adds b-3 to b-13 behind the two buses of the mixer project. Positions count from zero, so
    // b-2 is bus 1 and b-13 is bus 12.
    for (int bus = 3; bus <= 13; ++bus) p.arrangement.buses.push_back(test_bus("b-" + std::to_string(bus)));
    rig.open(small_song(), p);
    const auto undo = rig.undo_steps();

    // While the engine is starting, a well-formed list succeeds and stores nothing.
    EXPECT_EQ(rig.call("set_automation_holds", R"({"holds":[{"target":{"kind":"master"},"value":-6}]})").json, "null");
    // The engine's table can be read only from here on. The master entry being empty shows that
    // the list sent earlier was not kept back and applied at the start.
    rig.run_engine();
    EXPECT_EQ(held(rig, {HoldKind::Master, 0, 0}).state, HoldState::None);

    // Each list breaks one rule. Messages count tracks from one, so index 5 is "No track 6.". An
    // entry without a value is a release, and its ids must still exist. The last list begins with
    // a valid master hold, which proves that the whole list is resolved before any of it is
    // stored.
    const struct {
        const char* holds;
        const char* reply;
    } refusals[] = {
        {R"([{"target":["track",5,"volume"],"value":1}])", "No track 6."},
        {R"([{"target":["track",0,"mute"],"value":1}])", R"("mute" can't be held (only volume and pan).)"},
        {R"([{"target":["audio","a-1","volume"],"value":1}])", R"("volume" can't be held (only gain and pan).)"},
        {R"([{"target":["bus","b-1","gain"],"value":1e39}])", "A held value must be a number."},
        {R"([{"target":["send","t-1","b-99"]}])", "No bus b-99."},
        {R"([{"target":["send","x","b-1"]}])", "No track x."},
        {R"([{"target":{"kind":"master"},"value":1}, {"target":["midi","m-9","pan"]}])", "No MIDI track m-9."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.holds);
        const Outcome out = rig.call("set_automation_holds", std::string(R"({"holds":)") + r.holds + "}");
        EXPECT_EQ(out.json, json::write_compact(json::Value(std::string(r.reply))));
        // Reading the master entry after every refusal catches a list whose good part was stored
        // before the bad entry was found.
        EXPECT_EQ(held(rig, {HoldKind::Master, 0, 0}).state, HoldState::None) << "nothing reaches the engine";
    }

    // Two entries would look wrong but are taken. With "off" set the value is not used, so 1e39
    // passes here although it was refused above, and the master has a single lane, so its "param"
    // is ignored.
    const Outcome stored = rig.call("set_automation_holds", R"({"holds":[
        {"target":["audio","a-1","gain"],"value":-6},
        {"target":["audio","a-1","pan"],"value":0.5},
        {"target":["midi","m-1","pan"],"value":64},
        {"target":{"kind":"bus","bus":"b-2","param":"gain"},"off":true,"value":1e39},
        {"target":["send","m-1","b-2"],"value":-12},
        {"target":{"kind":"master","param":"x"},"value":-1}]})");
    EXPECT_EQ(stored.json, "null");
    // The hold of -6 plus the group's -3 gives -9.
    EXPECT_EQ(held(rig, {HoldKind::AudioTrack, 0, 0}).value, -9.0f) << "the group's gain is added";
    EXPECT_EQ(held(rig, {HoldKind::AudioTrack, 0, 1}).value, 0.5f);
    EXPECT_EQ(held(rig, {HoldKind::TabTrack, 3, 1}).value, 64.0f) << "MIDI tracks follow the three tab tracks";
    // Off is a state of its own, different from None: the lane is held, but without a value that
    // replaces it.
    EXPECT_EQ(held(rig, {HoldKind::Bus, 1, 0}).state, HoldState::Off);
    // The source m-1 is counted after the three tab tracks, which makes it 3, and the second
    // number is the position of b-2, which is 1.
    EXPECT_EQ(held(rig, {HoldKind::TrackSend, 3, 1}).value, -12.0f);
    EXPECT_EQ(held(rig, {HoldKind::Master, 0, 0}).value, -1.0f);

    // A release, then a 65th send hold refused while the others are stored.
    EXPECT_EQ(rig.call("set_automation_holds", R"({"holds":[{"target":{"kind":"master"}}]})").json, "null");
    // An entry with neither a value nor "off" releases its target, so the state returns from the
    // -1 stored above to None.
    EXPECT_EQ(held(rig, {HoldKind::Master, 0, 0}).state, HoldState::None);
    // 13 buses and five sources make 65 distinct sends: the 65th is refused, the others stored.
    std::string sends = R"({"clear":true,"holds":[)";
    const char* sources[] = {"t-1", "t-2", "t-3", "m-1", "a-1"};
    // The buses form the outer loop, so the list holds the five sources for b-1, then the five for
    // b-2 and so on. The last entry, number 13 x 5 = 65, is a-1 to b-13. A comma goes before every
    // entry except the first.
    for (int bus = 1; bus <= 13; ++bus)
        for (const char* source : sources)
            sends += std::string(bus > 1 || source != sources[0] ? "," : "") + R"({"target":["send",")" + source +
                     R"(","b-)" + std::to_string(bus) + R"("],"value":-1})";
    sends += "]}";
    // This error differs from the refusals above: the reply is a failure, yet the entries that fit
    // have been stored. A caller must not take it to mean that nothing happened.
    EXPECT_EQ(rig.call("set_automation_holds", sends).json, R"("Too many automation lanes are being written at once.")");
    EXPECT_EQ(held(rig, {HoldKind::TrackSend, 0, 0}).value, -1.0f);
    EXPECT_EQ(held(rig, {HoldKind::AudioSend, 0, 11}).value, -1.0f) << "the 64th";
    EXPECT_EQ(held(rig, {HoldKind::AudioSend, 0, 12}).state, HoldState::None) << "the 65th";
    EXPECT_EQ(held(rig, {HoldKind::AudioTrack, 0, 0}).state, HoldState::None) << "clear released the others";
    // Holds are live state of the engine and no edits of the document, so none of the calls above
    // may leave an undo step or announce a changed document.
    EXPECT_EQ(rig.undo_steps(), undo);
    EXPECT_EQ(rig.changed_events(), 0u);
}

// The lanes go the whole way from the commands through the saved archive to a separate JSON
// reader. That checks the names and values as they stand in the file, which reading them back with
// the program's own code would not prove.
TEST(AutomationSaved, JqReadsTheLanesTheCommandsWrote) {
    const auto jq = base::testing::find_program("jq");
    const auto unzip = base::testing::find_program("unzip");
    if (!jq || !unzip) GTEST_SKIP() << "jq or unzip is not installed";
    MixerRig rig;
    project::Project p = mixer_project();
    // The send has to exist beforehand, because writing a point to a send does not create one.
    p.tracks[0].routing.sends = {test_send("b-2")};
    rig.open(small_song(), p);
    // Each entry is a command name, one space and its JSON arguments. The bus gets its point at 2
    // before the one at 1, so the saved order shows whether points are kept by time or by arrival.
    for (const char* call : {
             R"(set_bus_automation_point {"bus":"b-1","at":2,"effect":"mix","param":"gain","value":-90,"ramp":false})",
             R"(set_bus_automation_point {"bus":"b-1","at":1,"effect":"mix","param":"pan","value":0.5,"ramp":true})",
             R"(set_send_automation_point {"track":"t-1","bus":"b-2","at":0.5,"value":20,"ramp":true})",
             R"(set_automation_point {"track":0,"space":8,"effect":"mix","param":"volume","value":200,"ramp":false})",
             R"(replace_automation_ranges {"edits":[{"lane":["master","mix","gain"],"from":0,"to":1,"points":[[0.25,-3,true]]}]})",
         }) {
        const std::string_view text(call);
        // Only the first space separates the two parts; later spaces would belong to the JSON.
        const auto space = text.find(' ');
        const Outcome out = rig.call(text.substr(0, space), text.substr(space + 1));
        ASSERT_TRUE(out.ok) << call << ": " << out.json;
    }
    const std::filesystem::path target = rig.temp.path / "song.tnv";
    ASSERT_TRUE(rig.call("save", R"({"path":")" + target.string() + "\"}").ok);
    // With -p, unzip prints the one named member to its standard output and writes no file, so the
    // text is stored by hand below for jq.
    const auto text = base::testing::program_output(*unzip, {"-p", target, "project.json"});
    ASSERT_TRUE(text);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // jq opens the file.
    std::ofstream(rig.temp.path / "project.json") << *text;
    const auto read = base::testing::program_output(
        *jq, {"-c",
              "[(.arrangement.buses[0].automation | map([.at, .param, .value, .ramp])), "
              "(.tracks[0].routing.sends[0].automation | map([.at, .param, .value])), "
              "(.tracks[0].automation | map([.space, .param, .value])), "
              "(.arrangement.master.automation | map([.at, .value]))]",
              rig.temp.path / "project.json"});
    ASSERT_TRUE(read);
    // The four lists are the bus, the send, the tab track and the master. The bus points come back
    // ordered by time, and the limits show in the file: -90 became -60, 20 became 12 and 200
    // became 127. The line break at the end is jq's own.
    EXPECT_EQ(*read, R"([[[1,"pan",0.5,true],[2,"gain",-60,false]],[[0.5,"level",12]],[[8,"volume",127]],[[0.25,-3]]])"
                     "\n");
}

}  // namespace automation_commands_test
