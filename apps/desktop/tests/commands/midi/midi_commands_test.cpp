// The MIDI track and clip commands through the dispatcher on a real Audio state (scripted
// engine, recording emitter): tables of cases that check the reply, the project, the history
// and the event; the project edit's order (no song, joinable mark, the 50-step limit, ids
// repaired on commit and restored by undo); the mix entries the track commands send; and the
// notes as strings and frets.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "audio/audio_state.hpp"
#include "clip_builders.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "midicsv_fields.hpp"
#include "ortle/json/write/writer.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace midi_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
using project::testing::midi_clip;

namespace {

// m-1 "Keys" of mixer_project with mc-1 at 0–16 (a note at 2) and mc-3 at 32–48; m-4 "Drums".
void with_clips(project::Project& p) {
    // The note is at 2, length 4, key 60, velocity 90, counted from the clip's start. The number
    // mc-2 is left unused on purpose of the tables: a new clip is still expected to be mc-4, one
    // above the highest number in use. The free stretch from 16 to 32 takes the clips that the
    // cases add or duplicate.
    p.arrangement.midi_tracks[0].clips = {midi_clip("mc-1", 0, 16, {{2, 4, 60, 90}}), midi_clip("mc-3", 32, 16)};
    // m-4 lands at index 1, behind the one MIDI track that mixer_project has, and it starts
    // without clips, so a clip moved there is the only one on it.
    p.arrangement.midi_tracks.push_back(test_midi_track("m-4", "Drums"));
}

// Returns a reference into p, so p must outlive it; at() throws when the project has no MIDI
// track.
const project::MidiTrack& keys(const project::Project& p) { return p.arrangement.midi_tracks.at(0); }

// Keeps the stored order, so a comparison with its result checks where a clip was inserted as well
// as which clips there are.
std::vector<std::string> clip_ids(const project::MidiTrack& t) {
    std::vector<std::string> out;
    for (const auto& c : t.clips) out.push_back(c.id);
    return out;
}

}  // namespace

