// The arrangement commands through the dispatcher: the arrangement view, the tab clips, the lane
// order (with the tab tracks moving), the single-clip edits, the comp and the clip-operation
// batches, with their argument readers; and random batches checked for all-or-none.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/arrange/arrangement_view.hpp"
#include "file_bytes.hpp"
#include "mixer_rig.hpp"
#include "ortle/core/midi/midi_writer.hpp"
#include "ortle/core/song/render.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "document_commands.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/checks/checks.hpp"
#include "song_builder.hpp"

namespace arrange_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

// The file name follows from the id, so take-1 reads take-1.wav, and the id is moved into the take
// before the name is built from the stored copy.
project::Take take(std::string id, double length) {
    project::Take t;
    t.id = std::move(id);
    t.file = t.id + ".wav";
    t.length = length;
    t.sample_rate = 48000;
    return t;
}

// The defaults give a clip of take-1 with offset 0, so a test spells out the take or offset only
// where they matter to it.
project::AudioClip clip(std::string id, double start, double length, std::string take_id = "take-1",
                        double offset = 0) {
    project::AudioClip c;
    c.id = std::move(id);
    c.take = std::move(take_id);
    c.start = start;
    c.length = length;
    c.offset = offset;
    return c;
}

// a-1 holds take-1 (30 s) with clip-1 at 0+4 and clip-2 at 10+4; a-2 holds take-2; m-1 holds
// mc-1 at 0+8.
void clips_given(project::Project& p) {
    // The reference is to the arrangement and not to a track, so it stays valid when push_back
    // below makes the track list grow. The indexes used here rely on mixer_project having exactly
    // one audio track and at least one MIDI track.
    auto& a = p.arrangement;
    a.audio_tracks[0].takes = {take("take-1", 30)};
    // clip-2 starts at 10 with offset 10 and clip-1 at 0 with offset 0, so for both the song time
    // equals the time in the take.
    a.audio_tracks[0].clips = {clip("clip-1", 0, 4), clip("clip-2", 10, 4, "take-1", 10)};
    a.audio_tracks.push_back(test_audio_track("a-2", "Two"));
    a.audio_tracks[1].takes = {take("take-2", 30)};
    project::MidiClip mc;
    mc.id = "mc-1";
    mc.length = 8;
    a.midi_tracks[0].clips = {mc};
}

// Joins the ids in stored order, so comparing the string pins the order of the clips as well as
// which ones exist. An empty track gives an empty string.
std::string clip_ids(const project::Project& p, std::size_t track = 0) {
    std::string out;
    for (const auto& c : p.arrangement.audio_tracks[track].clips) out += (out.empty() ? "" : " ") + c.id;
    return out;
}

// EXPECT is used because a gtest ASSERT can't return from a function with a result. On bad JSON
// the test is marked failed with the text, and the caller goes on with a default Value.
json::Value parsed(const std::string& text) {
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

}  // namespace

