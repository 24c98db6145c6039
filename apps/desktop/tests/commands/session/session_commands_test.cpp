// The clip-launcher session commands through the dispatcher on a real Audio state (scripted
// engine, recording emitter): tables of cases that check the reply, the session, the history
// and the event (one undo step and one `document-changed` for a change, none for a no-op or a
// refusal); the copy's reply; the session view as text; and the command layer of all nineteen
// commands (decode order, refusal frames, reply shapes) with bodies that record their values.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "commands/session/session_layer.hpp"
#include "commands/session/session_view.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "programs.hpp"

namespace session_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

constexpr const char* kFit =
    "That clip can't go on that track (audio clips need one of its takes, MIDI clips a MIDI track, tab clips a tab "
    "track).";
constexpr const char* kSectionFixed =
    "A section's name, colour and length come from the tab (Duplicate makes a clip you can change).";

project::SlotClip slot(std::string id, std::uint32_t row, double length = 8, project::SlotContent content = project::MidiContent{}) {
    project::SlotClip c;
    c.id = std::move(id);
    c.row = row;
    c.name = "Clip";
    c.length = length;
    c.content = std::move(content);
    return c;
}

project::SlotClip with_note(project::SlotClip c, double at) {
    std::get<project::MidiContent>(c.content).notes.push_back(project::MidiNote{at, 1, 60, 100});
    return c;
}

// mixer_project with the song's sections Intro (0–16), Verse (16–48) and Chorus (48–76), a take
// on a-1, a second audio track a-2 without takes, and m-1's clips sc-1 at row 2 (a note at 6),
// sc-3 at 3 and sc-7 at 4.
void grid(project::Project& p) {
    p.arrangement.sections = {{"Intro", 0, {}, {}}, {"Verse", 16, {}, {}}, {"Chorus", 48, {}, {}}};
    project::Take take;
    take.id = "take-1";
    p.arrangement.audio_tracks[0].takes = {take};
    p.arrangement.audio_tracks.push_back(test_audio_track("a-2", "Other"));
    p.arrangement.session.tracks = {project::TrackSlots{
        "m-1", {with_note(slot("sc-1", 2), 6), slot("sc-3", 3), slot("sc-7", 4)}, {}}};
}

const project::Session& session(const project::Project& p) { return p.arrangement.session; }

const project::TrackSlots* entry(const project::Project& p, std::string_view track) {
    for (const project::TrackSlots& t : session(p).tracks)
        if (t.track == track) return &t;
    return nullptr;
}

const project::SlotClip* clip_at(const project::Project& p, std::string_view track, std::uint32_t row) {
    return project::session_slot(session(p), track, row);
}

std::string invalid(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing(std::string_view key, std::string_view command) {
    return invalid(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

}  // namespace

TEST(SlotClipCommands, Add) {
    run_mixer_cases({
        {"the first clip of a session is sc-1, looping, trigger, no quantise", {}, "add_slot_clip",
         R"({"track":"m-1","row":0,"clip":{"length":4,"content":{"type":"midi"}}})", Did::Changed, "",
         [](const project::Project& p) {
             const project::SlotClip* c = clip_at(p, "m-1", 0);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->id, "sc-1");
             EXPECT_TRUE(c->looping);
             EXPECT_EQ(c->launch_mode, project::LaunchMode::Trigger);
             EXPECT_FALSE(c->quantise);
         }},
        {"sc-3 and sc-7 give sc-8, in row order", grid, "add_slot_clip",
         R"({"track":"m-1","row":0,"clip":["A",null,4,false,"gate","1/4",[],["midi",[],[]]]})", Did::Changed, "",
         [](const project::Project& p) {
             ASSERT_EQ(entry(p, "m-1")->clips.size(), 4u);
             const project::SlotClip& c = entry(p, "m-1")->clips[0];
             EXPECT_EQ(c.id, "sc-8");
             EXPECT_EQ(c.name, "A");
             EXPECT_FALSE(c.looping);
             EXPECT_EQ(c.quantise, project::Quantise::Quarter);
         }},
        {"an occupied slot names the scene from 1", grid, "add_slot_clip",
         R"({"track":"m-1","row":2,"clip":{"length":4,"content":{"type":"midi"}}})", Did::Refused,
         "Scene 3 already has a clip on that track.", {}},
        {"the fit comes before the clip's checks", grid, "add_slot_clip",
         R"({"track":"a-2","row":0,"clip":{"length":0,"content":{"type":"audio","take":"take-1","offset":0}}})", Did::Refused, kFit,
         {}},
        {"an unknown track", grid, "add_slot_clip", R"({"track":"m-9","row":0,"clip":{"length":4,"content":["midi"]}})",
         Did::Refused, kFit, {}},
        {"a zero length", grid, "add_slot_clip",
         R"({"track":"a-1","row":0,"clip":{"length":0,"content":{"type":"audio","take":"take-1","offset":0}}})", Did::Refused,
         "A clip's length must be more than nothing.", {}},
        {"a count-in of 3", grid, "add_slot_clip",
         R"({"track":"m-1","row":0,"clip":{"length":4,"practice":{"countIn":3},"content":{"type":"midi"}}})",
         Did::Refused, "A clip's count-in is off, 1 bar or 2 bars.", {}},
        {"a negative take offset", grid, "add_slot_clip",
         R"({"track":"a-1","row":0,"clip":{"length":4,"content":{"type":"audio","take":"take-1","offset":-1}}})",
         Did::Refused, "A clip can't start before its take.", {}},
        {"a tab clip of no space", grid, "add_slot_clip",
         R"({"track":"t-1","row":5,"clip":{"length":4,"content":{"type":"tab","start":8,"end":8}}})", Did::Refused,
         "A tab clip needs at least one space.", {}},
        {"a tab clip past the song's end goes on a section row", grid, "add_slot_clip",
         R"({"track":"t-1","row":1,"clip":{"length":4,"content":{"type":"tab","start":500,"end":600}}})", Did::Changed,
         "", [](const project::Project& p) { EXPECT_NE(clip_at(p, "t-1", 1), nullptr); }},
        {"the row cap", grid, "add_slot_clip", R"({"track":"m-1","row":10000,"clip":{"length":4,"content":["midi"]}})",
         Did::Refused, "A session has at most 10000 scenes.", {}},
        {"the last row under the cap", grid, "add_slot_clip",
         R"({"track":"m-1","row":9999,"clip":{"length":4,"content":["midi"]}})", Did::Changed, "", {}},
        {"entries of vanished tracks are dropped, and undo brings them back",
         [](project::Project& p) {
             grid(p);
             p.arrangement.session.tracks.insert(p.arrangement.session.tracks.begin(),
                                                 project::TrackSlots{"m-9", {slot("sc-2", 0)}, {}});
         },
         "add_slot_clip", R"({"track":"a-1","row":0,"clip":{"length":4,"content":{"type":"audio","take":"take-1","offset":0}}})",
         Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(entry(p, "m-9"), nullptr);
             ASSERT_EQ(session(p).tracks.size(), 2u);
             EXPECT_EQ(session(p).tracks[1].track, "a-1");
             EXPECT_EQ(session(p).tracks[1].clips[0].id, "sc-8");
         }},
        {"a missing clip is refused before the body", grid, "add_slot_clip", R"({"track":"m-1","row":0})", Did::Refused,
         missing("clip", "add_slot_clip"), {}},
        {"a clip without length or content names length", grid, "add_slot_clip",
         R"({"track":"m-1","row":0,"clip":{}})", Did::Refused,
         invalid("clip", "add_slot_clip", "missing field `length`"), {}},
    });
}