// Each row holds a name, a change to mixer_project (none for {}), the command, its arguments, the
// expected result, the refusal's sentence and a check of the project afterwards.
TEST(MidiTrackCommands, AddRemoveUpdate) {
    run_mixer_cases({
        {"add without a name", {}, "add_midi_track", R"({"name":""})", Did::Changed, "",
         [](const project::Project& p) {
             // ASSERT stops here when the track is missing, before index 1 is read.
             ASSERT_EQ(p.arrangement.midi_tracks.size(), 2u);
             EXPECT_EQ(p.arrangement.midi_tracks[1].id, "m-2");
             EXPECT_EQ(p.arrangement.midi_tracks[1].name, "MIDI 2");
         }},
        {"m-2 and m-9 give m-10, named MIDI 3",
         [](project::Project& p) {
             // The id and the default name are counted differently. The id is one above the
             // highest number, 9 + 1 = 10, compared as numbers and not as text; the name uses the
             // number of tracks, 2 + 1 = 3. A name of blanks counts as no name.
             p.arrangement.midi_tracks = {test_midi_track("m-2"), test_midi_track("m-9")};
         },
         "add_midi_track", R"({"name":" ","program":200,"drums":true,"after":null})", Did::Changed, "",
         [](const project::Project& p) {
             // A null "after" is accepted and leaves the new track last in the list, which back()
             // relies on.
             const auto& t = p.arrangement.midi_tracks.back();
             EXPECT_EQ(t.id, "m-10");
             EXPECT_EQ(t.name, "MIDI 3");
             // Adding limits 200 to the top of the range, while update_midi_track refuses the same
             // number; the two commands differ and both behaviours are held here.
             EXPECT_EQ(t.program, 127) << "stored as 127 on add";
             EXPECT_TRUE(t.drums);
         }},
        {"after an audio track", {}, "add_midi_track", R"({"name":"x","after":"a-1"})", Did::Refused,
         "That tab track doesn't exist.", {}},
        {"after a tab track", [](project::Project& p) { p.arrangement.lanes = {project::TabLane{"t-1"}, project::TabLane{"t-2"}}; },
         "add_midi_track", R"({"name":"Pad","after":"t-1"})", Did::Changed, "",
         [](const project::Project& p) {
             // The new track's lane goes directly behind the one named: t-1, m-2, t-2. The size
             // check only guards the index below.
             ASSERT_GE(p.arrangement.lanes.size(), 2u);
             EXPECT_EQ(project::lane_id(p.arrangement.lanes[1]), "m-2");
         }},
        {"remove an unknown track", {}, "remove_midi_track", R"({"id":"m-9"})", Did::Refused, "No MIDI track m-9.", {}},
        {"remove", {}, "remove_midi_track", R"({"id":"m-1"})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_TRUE(p.arrangement.midi_tracks.empty()); }},
        {"update: program 200 is refused", {}, "update_midi_track", R"({"id":"m-1","patch":{"program":200}})",
         Did::Refused, "Programs run from 0 to 127.", {}},
        {"update: the same name changes nothing", {}, "update_midi_track", R"({"id":"m-1","patch":{"name":" Keys "}})",
         Did::Unchanged, "", {}},
        {"update: an unknown MIDI effect", {}, "update_midi_track",
         R"({"id":"m-1","patch":{"name":"New","midiEffects":[{"id":"","kind":"midi.echo"}]}})", Did::Refused,
         "Unknown MIDI effect midi.echo.", {}},
        {"update: name and colour", [](project::Project& p) { p.arrangement.midi_tracks[0].color = "#fff"; },
         "update_midi_track", R"({"id":"m-1","patch":{"name":"Lead","color":""}})", Did::Changed, "",
         [](const project::Project& p) {
             // The row sets a colour first, so that the empty string in the patch has something to
             // clear; an empty colour is stored as no colour at all.
             EXPECT_EQ(keys(p).name, "Lead");
             EXPECT_FALSE(keys(p).color);
         }},
    });
}

// Two rows mark the tolerance at clip edges. A start of 15.9999995 lies 0.0000005 before the end
// of mc-1 at 16 and is accepted, while 15.9 overlaps by 0.1 and is refused. The split uses the
// same small distance the other way: a cut 0.0000005 inside the clip counts as its edge and is
// refused.
TEST(MidiClipCommands, PlaceChangeCopySplitJoin) {
    run_mixer_cases({
        {"add on an unknown track", with_clips, "add_midi_clip", R"({"track":"m-7","start":0,"length":4})", Did::Refused,
         "No MIDI track m-7.", {}},
        {"add within the overlap tolerance", with_clips, "add_midi_clip", R"({"track":"m-1","start":15.9999995,"length":4})",
         Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(clip_ids(keys(p)), (std::vector<std::string>{"mc-1", "mc-4", "mc-3"})); }},
        {"add overlapping", with_clips, "add_midi_clip", R"({"track":"m-1","start":15.9,"length":4})", Did::Refused,
         "That overlaps clip mc-1 on Keys.", {}},
        {"delete", with_clips, "delete_midi_clip", R"({"id":"mc-1"})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(clip_ids(keys(p)), (std::vector<std::string>{"mc-3"})); }},
        {"delete an unknown clip", with_clips, "delete_midi_clip", R"({"id":"mc-2"})", Did::Refused, "No MIDI clip mc-2.", {}},
        {"mute", with_clips, "update_midi_clip", R"({"id":"mc-1","patch":{"muted":true}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_TRUE(keys(p).clips[0].muted); }},
        {"an empty patch", with_clips, "update_midi_clip", R"({"id":"mc-1","patch":{"start":null}})", Did::Unchanged, "", {}},
        {"move to the other track", with_clips, "update_midi_clip", R"({"id":"mc-3","patch":{"track":"m-4","start":2}})",
         Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(clip_ids(p.arrangement.midi_tracks[1]), (std::vector<std::string>{"mc-3"})); }},
        {"duplicate onto itself", with_clips, "duplicate_midi_clip", R"({"id":"mc-1","start":0})", Did::Refused,
         "That overlaps clip mc-1 on Keys.", {}},
        {"duplicate after itself", with_clips, "duplicate_midi_clip", R"({"id":"mc-1","start":16,"track":null})",
         Did::Changed, "",
         [](const project::Project& p) {
             // The copy at 16 touches the end of mc-1 without overlapping and sorts before mc-3 at
             // 32, hence index 1. Note positions count from their clip's start, so the copy's
             // notes equal the source's although the clip lies 16 later.
             ASSERT_EQ(keys(p).clips.size(), 3u);
             EXPECT_EQ(keys(p).clips[1].id, "mc-4");
             EXPECT_EQ(keys(p).clips[1].notes, keys(p).clips[0].notes);
         }},
        {"split just inside the start", with_clips, "split_midi_clip", R"({"id":"mc-1","at":0.0000005})", Did::Refused,
         "Split inside the clip.", {}},
        {"split at 4", with_clips, "split_midi_clip", R"({"id":"mc-1","at":4})", Did::Changed, "",
         [](const project::Project& p) {
             // The left part keeps the old id and the right part gets the new one, placed straight
             // after it.
             EXPECT_EQ(clip_ids(keys(p)), (std::vector<std::string>{"mc-1", "mc-4", "mc-3"}));
             // The note runs from 2 to 6 and the cut is at 4, so the left part keeps 4 - 2 = 2 of
             // it.
             EXPECT_EQ(keys(p).clips[0].notes.at(0).length, 2);
         }},
        {"join one clip", with_clips, "join_midi_clips", R"({"clips":["mc-1"]})", Did::Refused,
         "Choose two clips or more to join.", {}},
        {"join across a clip between",
         [](project::Project& p) {
             // with_clips must run first because it replaces the whole clip list.
             with_clips(p);
             // mc-2 at 20–24 goes in at index 1, which keeps the clips in order of their starts:
             // 0, 20, 32.
             p.arrangement.midi_tracks[0].clips.insert(p.arrangement.midi_tracks[0].clips.begin() + 1,
                                                       midi_clip("mc-2", 20, 4));
         },
         "join_midi_clips", R"({"clips":["mc-1","mc-3"]})", Did::Refused,
         "Another clip lies between those: choose it too, or move it.", {}},
        {"join", with_clips, "join_midi_clips", R"({"clips":["mc-3","mc-1"]})", Did::Changed, "",
         [](const project::Project& p) {
             // The joined clip takes the id named first in the request, mc-3, and not that of the
             // earliest clip. It covers the gap too: from 0 to 32 + 16 = 48.
             ASSERT_EQ(keys(p).clips.size(), 1u);
             EXPECT_EQ(keys(p).clips[0].id, "mc-3");
             EXPECT_EQ(keys(p).clips[0].length, 48);
         }},
        {"notes in another order change nothing", with_clips, "set_midi_notes",
         R"({"clip":"mc-1","notes":[{"at":2,"length":4,"key":60,"velocity":90}],"cc":null})", Did::Unchanged, "", {}},
        {"notes", with_clips, "set_midi_notes",
         R"({"clip":"mc-1","notes":[{"at":3,"length":1,"key":64,"velocity":1},{"at":-0.0,"length":1,"key":62,"velocity":5}]})",
         Did::Changed, "",
         [](const project::Project& p) {
             // The notes were sent with the later one first and are stored by position, so key 62
             // at -0.0 comes before key 64 at 3. In the next row a note at 16 is refused in a clip
             // of length 16: the end itself is already outside.
             ASSERT_EQ(keys(p).clips[0].notes.size(), 2u);
             EXPECT_EQ(keys(p).clips[0].notes[0].key, 62);
         }},
        {"a note past the clip", with_clips, "set_midi_notes",
         R"({"clip":"mc-1","notes":[{"at":16,"length":1,"key":64,"velocity":1}]})", Did::Refused,
         "A note at 16 is outside the clip or has no length.", {}},
    });
}

// One rig goes through the stages in turn: no document, a refusal with a document open, then more
// changes than the history holds. The event and undo counts at the end depend on that order.
TEST(ProjectEdit, OrderOfTheTransaction) {
    MixerRig rig;
    // No song: the sentence, no event; a bad effect spec wins even then.
    const Outcome none = rig.call("delete_midi_clip", R"({"id":"mc-1"})");
    EXPECT_FALSE(none.ok);
    // A refusal's reply is a JSON string, quotes included, so the expected sentence goes through
    // the JSON writer as well.
    EXPECT_EQ(none.json, json::write_compact(json::Value("No song is open.")));
    const Outcome bad_effect =
        rig.call("update_midi_track", R"({"id":"m-1","patch":{"effects":[{"id":"fx-1","kind":"no.such","params":{}}]}})");
    EXPECT_FALSE(bad_effect.ok);
    // The effect's kind is checked before the document is looked for; otherwise this reply would
    // be the same sentence as above.
    EXPECT_EQ(bad_effect.json, json::write_compact(json::Value("Unknown effect \"no.such\".")));
    EXPECT_EQ(rig.changed_events(), 0u);

    project::Project p = mixer_project();
    with_clips(p);
    rig.open(small_song(), p);
    // A refused command clears the joinable mark all the same.
    {
        // The guard has its own block so that the lock is released before the command below, which
        // needs Docs itself.
        auto guard = rig.docs().lock();
        (*guard)->joinable = true;
    }
    // 99 lies far outside mc-1, which ends at 16, so the command fails after it has reached the
    // document.
    EXPECT_FALSE(rig.call("split_midi_clip", R"({"id":"mc-1","at":99})").ok);
    {
        auto guard = rig.docs().lock();
        // The mark is cleared before the clip is examined, so a later change cannot join a step
        // across a failed command.
        EXPECT_FALSE((*guard)->joinable);
    }
    // 51 changes keep the 50 newest steps, each with its own event.
    for (int i = 0; i < 51; ++i)
        ASSERT_TRUE(rig.call("update_midi_clip", R"({"id":"mc-3","patch":{"start":)" + std::to_string(33 + i) + "}}").ok);
    // The starts run from 33 to 83 and mc-3 began at 32, so every call is a real change and none
    // is answered as unchanged. The 51st step pushes out the oldest; the events are not limited
    // that way.
    EXPECT_EQ(rig.undo_steps(), 50u);
    EXPECT_EQ(rig.changed_events(), 51u);
}

TEST(ProjectEdit, CopiedIdsAreRepairedAndUndoBringsTheOldOnesBack) {
    MixerRig rig;
    project::Project p = mixer_project();
    // The track already owns fx-1, so the request below repeats an id that is in use and also uses
    // it twice.
    p.arrangement.midi_tracks[0].effects = {project::EffectSpec{"fx-1", "drive.boost", {}, false}};
    rig.open(small_song(), p);
    // A copy of the whole project, taken before the edit, for the comparison after undo.
    const project::Project before = rig.project();
    // Two effects under one id: the commit gives one of them a fresh one.
    ASSERT_TRUE(rig.call("update_midi_track", R"({"id":"m-1","patch":{"effects":[
        {"id":"fx-1","kind":"drive.boost","params":{}},{"id":"fx-1","kind":"drive.boost","params":{}}]}})")
                    .ok);
    // Held in a named value because effects refers into it; a reference into the result of
    // rig.project() itself would dangle.
    const project::Project after = rig.project();
    const auto& effects = after.arrangement.midi_tracks[0].effects;
    ASSERT_EQ(effects.size(), 2u);
    // Only the difference is checked, not which of the two effects keeps fx-1.
    EXPECT_NE(effects[0].id, effects[1].id) << "the commit gives the copy a fresh id";
    ASSERT_TRUE(rig.call("undo").ok);
    // Equality of the whole project includes the ids, so undo must restore the stored state and
    // not run the repair again.
    EXPECT_EQ(rig.project(), before);
}