// Covers the single-clip commands and clip_ops on the same starting clips. New clips take the next
// free number: splitting clip-2 (10 to 14) at 11 adds clip-3. Cuts very near a clip's start differ
// by command: split_clip refuses 10.0001 on clip-2, while splitAudio at 0.00005 on clip-1 succeeds
// and changes nothing.
TEST(ArrangeCommands, ClipEditsAndBatches) {
    // A row holds its name, the project set-up, the command, its arguments, the expected outcome,
    // the refusal text and a check of the resulting project. In the array form of a patch the
    // position picks the field, and the seventh element is the mute flag. When several required
    // keys are missing, the reply names the first one in the order track, clip, patch.
    run_mixer_cases({
        {"split", clips_given, "split_clip", R"({"track":"a-1","clip":"clip-2","at":11})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(clip_ids(p), "clip-1 clip-2 clip-3"); }},
        {"split at the margin", clips_given, "split_clip", R"({"track":"a-1","clip":"clip-2","at":10.0001})",
         Did::Refused, "Split inside the clip.", {}},
        {"split on no track", clips_given, "split_clip", R"({"track":"a-9","clip":"clip-2","at":11})", Did::Refused,
         "No audio track a-9.", {}},
        {"split without at", clips_given, "split_clip", R"({"track":"a-1","clip":"clip-2"})", Did::Refused,
         "invalid args `at` for command `split_clip`: command split_clip missing required key at", {}},
        {"split at a string", clips_given, "split_clip", R"({"track":"a-1","clip":"clip-2","at":"11"})", Did::Refused,
         "invalid args `at` for command `split_clip`: invalid type: string \"11\", expected f64", {}},
        {"delete", clips_given, "delete_clip", R"({"track":"a-1","clip":"clip-1"})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(clip_ids(p), "clip-2"); }},
        {"delete no clip", clips_given, "delete_clip", R"({"track":"a-1","clip":"clip-7"})", Did::Refused,
         "No clip clip-7.", {}},
        {"update clamps the gain", clips_given, "update_clip",
         R"({"track":"a-1","clip":"clip-1","patch":{"gainDb":40,"fadeIn":-1,"other":3}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(p.arrangement.audio_tracks[0].clips[0].gain_db, 24); }},
        {"update with the array form", clips_given, "update_clip",
         R"({"track":"a-1","clip":"clip-1","patch":[null,null,null,null,null,null,true]})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_TRUE(p.arrangement.audio_tracks[0].clips[0].muted); }},
        {"update with only a null gain", clips_given, "update_clip",
         R"({"track":"a-1","clip":"clip-1","patch":{"gainDb":null}})", Did::Unchanged, "", {}},
        {"update to no length", clips_given, "update_clip", R"({"track":"a-1","clip":"clip-1","patch":{"length":0}})",
         Did::Refused, "a-1: clip clip-1 has a bad length or fades", {}},
        {"update lacking clip and patch", clips_given, "update_clip", R"({"track":"a-1"})", Did::Refused,
         "invalid args `clip` for command `update_clip`: command update_clip missing required key clip", {}},
        {"update lacking everything", clips_given, "update_clip", R"({})", Did::Refused,
         "invalid args `track` for command `update_clip`: command update_clip missing required key track", {}},
        {"comp", clips_given, "comp_range", R"({"track":"a-1","take":"take-1","from":1,"to":2})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(clip_ids(p), "clip-1 clip-4 clip-3 clip-2"); }},
        {"comp outside the take", clips_given, "comp_range", R"({"track":"a-1","take":"take-1","from":40,"to":50})",
         Did::Refused, "That range is outside the take.", {}},
        {"a batch", clips_given, "clip_ops",
         R"({"ops":[{"op":"audio","track":"a-1","clip":"clip-1","toTrack":"a-2","start":3},["splitAudio","a-1","clip-2",12]]})",
         Did::Changed, "",
         [](const project::Project& p) {
             // The first op took clip-1 away to a-2, and the second cut clip-2 (10 to 14) at 12,
             // which leaves clip-2 and the new clip-3 here.
             EXPECT_EQ(clip_ids(p, 0), "clip-2 clip-3");
             EXPECT_EQ(clip_ids(p, 1), "clip-1");
             // a-2 began with take-2 alone; the moved clip plays take-1, so that take has to be
             // listed on its new track too.
             EXPECT_EQ(p.arrangement.audio_tracks[1].takes.size(), 2u) << "the take came along";
         }},
        {"a batch refused by its second op", clips_given, "clip_ops",
         R"({"ops":[{"op":"deleteAudio","track":"a-1","clip":"clip-1"},{"op":"deleteMidi","clip":"mc-9"}]})",
         Did::Refused, "No MIDI clip mc-9.", {}},
        {"a batch that lands clips on each other", clips_given, "clip_ops",
         R"({"ops":[["audio","a-1","clip-1",null,10],["audio","a-1","clip-2",null,11]]})", Did::Refused,
         "Those clips would land on each other.", {}},
        {"a batch with a malformed second op", clips_given, "clip_ops",
         R"({"ops":[{"op":"deleteAudio","track":"a-1","clip":"clip-1"},["deleteMidi","mc-1","x"]]})", Did::Refused,
         "invalid args `ops` for command `clip_ops`: invalid length 2, expected 1 element in sequence", {}},
        {"ops as an object", clips_given, "clip_ops", R"({"ops":{}})", Did::Refused,
         "invalid args `ops` for command `clip_ops`: invalid type: map, expected a sequence", {}},
        {"a batch that changes nothing", clips_given, "clip_ops", R"({"ops":[["splitAudio","a-1","clip-1",0.00005]]})",
         Did::Unchanged, "", {}},
        {"an empty batch", clips_given, "clip_ops", R"({"ops":[]})", Did::Unchanged, "", {}},
    });
}

// A caller needs the touched clips even from a batch without effect, so the reply must carry both
// members when no undo step is made.
TEST(ArrangeCommands, ClipOpsAnswersTheClipsAlsoWhenNothingChanged) {
    MixerRig rig;
    project::Project p = mixer_project();
    clips_given(p);
    rig.open(small_song(), p);
    // The array stops after the clip id: the trailing elements for target track and start are
    // optional, and leaving them out keeps the clip in place.
    const Outcome moved = rig.call("clip_ops", R"({"ops":[["audio","a-1","clip-2"]]})");
    ASSERT_TRUE(moved.ok) << moved.json;
    const json::Value v = parsed(moved.json);
    ASSERT_NE(v.get("clips"), nullptr);
    EXPECT_EQ(json::write_compact(*v.get("clips")), R"([{"clip":"clip-2","kind":"audio","track":"a-1"}])");
    EXPECT_NE(v.get("update"), nullptr);
    EXPECT_EQ(rig.undo_steps(), 0u) << "the clip stayed where it was";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It checks the order of the members in the raw text, which looking them up by key in the
    // parsed value does not show.
    EXPECT_EQ(moved.json.rfind(R"({"update":{"song":)", 0), 0u) << "update, then clips: " << moved.json.substr(0, 40);
}

// No project is opened in the rig. The arguments are well formed but name tracks and clips that
// exist nowhere, so the expected reply shows that the check for an open song comes before ids are
// looked up.
TEST(ArrangeCommands, NoSongIsOpen) {
    MixerRig rig;
    for (const auto& [name, args] : std::vector<std::pair<const char*, const char*>>{
             {"get_arrangement", "{}"},
             {"tab_clips", "{}"},
             {"set_lanes", R"({"lanes":[]})"},
             {"split_clip", R"({"track":"a","clip":"c","at":1})"},
             {"delete_clip", R"({"track":"a","clip":"c"})"},
             {"update_clip", R"({"track":"a","clip":"c","patch":{}})"},
             {"comp_range", R"({"track":"a","take":"t","from":0,"to":1})"},
             {"clip_ops", R"({"ops":[]})"}}) {
        const Outcome out = rig.call(name, args);
        EXPECT_FALSE(out.ok) << name;
        // The reply is itself a JSON string, so the quotation marks belong to the expected text.
        EXPECT_EQ(out.json, R"("No song is open.")") << name;
    }
}

// Lanes may be sent as objects or as arrays such as ["tab","t-1"]. Refusals print the unknown lane
// with its id quoted and escaped, so an id containing a quotation mark comes back with a backslash
// before it.
TEST(ArrangeCommands, SetLanes) {
    using project::AudioLane;
    using project::TabLane;
    // Lists the tab set-ups in project order, not the lanes. The cases below need both, because
    // lanes can change while the tracks stay put.
    const auto tabs_in = [](const project::Project& p) {
        std::string out;
        for (const auto& s : p.tracks) out += (out.empty() ? "" : " ") + s.id;
        return out;
    };
    run_mixer_cases({
        {"an unknown audio lane", {}, "set_lanes", R"({"lanes":[{"type":"tab","id":"t-1"},{"type":"audio","id":"a-\"9"}]})",
         Did::Refused, R"(Unknown lane Audio { id: "a-\"9" }.)", {}},
        {"an unknown tab lane", {}, "set_lanes", R"({"lanes":[{"type":"tab","id":"t-1"}, ["tab","t-9"]]})",
         Did::Refused, R"(Unknown lane Tab { id: "t-9" }.)", {}},
        {"lanes that are not lanes", {}, "set_lanes", R"({"lanes":[{"type":"lane","id":"t-1"}]})", Did::Refused,
         "invalid args `lanes` for command `set_lanes`: unknown variant `lane`, expected one of `tab`, `audio`, `midi`, `bus`",
         {}},
        {"a tab lane left out", {}, "set_lanes", R"({"lanes":[["tab","t-2"],["tab","t-1"],["audio","a-1"]]})",
         Did::Changed, "",
         [&](const project::Project& p) {
             // The list sent is t-2, t-1 without t-3. With one tab lane missing there is no full
             // order to apply to the tracks, so only the lane list is stored.
             EXPECT_EQ(tabs_in(p), "t-1 t-2 t-3") << "the tracks keep their order";
             EXPECT_EQ(p.arrangement.lanes.size(), 3u);
         }},
        {"the same list again",
         [](project::Project& p) { p.arrangement.lanes = {TabLane{"t-1"}, TabLane{"t-2"}, TabLane{"t-3"}}; },
         "set_lanes", R"({"lanes":[["tab","t-1"],["tab","t-2"],["tab","t-3"]]})", Did::Unchanged, "", {}},
        {"tab lanes in a new order", {}, "set_lanes",
         R"({"lanes":[["tab","t-3"],["audio","a-1"],["tab","t-1"],["tab","t-2"]]})", Did::Changed, "",
         [&](const project::Project& p) {
             // Here t-1, t-2 and t-3 are all named, so the tracks take their order. The audio lane
             // between t-3 and t-1 has no part in it.
             EXPECT_EQ(tabs_in(p), "t-3 t-1 t-2");
             ASSERT_EQ(p.arrangement.lanes.size(), 4u);
             EXPECT_EQ(p.arrangement.lanes[1], project::Lane(AudioLane{"a-1"})) << "stored as sent";
         }},
    });
}