TEST(SlotClipCommands, MoveAndDelete) {
    run_mixer_cases({
        {"onto itself changes nothing", grid, "move_slot_clip", R"({"track":"m-1","row":2,"toTrack":"m-1","toRow":2})",
         Did::Unchanged, "", {}},
        {"onto an occupied slot", grid, "move_slot_clip", R"({"track":"m-1","row":2,"toTrack":"m-1","toRow":3})",
         Did::Refused, "That slot already has a clip.", {}},
        {"a section row cannot move", grid, "move_slot_clip", R"({"track":"t-1","row":0,"toTrack":"t-1","toRow":5})",
         Did::Refused, "That slot is empty (a tab track's sections can't be moved).", {}},
        {"a MIDI clip onto an audio track", grid, "move_slot_clip",
         R"({"track":"m-1","row":2,"toTrack":"a-1","toRow":0})", Did::Refused, kFit, {}},
        {"to an empty row keeps id and fields", grid, "move_slot_clip",
         R"({"track":"m-1","row":2,"toTrack":"m-1","toRow":0})", Did::Changed, "",
         [](const project::Project& p) {
             const project::SlotClip* c = clip_at(p, "m-1", 0);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->id, "sc-1");
             EXPECT_EQ(std::get<project::MidiContent>(c->content).notes.size(), 1u);
             EXPECT_EQ(entry(p, "m-1")->clips[0].id, "sc-1") << "row order kept";
         }},
        {"the only clip of an audio track moves and its entry goes",
         [](project::Project& p) {
             grid(p);
             project::Take take;
             take.id = "take-1";
             p.arrangement.audio_tracks[1].takes = {take};
             p.arrangement.session.tracks.push_back(
                 project::TrackSlots{"a-1", {slot("sc-9", 0, 4, project::AudioContent{"take-1", 0, 0, {}})}, {}});
         },
         "move_slot_clip", R"({"track":"a-1","row":0,"toTrack":"a-2","toRow":1})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(entry(p, "a-1"), nullptr);
             ASSERT_EQ(session(p).tracks.size(), 2u);
             EXPECT_EQ(session(p).tracks[1].track, "a-2");
             EXPECT_EQ(session(p).tracks[1].clips[0].row, 1u);
         }},
        {"move past the row cap", grid, "move_slot_clip", R"({"track":"m-1","row":2,"toTrack":"m-1","toRow":10000})",
         Did::Refused, "A session has at most 10000 scenes.", {}},
        {"delete", grid, "delete_slot_clip", R"({"track":"m-1","row":3})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(clip_at(p, "m-1", 3), nullptr);
             EXPECT_EQ(entry(p, "m-1")->clips.size(), 2u);
         }},
        {"delete on a section row", grid, "delete_slot_clip", R"({"track":"t-1","row":0})", Did::Refused,
         "That slot is empty.", {}},
        {"delete on an unknown track", grid, "delete_slot_clip", R"({"track":"x","row":2})", Did::Refused,
         "That slot is empty.", {}},
        {"row 2.0 is refused", grid, "delete_slot_clip", R"({"track":"m-1","row":2.0})", Did::Refused,
         invalid("row", "delete_slot_clip", "invalid type: floating point `2.0`, expected u32"), {}},
        {"row \"2\" is refused", grid, "delete_slot_clip", R"({"track":"m-1","row":"2"})", Did::Refused,
         invalid("row", "delete_slot_clip", "invalid type: string \"2\", expected u32"), {}},
        {"row -1 is refused", grid, "delete_slot_clip", R"({"track":"m-1","row":-1})", Did::Refused,
         invalid("row", "delete_slot_clip", "invalid value: integer `-1`, expected u32"), {}},
        {"row 4294967295 passes the layer", grid, "delete_slot_clip", R"({"track":"m-1","row":4294967295})",
         Did::Refused, "That slot is empty.", {}},
    });
}