TEST(MidiTrackCommands, SendEveryMidiTracksMixEntry) {
    MixerRig rig;
    project::Project p = mixer_project();
    // A volume above the MIDI range and a mute make the first track's entry distinguishable from
    // the defaults of the new one.
    p.arrangement.midi_tracks[0].mix.volume = 200;
    p.arrangement.midi_tracks[0].mix.mute = true;
    rig.open(small_song(), p);
    // Drops the entries that opening the song recorded. The lock lasts for this statement only, so
    // the command that follows can take it.
    rig.audio.core.lock()->track_mixes.clear();
    ASSERT_TRUE(rig.call("add_midi_track", R"({"name":"Pad"})").ok);
    // Copied under the lock. The command adds one track but sends the entries of both: the stored
    // volume 200 goes out as 127, and the new track has 100.
    const std::vector<MixEntry> held = rig.audio.core.lock()->track_mixes;
    // small_song has three tab tracks: the MIDI tracks are engine tracks 3 and 4.
    EXPECT_EQ(held, (std::vector<MixEntry>{{3, true, false, 127, std::nullopt}, {4, false, false, 100, std::nullopt}}));
    // Emptied again, so that an entry found after the refusal can only come from the refusal.
    rig.audio.core.lock()->track_mixes.clear();
    EXPECT_FALSE(rig.call("remove_midi_track", R"({"id":"m-8"})").ok);
    EXPECT_TRUE(rig.audio.core.lock()->track_mixes.empty()) << "a refusal sends no entries";
}