TEST(ArrangeCommands, MovingTabLanesMovesTheSongsTracksAndOneUndoRestoresBoth) {
    MixerRig rig;
    rig.open(small_song(), mixer_project());
    // Returns a copy of the song, and the lock ends with the lambda. The copies stay comparable
    // after later commands have changed the document.
    const auto song = [&] {
        auto guard = rig.docs().lock();
        return (*guard)->song();
    };
    const core::Song before = song();
    const Outcome out = rig.call("set_lanes", R"({"lanes":[["tab","t-2"],["tab","t-3"],["tab","t-1"]]})");
    ASSERT_TRUE(out.ok) << out.json;
    const core::Song after = song();
    ASSERT_EQ(after.tracks.size(), 3u);
    // The order t-2, t-3, t-1 is a rotation and not a swap, so applying the permutation the wrong
    // way round would show: new track 0 must be old track 1, then 2, then 0.
    EXPECT_EQ(after.tracks[0], before.tracks[1]);
    EXPECT_EQ(after.tracks[1], before.tracks[2]);
    EXPECT_EQ(after.tracks[2], before.tracks[0]);
    EXPECT_EQ(rig.undo_steps(), 1u);
    EXPECT_EQ(rig.changed_events(), 1u);
    ASSERT_TRUE(rig.call("undo").ok);
    EXPECT_EQ(song(), before);
    // The project is compared as well as the song, since the one step has to bring back the set-up
    // order and the lane list along with the tracks.
    EXPECT_EQ(rig.project(), mixer_project());
}