TEST(SlotClipCommands, Update) {
    const auto gated = [](project::Project& p) {
        grid(p);
        p.arrangement.session.tracks.push_back(
            project::TrackSlots{"t-2", {}, {project::SectionSlot{16, project::LaunchMode::Gate, {}, {}, {}}}});
    };
    const auto rigged = [](project::Project& p) {
        grid(p);
        p.arrangement.session.tracks.push_back(project::TrackSlots{
            "t-2", {}, {project::SectionSlot{16, project::LaunchMode::Trigger, {}, {}, {{"a-1", "Clean", {}}, {"a-2", "Lead", {}}}}}});
    };
    run_mixer_cases({
        {"an empty patch", grid, "update_slot_clip", R"({"track":"m-1","row":2,"patch":{}})", Did::Unchanged, "", {}},
        {"a name of null changes nothing", grid, "update_slot_clip", R"({"track":"m-1","row":2,"patch":{"name":null}})",
         Did::Unchanged, "", {}},
        {"only a rig changes nothing on a clip", grid, "update_slot_clip",
         R"({"track":"m-1","row":2,"patch":{"rig":{"track":"a-1","name":"Clean"}}})", Did::Unchanged, "", {}},
        {"a null colour clears it and touches nothing else",
         [](project::Project& p) {
             grid(p);
             p.arrangement.session.tracks[0].clips[0].color = "#abc";
             p.arrangement.session.tracks[0].clips[0].quantise = project::Quantise::Half;
         },
         "update_slot_clip", R"({"track":"m-1","row":2,"patch":{"color":null}})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_FALSE(clip_at(p, "m-1", 2)->color);
             EXPECT_EQ(clip_at(p, "m-1", 2)->quantise, project::Quantise::Half);
         }},
        {"a null quantise follows the session",
         [](project::Project& p) {
             grid(p);
             p.arrangement.session.tracks[0].clips[0].quantise = project::Quantise::Half;
         },
         "update_slot_clip", R"({"track":"m-1","row":2,"patch":{"quantise":null,"looping":false}})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_FALSE(clip_at(p, "m-1", 2)->quantise);
             EXPECT_FALSE(clip_at(p, "m-1", 2)->looping);
         }},
        {"shortening below the last note", grid, "update_slot_clip", R"({"track":"m-1","row":2,"patch":{"length":6}})",
         Did::Refused, "A note lies outside the clip or out of range.", {}},
        {"content that does not fit", grid, "update_slot_clip",
         R"({"track":"m-1","row":2,"patch":{"content":{"type":"tab","start":0,"end":4}}})", Did::Refused, kFit, {}},
        {"an unknown track", grid, "update_slot_clip", R"({"track":"q","row":2,"patch":{"name":"x"}})", Did::Refused,
         "That slot is empty.", {}},
        {"an unknown track with content names the fit", grid, "update_slot_clip",
         R"({"track":"q","row":2,"patch":{"content":["midi"]}})", Did::Refused, kFit, {}},
        {"a section row takes a launch mode", grid, "update_slot_clip",
         R"({"track":"t-2","row":1,"patch":{"launchMode":"gate"}})", Did::Changed, "",
         [](const project::Project& p) {
             ASSERT_NE(entry(p, "t-2"), nullptr);
             ASSERT_EQ(entry(p, "t-2")->sections.size(), 1u);
             EXPECT_EQ(entry(p, "t-2")->sections[0].start, 16u);
             EXPECT_EQ(entry(p, "t-2")->sections[0].launch_mode, project::LaunchMode::Gate);
         }},
        {"back to the defaults stores nothing and drops the entry", gated, "update_slot_clip",
         R"({"track":"t-2","row":1,"patch":{"launchMode":"trigger","quantise":null}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(entry(p, "t-2"), nullptr); }},
        {"a factory rig in other letter case is stored under the catalogue's name", grid, "update_slot_clip",
         R"({"track":"t-2","row":0,"patch":{"rig":{"track":"a-1","name":"  cRUNCH "}}})", Did::Changed, "",
         [](const project::Project& p) {
             ASSERT_NE(entry(p, "t-2"), nullptr);
             const project::SectionSlot& s = entry(p, "t-2")->sections.at(0);
             ASSERT_EQ(s.rigs.size(), 1u);
             EXPECT_EQ(s.rigs[0].track, "a-1");
             EXPECT_EQ(s.rigs[0].name, "Crunch");
             EXPECT_FALSE(s.rigs[0].effects.empty());
         }},
        {"a new rig replaces the track's own at the end", rigged, "update_slot_clip",
         R"({"track":"t-2","row":1,"patch":{"rig":{"track":"a-1","name":"Lead"}}})", Did::Changed, "",
         [](const project::Project& p) {
             const project::SectionSlot& s = entry(p, "t-2")->sections.at(0);
             ASSERT_EQ(s.rigs.size(), 2u);
             EXPECT_EQ(s.rigs[0].track, "a-2");
             EXPECT_EQ(s.rigs[1].track, "a-1");
             EXPECT_EQ(s.rigs[1].name, "Lead");
         }},
        {"a null rig name removes the track's rig", rigged, "update_slot_clip",
         R"({"track":"t-2","row":1,"patch":{"rig":{"track":"a-2","name":null}}})", Did::Changed, "",
         [](const project::Project& p) {
             const project::SectionSlot& s = entry(p, "t-2")->sections.at(0);
             ASSERT_EQ(s.rigs.size(), 1u);
             EXPECT_EQ(s.rigs[0].track, "a-1");
         }},
        {"a rig for a track that is no audio track", grid, "update_slot_clip",
         R"({"track":"t-2","row":0,"patch":{"rig":{"track":"m-1","name":"Clean"}}})", Did::Refused,
         "No audio track m-1.", {}},
        {"a rig nobody makes", grid, "update_slot_clip",
         R"({"track":"t-2","row":0,"patch":{"rig":{"track":"a-1","name":"Fuzz box"}}})", Did::Refused,
         "There is no rig called Fuzz box.", {}},
        {"a rig without a track is refused by the reader", grid, "update_slot_clip",
         R"({"track":"t-2","row":0,"patch":{"rig":{"name":"Clean"}}})", Did::Refused,
         invalid("patch", "update_slot_clip", "missing field `track`"), {}},
        {"a name on a section row", grid, "update_slot_clip", R"({"track":"t-1","row":0,"patch":{"name":"x"}})",
         Did::Refused, kSectionFixed, {}},
        {"a null colour on a section row", grid, "update_slot_clip", R"({"track":"t-1","row":0,"patch":{"color":null}})",
         Did::Refused, kSectionFixed, {}},
        {"a row past the sections", grid, "update_slot_clip", R"({"track":"t-1","row":3,"patch":{"launchMode":"gate"}})",
         Did::Refused, "That row isn't one of the song's sections.", {}},
        {"a name on a row past the sections", grid, "update_slot_clip", R"({"track":"t-1","row":3,"patch":{"name":"x"}})",
         Did::Refused, kSectionFixed, {}},
        {"a section's practice is checked", grid, "update_slot_clip",
         R"({"track":"t-1","row":0,"patch":{"practice":{"loopCount":9}}})", Did::Refused,
         "A clip's loop count is 1 to 8 (or none: it loops until stopped).", {}},
        {"a section's speed is checked", grid, "update_slot_clip",
         R"({"track":"t-1","row":0,"patch":{"practice":{"speed":150.5}}})", Did::Refused, "A clip's speed is 50% to 150%.",
         {}},
        {"a short patch array", grid, "update_slot_clip",
         R"({"track":"m-1","row":2,"patch":["n",null,4,true,"gate"]})", Did::Refused,
         invalid("patch", "update_slot_clip", "invalid length 6, expected struct SlotClipPatch with 9 elements"), {}},
    });
}