TEST(MidiNotesAsTabCommand, AnswersOnePlacePerNote) {
    MixerRig rig;
    // No song is opened: the answer depends on the notes and the instrument alone. A note may be
    // an object or an [at, key] pair, and this request mixes the two.
    const Outcome out = rig.call("midi_notes_as_tab", R"({"notes":[{"at":0,"key":28},[0,27]],"instrument":"bass"})");
    ASSERT_TRUE(out.ok) << out.json;
    // Key 28 is the bass's lowest open string, so string 0, fret 0. Key 27 is a semitone below it
    // and has no place; it gives null, which keeps the answers in step with the notes.
    EXPECT_EQ(out.json, R"([{"string":0,"fret":0},null])");
    const Outcome bad = rig.call("midi_notes_as_tab", R"({"notes":[{"at":0,"key":300}],"instrument":"bass"})");
    // Key 300 is beyond MIDI's 0–127 and refuses the whole call instead of giving a null for that
    // note.
    EXPECT_FALSE(bad.ok);
}

// Two MIDI tracks (drums on the second), a clip split and joined again by the commands, and the
// song's MIDI export read back by midicsv: the MIDI tracks' note-on ticks, keys and channels and
// their program changes are the clips' (none on the percussion channel, as the file writer does).
TEST(MidiClipCommands, MidiExportSeenByMidicsv) {
    const auto midicsv = base::testing::find_program("midicsv");
    if (!midicsv) GTEST_SKIP() << "midicsv is not installed";
    const base::testing::TempFolder dir("midi_export_midicsv");
    MixerRig rig;
    project::Project p = small_project();
    rig.open(small_song(), p);
    // The first track added becomes m-1 and the next m-2; the commands below name them by these
    // ids.
    ASSERT_TRUE(rig.call("add_midi_track", R"({"name":"Keys","program":33})").ok);
    ASSERT_TRUE(rig.call("add_midi_track", R"({"name":"Kit","program":5,"drums":true})").ok);
    // The clip starts at 4 and not at 0, so an export that left out the clip's start would give
    // wrong ticks.
    ASSERT_TRUE(rig.call("add_midi_clip", R"({"track":"m-1","start":4,"length":16})").ok);
    ASSERT_TRUE(rig.call("add_midi_clip", R"({"track":"m-2","start":0,"length":8})").ok);
    ASSERT_TRUE(rig.call("set_midi_notes", R"({"clip":"mc-1","notes":[
        {"at":0,"length":2,"key":60,"velocity":90},{"at":5,"length":6,"key":64,"velocity":80},
        {"at":12.5,"length":1,"key":67,"velocity":70}]})").ok);
    ASSERT_TRUE(rig.call("set_midi_notes", R"({"clip":"mc-2","notes":[
        {"at":0,"length":1,"key":36,"velocity":100},{"at":4,"length":1,"key":38,"velocity":100}]})").ok);
    // mc-1 and mc-2 are taken, so the right part becomes mc-3, the id that the join names.
    ASSERT_TRUE(rig.call("split_midi_clip", R"({"id":"mc-1","at":12})").ok);
    ASSERT_TRUE(rig.call("join_midi_clips", R"({"clips":["mc-1","mc-3"]})").ok);

    // What the clips hold, by channel: (tick, key) of every note and the program.
    const project::Project now = rig.project();
    // One clip left shows that the join took place; the notes are then read from the project and
    // not from the requests.
    ASSERT_EQ(now.arrangement.midi_tracks[0].clips.size(), 1u);
    // A multiset, so that a note written twice or lost from a pair shows up as a difference.
    std::map<int, std::multiset<std::pair<long, int>>> want;
    const int channels[] = {2, 9};  // the tab tracks play on 0, 1 and 9
    // One unit of clip time is a sixteenth note, 240 ticks at 960 to the quarter. The note at 5 in
    // the clip at 4 gives (4 + 5) * 240 = 2160; the one at 12.5 gives 16.5 * 240 = 3960.
    for (std::size_t t = 0; t < 2; ++t)
        for (const auto& c : now.arrangement.midi_tracks[t].clips)
            for (const auto& n : c.notes) want[channels[t]].insert({std::lround((c.start + n.at) * 240), n.key});
    ASSERT_EQ(want[2].size(), 3u) << "the split and the join keep every note";

    const auto out = dir.path / "song.mid";
    // The path goes through the JSON writer so that backslashes and quotes in it are escaped.
    const Outcome exported = rig.call("export_midi", R"({"path":)" + json::write_compact(json::Value(out.string())) + "}");
    ASSERT_TRUE(exported.ok) << exported.json;
    const auto csv = base::testing::program_output(*midicsv, {out});
    ASSERT_TRUE(csv);
    std::map<int, std::multiset<std::pair<long, int>>> got;
    std::map<int, std::multiset<int>> programs;
    // Stays 1 until the header line is read. midicsv prints the header first, so the scale is set
    // before any note.
    double scale = 1;
    std::istringstream lines(*csv);
    for (std::string line; std::getline(lines, line);) {
        const auto f = core::testing::midicsv_fields(line);
        // Field 5 of the header is the file's ticks per quarter note. Dividing 960 by it brings
        // the ticks to the unit used above: at 480 the scale is 2, and tick 1080 becomes 2160.
        if (f.size() >= 6 && f[2] == "Header") scale = 960.0 / std::stod(f[5]);
        // A note-on with velocity 0 means note-off in MIDI and is left out. Fields 3, 4 and 5 are
        // channel, key and velocity; the other channels belong to the tab tracks.
        if (f.size() >= 6 && f[2] == "Note_on_c" && std::stoi(f[5]) > 0 && (f[3] == "2" || f[3] == "9"))
            got[std::stoi(f[3])].insert({std::lround(std::stod(f[1]) * scale), std::stoi(f[4])});
        // A program line has only five fields, hence the smaller size check; the program numbers
        // of every channel are collected.
        if (f.size() >= 5 && f[2] == "Program_c") programs[std::stoi(f[3])].insert(std::stoi(f[4]));
    }
    EXPECT_EQ(got, want);
    // Exactly one program change on the channel: a repeated one would make the multiset larger.
    EXPECT_EQ(programs[2], (std::multiset<int>{33}));
    EXPECT_TRUE(programs[9].empty()) << "the file writer sends no program change on the percussion channel";
}

}  // namespace midi_commands_test