// Reads the view of a project with one link to a missing set-up (a-1 to t-9) and one to an
// existing set-up (a-2 to t-2), then checks that reading leaves no step and no event.
TEST(ArrangeCommands, GetArrangement) {
    MixerRig rig;
    project::Project p = mixer_project();
    p.tracks[1].routing.output = "b-1";
    p.arrangement.audio_tracks[0].linked_track = "t-9";
    p.arrangement.audio_tracks.push_back(test_audio_track("a-2"));
    // Index 1 is the a-2 track just appended, as mixer_project supplies only a-1.
    p.arrangement.audio_tracks[1].linked_track = "t-2";
    rig.open(small_song(), p);
    const Outcome out = rig.call("get_arrangement", R"({"ignored":1})");
    ASSERT_TRUE(out.ok) << out.json;
    const json::Value v = parsed(out.json);
    EXPECT_EQ(out.json.rfind(R"({"audioTracks":)", 0), 0u);
    const json::Value& tracks = *v.get("audioTracks");
    EXPECT_EQ(tracks.as_array()->at(0).get("linkedTrack")->is_null(), true) << "a link to no set-up is dropped";
    EXPECT_EQ(json::write_compact(*tracks.as_array()->at(1).get("linkedTrack")), R"("t-2")");
    EXPECT_TRUE(v.get("mediaFolder")->is_null());
    // a-2 is placed right after t-2, the tab it is linked to, although it follows a-1 in the track
    // list. a-1, whose link was dropped, comes after the tab lanes and before the MIDI track and
    // the buses.
    EXPECT_EQ(json::write_compact(*v.get("lanes")),
              R"([{"id":"t-1","type":"tab"},{"id":"t-2","type":"tab"},{"id":"a-2","type":"audio"},{"id":"t-3","type":"tab"},{"id":"a-1","type":"audio"},{"id":"m-1","type":"midi"},{"id":"b-1","type":"bus"},{"id":"b-2","type":"bus"}])");
    const json::Value& routing = *v.get("tabRouting");
    EXPECT_TRUE(routing.get("t-1")->get("output")->is_null());
    EXPECT_EQ(json::write_compact(*routing.get("t-2")->get("output")), R"("b-1")");
    EXPECT_EQ(rig.undo_steps(), 0u);
    EXPECT_EQ(rig.changed_events(), 0u);
}