TEST(SlotClipCommands, DuplicateTakesTheFirstFreeRowBelow) {
    run_mixer_cases({
        {"a free slot", grid, "duplicate_slot_clip", R"({"track":"m-1","row":0})", Did::Refused, "That slot is empty.",
         {}},
        {"a MIDI clip at 2 with clips at 3 and 4 goes to 5", grid, "duplicate_slot_clip", R"({"track":"m-1","row":2})",
         Did::Changed, "",
         [](const project::Project& p) {
             const project::SlotClip* c = clip_at(p, "m-1", 5);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->id, "sc-8");
             EXPECT_EQ(c->content, clip_at(p, "m-1", 2)->content);
         }},
        {"a section row becomes a tab clip below the sections",
         [](project::Project& p) {
             grid(p);
             p.arrangement.session.tracks.push_back(project::TrackSlots{
                 "t-1", {}, {project::SectionSlot{16, project::LaunchMode::Toggle, project::Quantise::Half,
                                                  project::SlotPractice{2, project::AfterLoops::Next, {}, 1},
                                                  {{"a-1", "Clean", {}}}}}});
             p.arrangement.session.scenes = {project::SceneSettings{1, "Big verse", {}, {}, {}}};
         },
         "duplicate_slot_clip", R"({"track":"t-1","row":1})", Did::Changed, "",
         [](const project::Project& p) {
             const project::SlotClip* c = clip_at(p, "t-1", 3);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->name, "Big verse") << "the scene's name labels the row";
             EXPECT_EQ(c->length, 32.0);
             EXPECT_EQ(c->content, (project::SlotContent{project::TabContent{16, 48}}));
             EXPECT_TRUE(c->looping);
             EXPECT_FALSE(c->color);
             EXPECT_EQ(c->launch_mode, project::LaunchMode::Toggle);
             EXPECT_EQ(c->quantise, project::Quantise::Half);
             EXPECT_EQ(c->practice, (project::SlotPractice{2, project::AfterLoops::Next, {}, 1}));
         }},
        {"a clip that fails its checks is not copied",
         [](project::Project& p) {
             grid(p);
             p.arrangement.session.tracks[0].clips[0].length = 0;
         },
         "duplicate_slot_clip", R"({"track":"m-1","row":2})", Did::Refused, "A clip's length must be more than nothing.",
         {}},
        {"the last row has no row below it",
         [](project::Project& p) {
             grid(p);
             p.arrangement.session.tracks[0].clips[2].row = 9999;
         },
         "duplicate_slot_clip", R"({"track":"m-1","row":9999})", Did::Refused, "A session has at most 10000 scenes.",
         {}},
    });

    MixerRig rig;
    project::Project p = mixer_project();
    grid(p);
    rig.open(small_song(), p);
    const Outcome out = rig.call("duplicate_slot_clip", R"({"track":"m-1","row":2})");
    ASSERT_TRUE(out.ok) << out.json;
    const std::string view = rig.call("current_document").json;
    EXPECT_EQ(out.json, "{\"update\":" + view + ",\"row\":5}");
}