// A tab clip covers a run of neighbouring bars with notes in them, rounded out to whole bars. An
// empty bar ends the run, and a repeated bar yields a clip for each time it is played.
TEST(ArrangeCommands, TabClipsFollowBarsAndPasses) {
    // Notes in bars 2-3 and in bar 5 of a six-bar song at 120 BPM (2 s a bar); the second
    // track's note in bar 6.
    core::testing::SongBuilder b;
    b.bars(6, 16).guitar().guitar();
    // With 16 spaces a bar, spaces 16 and 40 fall in bars 2 and 3 and space 64 in bar 5. The muted
    // cell counts as a note, since bar 5 gets a clip because of it.
    b.fret(0, 16, 0, 3).fret(0, 40, 1, 5).cell(0, 64, 2, core::NoteValue{core::NoteValue::Muted{}});
    // Space 90 is in bar 6, where track 0 has nothing but this letter. No clip of t-1 reaches that
    // bar in the expected reply, so a letter alone does not make one.
    b.letter(0, 90, 0, 'h');
    b.fret(1, 95, 0, 1);
    MixerRig rig;
    project::Project p = mixer_project();
    // The song has two guitars, so the project is cut to two set-ups, one for each track.
    p.tracks.resize(2);
    rig.open(b.build(), p);
    const Outcome out = rig.call("tab_clips", R"({"any":"thing"})");
    ASSERT_TRUE(out.ok) << out.json;
    // Bars 2 and 3 join into spaces 16 to 48, which is 2 s to 6 s; empty bar 4 separates them from
    // bar 5 at 64 to 80. The whole text is compared, so number formatting and member order are
    // fixed too.
    EXPECT_EQ(out.json,
              R"([{"track":"t-1","start":2.0,"end":6.0,"fromSpace":16.0,"toSpace":48.0},)"
              R"({"track":"t-1","start":8.0,"end":10.0,"fromSpace":64.0,"toSpace":80.0},)"
              R"({"track":"t-2","start":10.0,"end":12.0,"fromSpace":80.0,"toSpace":96.0}])");
    EXPECT_EQ(song_tab_clips(b.build(), {"t-1"}).size(), 2u) << "a track without a set-up id gives no clips";

    // Bars 2-3 between repeat signs with the count 2, which plays them three times: one clip a pass.
    core::testing::SongBuilder r;
    r.bars(4, 16).guitar().bar_marks(1, core::kBarOpenRepeat).bar_marks(2, core::kBarCloseRepeat, 2);
    r.fret(0, 20, 0, 3);
    const std::vector<TabClipEntry> passes = song_tab_clips(r.build(), {"t-1"});
    // The repeated section lasts 4 s and the note is in its first bar, so the times move from 2 to
    // 6 to 10 while the space range stays 16 to 32.
    const std::vector<TabClipEntry> want = {{"t-1", 2, 4, 16, 32}, {"t-1", 6, 8, 16, 32}, {"t-1", 10, 12, 16, 32}};
    EXPECT_EQ(passes, want);
}

TEST(ArrangeCommands, TheViewKeepsTheLaterOfTwoEqualSetUpIds) {
    project::Project p = mixer_project();
    p.tracks[0].routing.output = "b-1";
    // The ids are now t-1, t-2, t-1. The routing is keyed by id, so three set-ups give two
    // entries, and t-1 must show b-2 from the last one.
    p.tracks[2].id = "t-1";
    p.tracks[2].routing.output = "b-2";
    const project::ArrangementReply view = arrangement_view(p);
    ASSERT_EQ(view.tab_routing.size(), 2u);
    EXPECT_EQ(view.tab_routing.at("t-1").output, "b-2");
    EXPECT_EQ(view.tab_routing.begin()->first, "t-1");
}

// Random batches on a generated arrangement: a refusal leaves the project's JSON as it was; a
// success leaves every changed track sound, no clip id twice, and one undo restores it.
TEST(ArrangeCommands, RandomBatchesAreAllOrNothing) {
    // The seed is fixed so that a failing run can be repeated; the messages below also print the
    // batch that failed.
    std::mt19937 rng(70);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Gives tenths of a second from -2.0 to 37.9, so times before the song's start and beyond the
    // 30 s takes both occur.
    const auto seconds = [&] { return static_cast<double>(pick(400)) / 10.0 - 2.0; };
    MixerRig rig;
    project::Project base = mixer_project();
    clips_given(base);
    base.arrangement.audio_tracks[0].clips.push_back(clip("clip-5", 20, 3, "take-1", 1));
    // The clips run from 2 to 7 and from 8 to 10, so the starting arrangement has no overlap
    // before the first batch.
    base.arrangement.audio_tracks[1].clips = {clip("clip-6", 2, 5, "take-2", 3), clip("clip-7", 8, 2, "take-2")};
    rig.open(small_song(), base);
    int successes = 0;
    for (int round = 0; round < 200; ++round) {
        std::string ops = "[";
        const int count = 1 + pick(4);
        for (int i = 0; i < count; ++i) {
            const std::string track = pick(2) ? "a-1" : "a-2";
            // Ids run from clip-1 to clip-9 and are drawn apart from the track. Many ops therefore
            // name a clip that is absent or on the other track, which supplies refusals, sometimes
            // after earlier ops of the batch have succeeded.
            const std::string c = "clip-" + std::to_string(1 + pick(9));
            std::string op;
            switch (pick(6)) {
                // The target track is a-2 or null, and a-2 may already be the clip's own track.
                // The sixth element stays null here; the next case fills it and leaves target and
                // start null instead.
                case 0: op = R"(["audio",")" + track + R"(",")" + c + R"(",)" + (pick(2) ? R"("a-2")" : "null") + "," +
                             std::to_string(seconds()) + ",null," + (pick(2) ? "true" : "false") + "," +
                             (pick(2) ? "true" : "false") + "]";
                    break;
                case 1: op = R"(["audio",")" + track + R"(",")" + c + R"(",null,null,)" + std::to_string(seconds()) + "]"; break;
                case 2: op = R"(["splitAudio",")" + track + R"(",")" + c + R"(",)" + std::to_string(seconds()) + "]"; break;
                case 3: op = R"(["deleteAudio",")" + track + R"(",")" + c + R"("])"; break;
                case 4: {
                    // The start is kept in a variable because the end is built from it. The width
                    // is 0 to 4 s, so empty ranges are sent as well.
                    const double from = seconds();
                    op = R"(["clearAudio",")" + track + R"(",)" + std::to_string(from) + "," + std::to_string(from + pick(5)) + "]";
                    break;
                }
                // The value 5 lands here. No generated op deletes mc-1, so its id is valid in
                // every round.
                default: op = R"(["midi","mc-1",null,)" + std::to_string(seconds()) + "]"; break;
            }
            ops += (i ? "," : "") + op;
        }
        ops += "]";
        // The state is read anew each round because the project is not reset: a round starts from
        // what the last successful batch left.
        const std::string before = json::write_compact(rig.project());
        const std::size_t undo = rig.undo_steps();
        const Outcome out = rig.call("clip_ops", R"({"ops":)" + ops + "}");
        const project::Project after = rig.project();
        // Serialized JSON is compared, so an earlier op of a refused batch that left a trace in
        // the project would show. The checks further down concern successes only.
        if (!out.ok) {
            EXPECT_EQ(json::write_compact(after), before) << ops << " -> " << out.json;
            continue;
        }
        ++successes;
        for (const auto& t : after.arrangement.audio_tracks) {
            // Each track is checked in an arrangement of its own, and comparing with an empty list
            // makes gtest print the complaints themselves.
            project::Arrangement alone;
            alone.audio_tracks = {t};
            EXPECT_EQ(project::check_clips(alone), std::vector<std::string>{}) << ops;
        }
        // One set serves both audio tracks, because clips move between them and an id must not
        // appear on each.
        std::set<std::string> ids;
        for (const auto& t : after.arrangement.audio_tracks)
            for (const auto& c : t.clips) EXPECT_TRUE(ids.insert(c.id).second) << c.id << " twice after " << ops;
        // However many ops the batch had, it may add only one step. After the undo has been
        // checked, redo puts the result back so that changes build up over the rounds.
        if (rig.undo_steps() == undo + 1) {
            ASSERT_TRUE(rig.call("undo").ok);
            EXPECT_EQ(json::write_compact(rig.project()), before) << ops;
            ASSERT_TRUE(rig.call("redo").ok);
        } else {
            // A batch that succeeds without adding a step has to leave the project exactly as it
            // was.
            EXPECT_EQ(json::write_compact(after), before) << "no step, no change: " << ops;
        }
    }
    // Guards against an empty pass: if nearly every batch were refused, the checks for successful
    // ones would hardly run.
    EXPECT_GT(successes, 20);
}