TEST(SceneCommands, SetSceneAndLaunchQuantise) {
    const auto tempo90 = [](project::Project& p) {
        grid(p);
        p.arrangement.session.scenes = {project::SceneSettings{3, {}, {}, 90.0, {}}};
    };
    std::vector<MixerCase> cases = {
        {"a name only replaces the row's tempo", tempo90, "set_scene", R"({"scene":{"row":3,"name":"Out"}})", Did::Changed,
         "",
         [](const project::Project& p) {
             ASSERT_EQ(session(p).scenes.size(), 1u);
             EXPECT_EQ(session(p).scenes[0], (project::SceneSettings{3, "Out", {}, {}, {}}));
         }},
        {"a row alone removes its settings", tempo90, "set_scene", R"({"scene":[3]})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_TRUE(session(p).scenes.empty()); }},
        {"a row alone where there is nothing", grid, "set_scene", R"({"scene":{"row":9}})", Did::Unchanged, "", {}},
        {"the same settings again", tempo90, "set_scene", R"({"scene":{"row":3,"tempo":90}})", Did::Unchanged, "", {}},
        {"the tempo message comes first", grid, "set_scene", R"({"scene":{"row":0,"tempo":10,"timeSignature":[0,4]}})",
         Did::Refused, "A scene's tempo is 20 to 999 BPM.", {}},
        {"the row cap", grid, "set_scene", R"({"scene":{"row":10000,"name":"x"}})", Did::Refused,
         "A session has at most 10000 scenes.", {}},
        {"a missing row", grid, "set_scene", R"({"scene":{"name":"x"}})", Did::Refused,
         invalid("scene", "set_scene", "missing field `row`"), {}},
        {"a time signature of one number", grid, "set_scene", R"({"scene":{"row":0,"timeSignature":[3]}})", Did::Refused,
         invalid("scene", "set_scene", "invalid length 1, expected a tuple of size 2"), {}},
        {"the session's own quantise", grid, "set_launch_quantise", R"({"quantise":"1 bar"})", Did::Unchanged, "", {}},
        {"a new quantise", grid, "set_launch_quantise", R"({"quantise":{"2 bars":null}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(session(p).launch_quantise, project::Quantise::TwoBars); }},
        {"a quantise in other letter case", grid, "set_launch_quantise", R"({"quantise":"1 Bar"})", Did::Refused,
         invalid("quantise", "set_launch_quantise",
                 "unknown variant `1 Bar`, expected one of `none`, `1/16`, `1/8`, `1/4`, `1/2`, `1 bar`, `2 bars`, "
                 "`4 bars`, `8 bars`"),
         {}},
        {"a quantise number", grid, "set_launch_quantise", R"({"quantise":4})", Did::Refused,
         invalid("quantise", "set_launch_quantise", "invalid type: integer `4`, expected string or map"), {}},
    };
    struct Tempo {
        const char* text;
        bool ok;
    };
    for (const Tempo t : {Tempo{"20", true}, Tempo{"999", true}, Tempo{"19.99", false}, Tempo{"999.5", false}})
        cases.push_back({t.text, grid, "set_scene", std::string(R"({"scene":{"row":1,"tempo":)") + t.text + "}}",
                         t.ok ? Did::Changed : Did::Refused, "A scene's tempo is 20 to 999 BPM.", {}});
    for (const char* meter : {"[1,1]", "[32,16]", "[7,8]"})
        cases.push_back({meter, grid, "set_scene", std::string(R"({"scene":{"row":1,"timeSignature":)") + meter + "}}",
                         Did::Changed, "", {}});
    for (const char* meter : {"[0,4]", "[33,4]", "[4,0]", "[4,3]", "[4,32]", "[4,64]"})
        cases.push_back({meter, grid, "set_scene", std::string(R"({"scene":{"row":1,"timeSignature":)") + meter + "}}",
                         Did::Refused, "A scene's time signature is 1 to 32 beats of 1, 2, 4, 8 or 16.", {}});
    run_mixer_cases(cases);
}

TEST(SessionView, TheWholeGridAsText) {
    MixerRig rig;
    project::Project p = mixer_project();
    p.tracks[0].name = "Lead";
    p.tracks[0].color = "#f00";
    p.tracks[1].name = " \t";
    p.arrangement.sections = {{"Intro", 0, {}, {{"a-1", "Clean", {}}, {"a-1", "Crunch", {}}}},
                              {"Verse", 16, {}, {}},
                              {"Second verse", 16, {}, {{"a-1", "Lead", {}}}},
                              {"Chorus", 48, "#0f0", {}},
                              {"Past the end", 80, {}, {}}};
    p.arrangement.session.scenes = {project::SceneSettings{1, "Big verse", {}, 120.0, project::SceneMeter{3, 4}},
                                    project::SceneSettings{4, {}, "blue", std::numeric_limits<double>::infinity(), {}}};
    project::SlotClip riff = slot("sc-1", 4, 8);
    riff.name = "Riff";
    riff.looping = false;
    riff.launch_mode = project::LaunchMode::Gate;
    riff.quantise = project::Quantise::Eighth;
    project::SlotClip tab = slot("sc-2", 1, 16, project::TabContent{16, 32});
    tab.name = "Tab";
    p.arrangement.session.tracks = {
        project::TrackSlots{"m-1", {riff}, {}},
        project::TrackSlots{"t-1", {tab}, {}},
        project::TrackSlots{"t-2", {}, {project::SectionSlot{48, project::LaunchMode::Gate, {},
                                                             project::SlotPractice{2, project::AfterLoops::Stop, 100.0, 0},
                                                             {{"a-1", "Lead", {}}}}}}};
    rig.open(small_song(), p);

    const std::string practice = R"("practice":{"loopCount":null,"afterLoops":"stop","speed":null,"countIn":0})";
    const auto section = [&](const char* name, const char* color, const char* length) {
        return std::string(R"({"id":null,"kind":"section","name":")") + name + R"(","color":)" + color + R"(,"length":)" +
               length + R"(,"looping":true,"launchMode":"trigger","quantise":null,)" + practice + "}";
    };
    const std::string chorus = section("Chorus", "\"#0f0\"", "28.0");
    const std::string expected =
        std::string(R"({"launchQuantise":"1 bar","scenes":[)") +
        R"({"row":0,"name":"Intro","color":null,"section":[0,16],"tempo":null,"timeSignature":null,"rigs":["Clean","Crunch"]},)"
        R"({"row":1,"name":"Big verse","color":null,"section":[16,48],"tempo":120.0,"timeSignature":[3,4]},)"
        R"({"row":2,"name":"Chorus","color":"#0f0","section":[48,76],"tempo":null,"timeSignature":null},)"
        R"({"row":3,"name":"Scene 4","color":null,"section":null,"tempo":null,"timeSignature":null},)"
        R"({"row":4,"name":"Scene 5","color":"blue","section":null,"tempo":null,"timeSignature":null}],"tracks":[)"
        R"({"id":"t-1","kind":"tab","name":"Lead","color":"#f00","slots":[)" +
        section("Intro", "null", "16.0") + R"(,{"id":"sc-2","kind":"tab","name":"Tab","color":null,"length":16.0,)"
        R"("looping":true,"launchMode":"trigger","quantise":null,)" + practice + "}," + chorus + ",null,null]}," +
        R"({"id":"t-2","kind":"tab","name":"Track 2","color":null,"slots":[)" + section("Intro", "null", "16.0") + "," +
        section("Big verse", "null", "32.0") +
        R"(,{"id":null,"kind":"section","name":"Chorus","color":"#0f0","length":28.0,"looping":true,"launchMode":"gate",)"
        R"("quantise":null,"practice":{"loopCount":2,"afterLoops":"stop","speed":100.0,"countIn":0},)"
        R"("rigs":[{"track":"a-1","name":"Lead"}]},null,null]},)" +
        R"({"id":"t-3","kind":"tab","name":"Track 3","color":null,"slots":[)" + section("Intro", "null", "16.0") + "," +
        section("Big verse", "null", "32.0") + "," + chorus + ",null,null]}," +
        R"({"id":"a-1","kind":"audio","name":"Take","color":null,"slots":[null,null,null,null,null]},)"
        R"({"id":"m-1","kind":"midi","name":"Keys","color":null,"slots":[null,null,null,null,)"
        R"({"id":"sc-1","kind":"midi","name":"Riff","color":null,"length":8.0,"looping":false,"launchMode":"gate",)"
        R"("quantise":"1/8",)" + practice + "}]}]}";

    const Outcome first = rig.call("get_session", R"({"stray":1})");
    ASSERT_TRUE(first.ok) << first.json;
    EXPECT_EQ(first.json, expected);
    EXPECT_EQ(rig.call("get_session").json, first.json) << "twice gives the same";
    EXPECT_EQ(rig.changed_events(), 0u);
    EXPECT_EQ(rig.undo_steps(), 0u);

    if (const auto python = base::testing::find_program("python3")) {
        base::testing::TempFolder temp("session-view");
        const auto path = temp.path / "view.json";
        std::ofstream(path) << first.json;
        const auto pretty = base::testing::program_output(*python, {"-m", "json.tool", path});
        ASSERT_TRUE(pretty);
        // json.tool keeps the key order: the first keys of the reply and of a cell as written.
        EXPECT_LT(pretty->find("\"launchQuantise\""), pretty->find("\"scenes\""));
        EXPECT_LT(pretty->find("\"scenes\""), pretty->find("\"tracks\""));
    }
}

TEST(SessionView, EmptyGridsAndNoSong) {
    MixerRig rig;
    EXPECT_EQ(rig.call("get_session").json, "\"No song is open.\"");
    EXPECT_EQ(rig.call("set_launch_quantise", R"({"quantise":"none"})").json, "\"No song is open.\"");
    EXPECT_EQ(rig.call("update_slot_clip", R"({"track":"m-1","row":0,"patch":{}})").json, "\"No song is open.\"");
    EXPECT_EQ(rig.call("duplicate_slot_clip", R"({"track":"m-1","row":0})").json, "\"No song is open.\"");
    EXPECT_EQ(rig.changed_events(), 0u);

    rig.open(small_song(), mixer_project());
    EXPECT_EQ(rig.call("get_session").json,
              R"({"launchQuantise":"1 bar","scenes":[],"tracks":[)"
              R"({"id":"t-1","kind":"tab","name":"Track 1","color":null,"slots":[]},)"
              R"({"id":"t-2","kind":"tab","name":"Track 2","color":null,"slots":[]},)"
              R"({"id":"t-3","kind":"tab","name":"Track 3","color":null,"slots":[]},)"
              R"({"id":"a-1","kind":"audio","name":"Take","color":null,"slots":[]},)"
              R"({"id":"m-1","kind":"midi","name":"Keys","color":null,"slots":[]}]})");

    // One clip at row 5 and no sections: six rows, five nulls above it, six nulls elsewhere.
    ASSERT_TRUE(rig.call("add_slot_clip", R"({"track":"m-1","row":5,"clip":{"length":4,"content":["midi"]}})").ok);
    const auto view = json::parse_text(rig.call("get_session").json);
    ASSERT_TRUE(view);
    const json::Value* scenes = view->get("scenes");
    ASSERT_NE(scenes, nullptr);
    ASSERT_EQ(scenes->as_array()->size(), 6u);
    EXPECT_EQ(*(*scenes->as_array())[5].get("name"), json::Value("Scene 6"));
    for (const json::Value& column : *view->get("tracks")->as_array()) {
        const auto& cells = *column.get("slots")->as_array();
        ASSERT_EQ(cells.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(cells[i].is_null(), !(i == 5 && *column.get("id") == json::Value("m-1")));
    }
}

// The layer of the commands whose bodies come with the engine side: bodies that record what
// they were handed, registered on a command set of their own.
TEST(SessionLayer, DecodeOrderFramesAndReplyShapes) {
    MixerRig rig;
    rig.open(small_song(), mixer_project());
    std::vector<std::string> seen;
    using namespace session_layer;
    CommandSet set{rig.app};
    declare(set, {"launch_clip", Async, Family::ClipLauncher, Plain},
            launch_clip([&](Docs&, Audio&, const Text& t, Row r, std::optional<bool> down) -> Done {
                seen.push_back(t + "/" + std::to_string(r) + "/" + (down ? (*down ? "down" : "up") : "none"));
                return {};
            }));
    declare(set, {"launch_scene", Async, Family::ClipLauncher, Plain},
            launch_scene([&](Docs&, Audio&, Row r) -> Done {
                seen.push_back(std::to_string(r));
                return base::fail("There's no such scene.");
            }));
    declare(set, {"stop_all", Async, Family::ClipLauncher, Plain}, stop_all([&](Audio&) -> Done {
                seen.push_back("stop all");
                return {};
            }));
    declare(set, {"back_to_arrangement", Async, Family::ClipLauncher, Plain},
            back_to_arrangement([&](Audio&) -> Done { return {}; }));
    declare(set, {"slot_to_arrangement", Async, Family::ClipLauncher, AnswerKind::DocumentView},
            slot_to_arrangement([&](Docs& d, Audio&, const Text&, Row, double at) -> session_layer::View {
                seen.push_back(std::to_string(at));
                return current_view(d);
            }));
    declare(set, {"arrangement_clip_to_slot", Async, Family::ClipLauncher, AnswerKind::DocumentView},
            arrangement_clip_to_slot(
                [&](Docs& d, Audio&, const Text&, const Text&, Row) { return current_view(d); }));
    declare(set, {"record_launches", Async, Family::ClipLauncher, Plain},
            record_launches([&](Docs& d, Audio&, bool on) -> base::Result<std::optional<DocumentView>> {
                if (on)
                    return std::optional<DocumentView>();
                auto v = current_view(d);
                if (!v)
                    return base::fail(v.error());
                return std::optional<DocumentView>(std::move(*v));
            }));
    declare(set, {"import_slot_audio", Async, Family::ClipLauncher, AnswerKind::DocumentView},
            import_slot_audio([&](Docs&, Audio&, const Text&, Row, const Text&) -> session_layer::View {
                return base::fail("Audio is still starting.");
            }));
    declare(set, {"record_slot", Async, Family::ClipLauncher, Plain},
            record_slot([&](Docs&, Audio&, const Text&, Row) -> Done { return {}; }));
    declare(set, {"stop_clip", Async, Family::ClipLauncher, Plain},
            stop_clip([&](Docs&, Audio&, const Text&, Row) -> Done { return {}; }));
    declare(set, {"stop_track", Async, Family::ClipLauncher, Plain},
            stop_track([&](Docs&, Audio&, const Text& t) -> Done {
                seen.push_back(t);
                return {};
            }));
    Dispatcher dispatcher{set, rig.pool};
    const auto call = [&](std::string_view name, std::string_view args) {
        auto payload = json::parse_text(args);
        EXPECT_TRUE(payload) << args;
        return call_and_wait(dispatcher, name, std::move(*payload));
    };
    const std::string view = rig.call("current_document").json;

    struct Case {
        const char* command;
        const char* args;
        bool ok;
        std::string reply;
    };
    const Case cases[] = {
        {"launch_clip", R"({"track":"m-1","row":0})", true, "null"},
        {"launch_clip", R"({"track":"m-1","row":1,"down":null})", true, "null"},
        {"launch_clip", R"({"track":"m-1","row":2,"down":false})", true, "null"},
        {"launch_clip", R"({"track":"m-1","row":0,"down":"yes"})", false,
         invalid("down", "launch_clip", "invalid type: string \"yes\", expected a boolean")},
        {"launch_clip", R"({})", false, missing("track", "launch_clip")},
        {"launch_clip", R"({"track":"m-1"})", false, missing("row", "launch_clip")},
        {"launch_clip", R"([1,2])", false, missing("track", "launch_clip")},
        {"launch_scene", R"({"row":4294967295,"scene":{"row":1}})", false, "There's no such scene."},
        {"launch_scene", R"({"row":2.0})", false, invalid("row", "launch_scene", "invalid type: floating point `2.0`, expected u32")},
        {"stop_all", R"({"anything":[1]})", true, "null"},
        {"back_to_arrangement", R"(7)", true, "null"},
        {"slot_to_arrangement", R"({"track":"m-1","row":0,"at":8})", true, view},
        {"slot_to_arrangement", R"({"track":"m-1","row":0,"at":"8"})", false,
         invalid("at", "slot_to_arrangement", "invalid type: string \"8\", expected f64")},
        {"arrangement_clip_to_slot", R"({"track":1,"clip":2})", false,
         invalid("track", "arrangement_clip_to_slot", "invalid type: integer `1`, expected a string")},
        {"arrangement_clip_to_slot", R"({"track":"a-1","clip":2,"row":"x"})", false,
         invalid("clip", "arrangement_clip_to_slot", "invalid type: integer `2`, expected a string")},
        {"record_launches", R"({"on":true})", true, "null"},
        {"record_launches", R"({"on":false})", true, view},
        {"record_launches", R"({"on":null})", false, invalid("on", "record_launches", "invalid type: null, expected a boolean")},
        {"import_slot_audio", R"({"track":"a-1","row":0,"path":"/x.wav"})", false, "Audio is still starting."},
        {"import_slot_audio", R"({"track":"a-1","row":0})", false, missing("path", "import_slot_audio")},
        {"record_slot", R"({"track":"a-1","row":-1})", false,
         invalid("row", "record_slot", "invalid value: integer `-1`, expected u32")},
        {"stop_clip", R"({"track":"a-1","row":0})", true, "null"},
        {"stop_track", R"({"track":"t-1","row":"stray"})", true, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const Outcome out = call(c.command, c.args);
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(out.json, c.ok ? c.reply : json::write_compact(json::Value(c.reply)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"m-1/0/none", "m-1/1/none", "m-1/2/up", "4294967295", "stop all",
                                              "8.000000", "t-1"}));

    // A raw byte body holds no argument: even the optional flag is refused.
    const Outcome raw = call_and_wait(dispatcher, "launch_clip", RawBody{{1, 2}});
    EXPECT_EQ(raw.json, json::write_compact(json::Value(invalid(
                            "track", "launch_clip",
                            "command launch_clip expected a value for key track but the IPC call used a bytes payload"))));
}

TEST(SessionJsonForms, TheTransportMember) {
    SessionPlayState state;
    state.active = true;
    state.tracks.push_back(SessionTrackState{"m-1", std::nullopt, 0.0, std::nullopt, false, std::nullopt, false, 0});
    state.tracks.push_back(SessionTrackState{"a-1", 2u, 0.25, SessionQueued{3u, 4.0, 2.0}, true, 5u, true, 7});
    EXPECT_EQ(json::write_compact(state),
              R"({"active":true,"tempo":null,"tracks":[)"
              R"({"track":"m-1","playing":null,"progress":0.0,"queued":null,)"
              R"("offArrangement":false,"recording":null,"recordQueued":false,"pass":0},)"
              R"({"track":"a-1","playing":2,"progress":0.25,"queued":{"row":3,"beats":4.0,"seconds":2.0},)"
              R"("offArrangement":true,"recording":5,"recordQueued":true,"pass":7}]})");
}

}  // namespace session_commands_test