// mido reads the song's MIDI export (repeats laid out) and times each tab clip's pass over its
// bars through the export's tempo map: every clip's start and end are those seconds within 1 ms.
TEST(ArrangeCommands, TabClipSecondsFollowTheMidiExportsTempoMap) {
    const auto python = base::testing::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "python3 with mido is not installed";
    const base::testing::TempFolder folder("tab_clips_mido");
    core::testing::SongBuilder b;
    // At 96 BPM a bar of four quarters lasts 2.5 s until a tempo change is reached.
    b.bars(6, 16).tempo(96).guitar().guitar();
    b.bar_marks(1, core::kBarOpenRepeat).bar_marks(2, core::kBarCloseRepeat, 2);
    // The change at space 20 falls inside a repeated bar and the one at space 70 inside bar 5, so
    // multiplying bars by a fixed length can't give the right seconds.
    b.effect(1, 20, core::EffectKind::Tempo, 150).effect(0, 70, core::EffectKind::Tempo, 72);
    b.fret(0, 18, 0, 3).fret(0, 36, 0, 3).fret(1, 70, 2, 1).fret(0, 90, 1, 2);
    const core::Song song = b.build();
    const std::vector<TabClipEntry> clips = song_tab_clips(song, {"t-1", "t-2"});
    // Three passes of bars 2 and 3 and one clip in bar 6 for t-1, with one clip in bar 5 for t-2,
    // make five.
    ASSERT_GE(clips.size(), 5u);

    core::RenderedSong exported = core::render_for_midi_export(song, core::MidiExportOptions{});
    core::finish_midi_export(exported, false);
    ASSERT_TRUE(base::testing::write_file_bytes(folder.path / "song.mid", core::write_midi_file(exported)));
    {
        // The inner scope closes the stream, so the list is fully written before Python opens it.
        std::ofstream list(folder.path / "clips.txt");
        // Seventeen significant digits carry a double through text without loss.
        list.precision(17);
        // A space is 240 ticks here, so space 16 becomes tick 3840, the end of the first bar.
        for (const TabClipEntry& c : clips)
            list << "clip " << c.track << ' ' << c.from_space * 240 << ' ' << c.to_space * 240 << ' ' << c.start << ' '
                 << c.end << '\n';
        // Each segment gives the written range and the tick at which it is played, which lets the
        // script place a written tick x at played_start + x - from.
        for (const core::PlaySegment& s : core::render_song_events(song, core::RenderOptions{}).play_order)
            list << "seg " << s.from << ' ' << s.to << ' ' << s.played_start << '\n';
    }
    {
        std::ofstream script(folder.path / "check.py");
        // The script starts from MIDI's default of 500000 microseconds a quarter, lets the last
        // tempo at a tick win, and adds up the time tempo by tempo. For each clip range it expects
        // one pass from each segment that contains the range, then compares the sorted lists.
        script << R"(import os, sys, mido
f = mido.MidiFile(os.path.join(sys.argv[1], 'song.mid'))
tempos, t = [(0, 500000)], 0
for m in f.tracks[0]:
    t += m.time
    if m.type == 'set_tempo':
        tempos = [p for p in tempos if p[0] != t] + [(t, m.tempo)]
tempos.sort()
def seconds(tick):
    s = 0.0
    for i, (at, tempo) in enumerate(tempos):
        end = tempos[i + 1][0] if i + 1 < len(tempos) else float('inf')
        if at < tick:
            s += mido.tick2second(min(tick, end) - at, f.ticks_per_beat, tempo)
    return s
clips, segs = {}, []
for line in open(os.path.join(sys.argv[1], 'clips.txt')):
    w = line.split()
    if w[0] == 'clip':
        clips.setdefault((w[1], float(w[2]), float(w[3])), []).append((float(w[4]), float(w[5])))
    else:
        segs.append(tuple(float(x) for x in w[1:]))
bad = 0
for (track, lo, hi), got in clips.items():
    want = sorted((seconds(p + lo - a), seconds(p + hi - a)) for a, b, p in segs if a <= lo and hi <= b)
    got.sort()
    if len(want) != len(got) or any(abs(x[0] - y[0]) > 0.001 or abs(x[1] - y[1]) > 0.001 for x, y in zip(want, got)):
        print(track, lo, hi, 'mido', want, 'ours', got)
        bad += 1
print('passes', sum(len(g) for g in clips.values()), 'mismatched', bad)
)";
    }
    const auto out = base::testing::program_output(*python, {folder.path / "check.py", folder.path});
    ASSERT_TRUE(out) << "the check did not run";
    // The exact output is required: the count shows that the script read each listed clip, and a
    // mismatch would add a line of its own.
    EXPECT_EQ(*out, "passes " + std::to_string(clips.size()) + " mismatched 0\n");
}

// The arrangement edit's own rules: a refusal clears the joinable mark and pushes nothing; a
// command that changes nothing pushes the song all the same, with no step and no event.
TEST(ArrangeCommands, TheFrameClearsTheJoinableMarkAndPushesAfterEverySuccess) {
    MixerRig rig;
    project::Project p = mixer_project();
    clips_given(p);
    rig.open(small_song(), p);
    const auto joinable = [&] {
        auto guard = rig.docs().lock();
        return (*guard)->joinable;
    };
    // Sets the mark directly, so the test needs no real tab edit to get there.
    const auto set_joinable = [&] {
        auto guard = rig.docs().lock();
        (*guard)->joinable = true;
    };
    set_joinable();
    std::uint64_t pushes = rig.docs().engine().pushes();
    // clip-9 does not exist, so the command is refused after the document has been found.
    EXPECT_FALSE(rig.call("delete_clip", R"({"track":"a-1","clip":"clip-9"})").ok);
    EXPECT_FALSE(joinable()) << "a later merging tab edit starts a step of its own";
    EXPECT_EQ(rig.docs().engine().pushes(), pushes) << "a refusal pushes nothing";

    // The refusal cleared the mark, so it is set again; otherwise the next check would hold
    // without the command doing anything.
    set_joinable();
    // Cutting clip-1 at 0, its own start, succeeds and changes nothing.
    EXPECT_TRUE(rig.call("clip_ops", R"({"ops":[["splitAudio","a-1","clip-1",0]]})").ok);
    EXPECT_FALSE(joinable());
    // The count taken before the refusal still serves, because the refusal added no push.
    EXPECT_EQ(rig.docs().engine().pushes(), pushes + 1) << "pushed though nothing changed";
    EXPECT_EQ(rig.undo_steps(), 0u);
    EXPECT_EQ(rig.changed_events(), 0u);
}

}  // namespace arrange_commands_test
