/*
 * Builds small songs in memory, turns them into views with song_view or track_view, and compares
 * the result with expected JSON texts or field values. The songs come from SongBuilder, or from a
 * bare core::new_track whose stored bytes a test sets itself. Whole songs go through song_view,
 * which also takes a path, set-ups and warnings; single tracks go to track_view with an index and
 * no set-up. The views are then checked as fields or written out as JSON, in declared member order
 * by song_view_compact or in sorted order by song_view_value. The two songs built at the top are
 * shared by several tests, so a change to either one also changes its golden text.
 */
#include "ortle/document/view/song_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ortle/core/song/general_midi.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/record/record.hpp"
#include "python_scripts.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::document {
namespace {

using core::EffectKind;
using core::TextLine;
using core::testing::SongBuilder;

// Gives the number a kind is stored as, for tests that write effect change entries by hand;
// SongBuilder::effect takes the kind itself.
constexpr std::uint16_t code(EffectKind kind) { return core::effect_kind_code(kind); }

// Two bars of four spaces on one guitar: a triplet (three spaces in the time of two) on spaces
// 4 to 6 with a tempo change on its second space, a volume change, notes with and without
// velocities of their own, a muted string, a stop mark, technique letters and text lines.
core::Song triplet_song() {
    SongBuilder b;
    b.bars(2, 4).guitar();
    // The range excludes its end: spaces 4, 5 and 6 get the pair (2, 3) and are 2/3 of a plain
    // space wide. The grid therefore runs 4, 4.667, 5.333, 6, and space 7 is plain again.
    b.time_pairs(0, 4, 7, 2, 3);
    b.fret(0, 0, 0, 3);
    b.fret(0, 4, 1, 5).letter(0, 4, 1, 'h').velocity(0, 4, 1, 110);
    // Without a velocity of its own the muted string plays at the volume in force. The change at
    // space 2 set that to 80, so the view says "plays":80 and not the track's 96.
    b.cell(0, 5, 2, core::NoteValue::Muted{});
    // A stop mark sounds nothing: the view keeps its stored velocity as "vel":50 but writes no
    // "plays" member.
    b.cell(0, 6, 2, core::NoteValue::Stop{}).velocity(0, 6, 2, 50);
    b.velocity(0, 1, 0, 70);  // on an empty string: no note to carry it
    // There is no note in this cell, so the letter goes to looseEffects as [7,3,"b"] and not into
    // a note's "fx".
    b.letter(0, 7, 3, 'b');
    // The tempo change is on the second space of the triplet, so the tempo map must place it at 4
    // + 2/3 on the grid, not at 5. The effect list still names it by its space, 5.
    b.effect(0, 2, EffectKind::Volume, 80).effect(0, 5, EffectKind::Tempo, 90);
    b.track_at(0).top_text = true;
    // Only the top line is switched on. The 'Z' is stored all the same, and the view must leave it
    // out, with hasBottomText false and bottomText empty.
    b.text(0, 1, TextLine::Top, 'A').text(0, 3, TextLine::Bottom, 'Z');
    core::Song song = b.build();
    song.title = "Triplets";
    return song;
}

// Two bars give three entries in "bars", the last being the closing line at space 8. Likewise "x"
// has nine positions for eight spaces. Tempo map positions are 64-bit and print as
// 4.666666666666667, while the grid is 32-bit and prints the same place as 4.6666665. The
// comparison is character for character, so number formatting and member order count too.
const char* const kTripletView =
    R"j({"path":"","title":"Triplets","artist":"","album":"","transcribedBy":"","comment":"","tempo":120.0,)j"
    R"j("version":114,"length":8,"bars":[{"space":0,"double":false,"openRepeat":false,"closeRepeat":null},)j"
    R"j({"space":4,"double":false,"openRepeat":false,"closeRepeat":null},)j"
    R"j({"space":8,"double":false,"openRepeat":false,"closeRepeat":null}],)j"
    R"j("tempoMap":[[0.0,120.0],[4.666666666666667,90.0]],)j"
    R"j("tracks":[{"id":"","name":"Track 1 - Electric Guitar (clean)","strings":6,)j"
    R"j("labels":["E","A","D","G","B","E"],"openKeys":[40,45,50,55,59,64],"percussion":false,)j"
    R"j("highestFret":24,"spaceCount":8,"x":[0.0,1.0,2.0,3.0,4.0,4.6666665,5.3333335,6.0,7.0],)j"
    R"j("notes":[{"s":0,"g":0,"t":"3","fret":3,"plays":96},)j"
    R"j({"s":4,"g":1,"t":"5","fx":"h","fret":5,"vel":110,"plays":110},)j"
    R"j({"s":5,"g":2,"t":"x","plays":80},{"s":6,"g":2,"t":"*","vel":50}],)j"
    R"j("looseEffects":[[7,3,"b"]],"hasTopText":true,"hasBottomText":false,"topText":[[1,"A"]],"bottomText":[],)j"
    R"j("effects":[{"s":2,"letter":"V","detail":"Volume 80","kind":"volume","value":80},)j"
    R"j({"s":5,"letter":"T","detail":"Tempo 90","kind":"tempo","value":90}],)j"
    R"j("regions":[{"from":4,"to":7,"spaces":3,"inTimeOf":2}],)j"
    R"j("settings":{"kind":{"type":"guitar","strings":6},"program":27,"letsRing":true,"bank":0,"volume":96,)j"
    R"j("pan":64,"reverb":0,"chorus":0,"modulation":0,"pitchBend":0,"transpose":0,"midiChannel":-1,)j"
    R"j("displayMidiNumbers":false},"automation":[],)j"
    R"j("instruments":[{"s":0,"program":27,"name":"Electric Guitar (clean)",)j"
    R"j("title":"Track 1 - Electric Guitar (clean)"}]}],"warnings":[]})j";

// Three bars of four spaces: a repeat over the first two (two passes) with a tempo change inside
// it, a double bar before the third. Track 1 (set-up "Lead", mixer automation) changes its
// instrument four times, twice at one space and once to the program already in force; track 2
// plays on MIDI channel 9 and has no set-up.
core::Song repeat_song() {
    SongBuilder b;
    // An open mark shows on the line where its bar starts, a close mark on the line where its bar
    // ends. The close on the second bar therefore appears at space 8, on the same line as the
    // double mark of the third bar.
    b.bars(3, 4).bar_marks(0, core::kBarOpenRepeat).bar_marks(1, core::kBarCloseRepeat, 2);
    b.bar_marks(2, core::kBarDouble);
    b.tempo(100).guitar().guitar();
    // 128 + 29 has the high bit set: the effect list keeps the raw value 157 but names program 29.
    // Of the two changes at space 2 only the later one reaches the instrument list, while the
    // effect list shows both in stored order.
    b.effect(0, 2, EffectKind::Instrument, 30).effect(0, 2, EffectKind::Instrument, 128 + 29);
    // Program 29 is already in force when space 5 is reached, so this change is listed among the
    // effects but adds no instrument entry.
    b.effect(0, 4, EffectKind::Tempo, 140).effect(0, 5, EffectKind::Instrument, 29);
    b.effect(0, 9, EffectKind::Instrument, 27);
    b.fret(0, 4, 0, 7).velocity(0, 4, 0, 127);
    // The channel alone makes the track percussion and names it "Drums"; its settings still
    // describe a six-string guitar.
    b.track_at(1).midi_channel = 9;
    // On a percussion track the change shows as an effect only, and the instrument list keeps its
    // single first entry.
    b.fret(1, 0, 0, 0).effect(1, 4, EffectKind::Instrument, 40);
    return b.build();
}

// Makes set-ups for the first track only, so the second track of a two-track song shows the
// defaults. The one automation point sets the volume of "mix" to 90 at space 4 without a ramp,
// which the view words as "Mixer · Volume → 90".
std::vector<TrackSetupInfo> lead_setup() {
    project::TrackSetup lead;
    lead.id = "t-1";
    lead.name = "Lead";
    lead.automation = {{4, "mix", "volume", 90.0f, false}};
    const std::vector<project::TrackSetup> setups{lead};
    return track_setup_infos(setups, {});
}

// The view must hand these on unchanged and in this order; they do not depend on the song they are
// passed with.
const std::vector<std::string> kWarnings{"Header checksum does not match.", "Data checksum does not match."};

const char* const kRepeatView =
    R"j({"path":"/songs/Repeat me.kve","title":"","artist":"","album":"","transcribedBy":"","comment":"",)j"
    R"j("tempo":100.0,"version":114,"length":12,)j"
    R"j("bars":[{"space":0,"double":false,"openRepeat":true,"closeRepeat":null},)j"
    R"j({"space":4,"double":false,"openRepeat":false,"closeRepeat":null},)j"
    R"j({"space":8,"double":true,"openRepeat":false,"closeRepeat":2},)j"
    R"j({"space":12,"double":false,"openRepeat":false,"closeRepeat":null}],)j"
    R"j("tempoMap":[[0.0,100.0],[4.0,140.0]],)j"
    R"j("tracks":[{"id":"t-1","name":"Lead","strings":6,"labels":["E","A","D","G","B","E"],)j"
    R"j("openKeys":[40,45,50,55,59,64],"percussion":false,"highestFret":24,"spaceCount":12,)j"
    R"j("x":[0.0,1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0],)j"
    R"j("notes":[{"s":4,"g":0,"t":"7","fret":7,"vel":127,"plays":127}],"looseEffects":[],)j"
    R"j("hasTopText":false,"hasBottomText":false,"topText":[],"bottomText":[],)j"
    R"j("effects":[{"s":2,"letter":"I","detail":"Instrument 30 - Distortion Guitar","kind":"instrument","value":30},)j"
    R"j({"s":2,"letter":"I","detail":"Instrument 29 - Overdriven Guitar","kind":"instrument","value":157},)j"
    R"j({"s":4,"letter":"T","detail":"Tempo 140","kind":"tempo","value":140},)j"
    R"j({"s":5,"letter":"I","detail":"Instrument 29 - Overdriven Guitar","kind":"instrument","value":29},)j"
    R"j({"s":9,"letter":"I","detail":"Instrument 27 - Electric Guitar (clean)","kind":"instrument","value":27}],)j"
    R"j("regions":[],)j"
    R"j("settings":{"kind":{"type":"guitar","strings":6},"program":27,"letsRing":true,"bank":0,"volume":96,)j"
    R"j("pan":64,"reverb":0,"chorus":0,"modulation":0,"pitchBend":0,"transpose":0,"midiChannel":-1,)j"
    R"j("displayMidiNumbers":false},)j"
    R"j("automation":[{"s":4,"effect":"mix","effectName":"Mixer","param":"volume","paramLabel":"Volume",)j"
    R"j("unit":"","value":90.0,"ramp":false,"detail":"Mixer · Volume → 90"}],)j"
    R"j("instruments":[{"s":0,"program":27,"name":"Electric Guitar (clean)","title":"Lead"},)j"
    R"j({"s":2,"program":29,"name":"Overdriven Guitar","title":"Lead"},)j"
    R"j({"s":9,"program":27,"name":"Electric Guitar (clean)","title":"Lead"}]},)j"
    R"j({"id":"","name":"Track 2 - Drums","strings":6,"labels":["E","A","D","G","B","E"],)j"
    R"j("openKeys":[40,45,50,55,59,64],"percussion":true,"highestFret":24,"spaceCount":12,)j"
    R"j("x":[0.0,1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0],)j"
    R"j("notes":[{"s":0,"g":0,"t":"0","fret":0,"plays":96}],"looseEffects":[],)j"
    R"j("hasTopText":false,"hasBottomText":false,"topText":[],"bottomText":[],)j"
    R"j("effects":[{"s":4,"letter":"I","detail":"Instrument 40 - Violin","kind":"instrument","value":40}],)j"
    R"j("regions":[],)j"
    R"j("settings":{"kind":{"type":"guitar","strings":6},"program":27,"letsRing":true,"bank":0,"volume":96,)j"
    R"j("pan":64,"reverb":0,"chorus":0,"modulation":0,"pitchBend":0,"transpose":0,"midiChannel":9,)j"
    R"j("displayMidiNumbers":false},"automation":[],)j"
    R"j("instruments":[{"s":0,"program":27,"name":"Drums","title":"Track 2 - Drums"}]}],)j"
    R"j("warnings":["Header checksum does not match.","Data checksum does not match."]})j";

// Without a path, set-ups or warnings the view has an empty path, empty track ids, default track
// names and an empty warning list.
TEST(SongView, GoldenTripletSong) {
    EXPECT_EQ(song_view_compact(song_view(std::nullopt, triplet_song(), {}, {})), kTripletView);
}

TEST(SongView, GoldenRepeatSong) {
    const std::vector<TrackSetupInfo> setups = lead_setup();
    EXPECT_EQ(song_view_compact(song_view("/songs/Repeat me.kve", repeat_song(), setups, kWarnings)), kRepeatView);
}

// The key order of both forms, checked by Python's own JSON reader: the compact form lists every
// record's members in its declared order, leaving out exactly the omitted ones; the value form
// sorts every object's members by key; both hold the same members and values (a 32-bit float
// of the value form is its exact widening).
TEST(SongView, KeyOrderOfBothFormsByPython) {
    // The check needs a Python interpreter, so a machine without one reports the test as skipped
    // and not as failed.
    if (!project::testing::have_python()) GTEST_SKIP() << "python3 is not installed";
    base::testing::TempFolder folder("song_view");
    const std::vector<TrackSetupInfo> setups = lead_setup();
    core::Song song = repeat_song();
    const core::Song triplets = triplet_song();
    // The triplet track brings what the repeat song lacks: a time region, technique letters, a
    // loose letter, a muted string and a stop mark. The script fails if a kind of record never
    // turns up, so the combined song must contain at least one of each.
    song.tracks.push_back(triplets.tracks[0]);
    // The track came from a song of 8 spaces and joins one of 12. Its space count, its cells and
    // its time pairs have to grow together, or the stored arrays would no longer match the count.
    song.tracks.back().space_count = 12;
    // The added bytes are zero, which reads as empty cells without letters or text.
    song.tracks.back().notes.resize(12 * core::kSpaceBytes);
    // Two bytes for each of the 12 spaces make 24. The new ones are filled with 1, and the pair
    // (1, 1) is a plain space, so the triplet stays the only region.
    song.tracks.back().time_regions->resize(24, 1);
    // A distance of 0 puts the change on the same space as the one before it, space 5. Read as a
    // signed number, 0xfff0 is -16, which brings a negative value into both JSON forms.
    song.tracks.back().effect_changes.push_back({0, code(EffectKind::PitchBend), 2, 0xfff0});
    // Switches on the line that holds the 'Z' at space 3, so that bottomText is not empty in the
    // comparison.
    song.tracks.back().bottom_text = true;
    const SongView view = song_view("x.kve", song, setups, kWarnings);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the script opens it. The same holds for the next line.
    std::ofstream(folder.path / "compact.json") << song_view_compact(view);
    std::ofstream(folder.path / "value.json") << json::write_compact(song_view_value(view));
    // Objects are read as lists of pairs, so that the script sees the keys in the order they were
    // written. It checks that a note has "fret" unless it is "x" or "*", and "plays" unless it is
    // "*". When the two forms are compared, numbers that differ as doubles still pass if they
    // round to the same 32-bit float, as 4.6666665 and 4.666666507720947 do.
    const char* script = R"py(
import json, struct, sys

ORDER = {
    "song": ["path", "title", "artist", "album", "transcribedBy", "comment", "tempo", "version", "length",
             "bars", "tempoMap", "tracks", "warnings"],
    "bar": ["space", "double", "openRepeat", "closeRepeat"],
    "track": ["id", "name", "strings", "labels", "openKeys", "percussion", "highestFret", "spaceCount", "x",
              "notes", "looseEffects", "hasTopText", "hasBottomText", "topText", "bottomText", "effects",
              "regions", "settings", "automation", "instruments"],
    "note": ["s", "g", "t", "fx", "fret", "vel", "plays"],
    "effect": ["s", "letter", "detail", "kind", "value"],
    "region": ["from", "to", "spaces", "inTimeOf"],
    "settings": ["kind", "program", "letsRing", "bank", "volume", "pan", "reverb", "chorus", "modulation",
                 "pitchBend", "transpose", "midiChannel", "displayMidiNumbers"],
    "automation": ["s", "effect", "effectName", "param", "paramLabel", "unit", "value", "ramp", "detail"],
    "instrument": ["s", "program", "name", "title"],
}
errors = []
seen = set()

def keys(pairs):
    return [k for k, _ in pairs]

def record(pairs, name, optional=()):
    seen.add(name)
    want = [k for k in ORDER[name] if k not in optional or k in keys(pairs)]
    if keys(pairs) != want:
        errors.append("%s: %s, expected %s" % (name, keys(pairs), want))
    return dict(pairs)

compact = json.load(open("compact.json"), object_pairs_hook=list)
song = record(compact, "song")
for bar in song["bars"]:
    record(bar, "bar")
for t in song["tracks"]:
    track = record(t, "track")
    for n in track["notes"]:
        note = record(n, "note", ("fx", "fret", "vel", "plays"))
        if ("fret" in note) != (note["t"] not in ("x", "*")):
            errors.append("fret of %s" % note)
        if ("plays" in note) != (note["t"] != "*"):
            errors.append("plays of %s" % note)
    for e in track["effects"]:
        record(e, "effect")
    for r in track["regions"]:
        record(r, "region")
    settings = record(track["settings"], "settings")
    if keys(settings["kind"])[0] != "type":
        errors.append("kind: %s" % settings["kind"])
    for a in track["automation"]:
        record(a, "automation")
    for i in track["instruments"]:
        record(i, "instrument")
if seen != set(ORDER):
    errors.append("records never seen: %s" % (set(ORDER) - seen))

def sorted_objects(v, where):
    if isinstance(v, list) and v and isinstance(v[0], tuple):
        if keys(v) != sorted(keys(v)):
            errors.append("value form unsorted at %s: %s" % (where, keys(v)))
        for k, e in v:
            sorted_objects(e, where + "." + k)
    elif isinstance(v, list):
        for e in v:
            sorted_objects(e, where + "[]")

value_text = open("value.json").read()
sorted_objects(json.loads(value_text, object_pairs_hook=list), "song")

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]

def same(a, b, where):
    if isinstance(a, dict) and isinstance(b, dict):
        if set(a) != set(b):
            errors.append("members differ at %s: %s / %s" % (where, sorted(a), sorted(b)))
        for k in a.keys() & b.keys():
            same(a[k], b[k], where + "." + k)
    elif isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            errors.append("lengths differ at %s" % where)
        for x, y in zip(a, b):
            same(x, y, where + "[]")
    elif isinstance(a, float) and isinstance(b, float):
        if a != b and f32(a) != f32(b):
            errors.append("numbers differ at %s: %r / %r" % (where, a, b))
    elif a != b or type(a) != type(b):
        errors.append("values differ at %s: %r / %r" % (where, a, b))

same(json.loads(open("compact.json").read()), json.loads(value_text), "song")
for e in errors[:20]:
    print(e)
sys.exit(1 if errors else 0)
)py";
    // The script opens both files by bare name, so it has to run in the temporary folder. It
    // prints up to twenty errors and exits with 1 if there were any.
    EXPECT_EQ(project::testing::run_python(folder.path, script), 0);
}

// The value form has the members of the compact form, sorted; its 32-bit floats are widened.
TEST(SongView, ValueFormSortsMembersAndWidensFloats) {
    const std::string text = json::write_compact(song_view_value(song_view(std::nullopt, triplet_song(), {}, {})));
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // that the text begins with these members.
    EXPECT_EQ(text.rfind(R"j({"album":"","artist":"","bars":[{"closeRepeat":null,"double":false,)j", 0), 0u) << text;
    // 4.6666665 is the short form of a 32-bit float; widened to 64 bits, the same number needs the
    // digits 4.666666507720947. Whole numbers look alike in both forms.
    EXPECT_NE(text.find(R"j("x":[0.0,1.0,2.0,3.0,4.0,4.666666507720947,5.333333492279053,6.0,7.0])j"),
              std::string::npos);
    // The compact form writes this note as s, g, t, fx, fret, vel, plays; here the same members
    // come in alphabetical order.
    EXPECT_NE(text.find(R"j({"fret":5,"fx":"h","g":1,"plays":110,"s":4,"t":"5","vel":110})j"), std::string::npos);
    EXPECT_NE(text.find(R"j({"g":2,"s":6,"t":"*","vel":50})j"), std::string::npos);
}

// The view holds the texts raw: the quotes and the line break compare equal to the song's own
// strings, and escaping is left to the JSON writer. A missing path and an empty one give the same
// empty string.
TEST(SongView, PathTextsAndWarnings) {
    core::Song song = triplet_song();
    song.artist = "A \"quoted\" name";
    song.album = "Album";
    song.transcribed_by = "Me";
    song.comment = "line\nbreak";
    const std::vector<std::string> warnings{"File length differs from the length in its header."};
    const SongView view = song_view("/tmp/a.kve", song, {}, warnings);
    EXPECT_EQ(view.path, "/tmp/a.kve");
    EXPECT_EQ(view.artist, song.artist);
    EXPECT_EQ(view.album, "Album");
    EXPECT_EQ(view.transcribed_by, "Me");
    EXPECT_EQ(view.comment, "line\nbreak");
    EXPECT_EQ(view.warnings, warnings);
    EXPECT_EQ(song_view(std::nullopt, song, {}, {}).path, "");
    EXPECT_EQ(song_view("", song, {}, {}).path, "");
}

// ---- tempo map

TEST(SongView, TempoMap) {
    // The changes are listed by absolute space, in whatever order the case needs; SongBuilder
    // turns them into the song's stored entries. The expected map holds pairs of grid position and
    // tempo, and as these songs have only plain spaces, position and space number agree.
    struct Case {
        const char* name;
        std::uint16_t base;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> changes;  // space, BPM on track 1
        bool repeat;                                                    // bars 1-2 repeat once more
        std::vector<std::pair<double, double>> map;
    };
    // The first pair is at position 0 in every case, holding either the base tempo or the change
    // that replaces it. The limits apply to the map: 10 becomes 30 and 900 becomes 500. The effect
    // list, by contrast, shows a tempo change with its stored number.
    const std::vector<Case> cases = {
        {"no changes", 120, {}, false, {{0, 120}}},
        {"a change at space 0 replaces the base tempo", 120, {{0, 75}}, false, {{0, 75}}},
        {"changes in song order", 90, {{8, 140}, {4, 60}}, false, {{0, 90}, {4, 60}, {8, 140}}},
        {"repeats are not unrolled", 90, {{4, 60}}, true, {{0, 90}, {4, 60}}},
        {"clamped to 30..500", 90, {{2, 10}, {6, 900}}, false, {{0, 90}, {2, 30}, {6, 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        b.bars(3, 4).tempo(c.base).guitar();
        // The repeat covers the change at space 4. An unrolled map would name that change a second
        // time and move everything after it.
        if (c.repeat) b.bar_marks(0, core::kBarOpenRepeat).bar_marks(1, core::kBarCloseRepeat, 2);
        for (const auto& [space, bpm] : c.changes) b.effect(0, space, EffectKind::Tempo, bpm);
        EXPECT_EQ(song_view(std::nullopt, b.build(), {}, {}).tempo_map, c.map);
    }
}

// A song of no spaces renders no tempo at all; the view still starts with the base tempo.
TEST(SongView, TempoMapOfAnEmptySong) {
    // No call to bars, so the song has a track but no spaces.
    SongBuilder b;
    b.tempo(133).guitar();
    const SongView view = song_view(std::nullopt, b.build(), {}, {});
    EXPECT_EQ(view.tempo_map, (std::vector<std::pair<double, double>>{{0, 133}}));
    EXPECT_EQ(view.length, 0u);
    ASSERT_EQ(view.tracks.size(), 1u);
    // The grid has one position more than the track has spaces, so even a track without spaces has
    // its starting position 0.
    EXPECT_EQ(view.tracks[0].x, std::vector<float>{0.0f});
    EXPECT_TRUE(view.tracks[0].notes.empty());
}

// ---- set-ups

TEST(SongView, TracksBeyondTheSetUps) {
    SongBuilder b;
    // Three tracks against the two set-ups below: set-ups are matched to tracks by position, and
    // the third track has none.
    b.bars(1, 4).guitar().bass(4).track(core::InstrumentKind::Drums{});
    // Gives the second track a second instrument entry, to show that later entries take their
    // title from the set-up as well as the first one.
    b.effect(1, 1, EffectKind::Instrument, 34);
    project::TrackSetup first;
    first.id = "t-7";
    project::TrackSetup second;
    second.id = "t-2";
    // An empty name is not the same as no name. The first set-up leaves its name unset and gets
    // the default label; this one sets it to "" and the track is shown with an empty name and
    // empty titles.
    second.name = "";
    // No effect called "fx-1" is known here, so the detail falls back to "(removed effect)" and to
    // the bare parameter name "gain". The point is kept and not dropped.
    second.automation = {{0, "fx-1", "gain", 1.0f, false}};
    const std::vector<project::TrackSetup> setups{first, second};
    const SongView view = song_view(std::nullopt, b.build(), track_setup_infos(setups, {}), {});
    ASSERT_EQ(view.tracks.size(), 3u);
    // A set-up without a name: its id, the default label.
    EXPECT_EQ(view.tracks[0].id, "t-7");
    EXPECT_EQ(view.tracks[0].name, "Track 1 - Electric Guitar (clean)");
    EXPECT_EQ(view.tracks[0].instruments[0].title, "Track 1 - Electric Guitar (clean)");
    // A set-up whose name is empty still names the track.
    EXPECT_EQ(view.tracks[1].name, "");
    ASSERT_EQ(view.tracks[1].instruments.size(), 2u);
    EXPECT_EQ(view.tracks[1].instruments[1].title, "");
    ASSERT_EQ(view.tracks[1].automation.size(), 1u);
    EXPECT_EQ(view.tracks[1].automation[0].detail, "(removed effect) · gain → 1");
    // No set-up: no id, the default label, no automation, titles from the track number.
    EXPECT_EQ(view.tracks[2].id, "");
    EXPECT_EQ(view.tracks[2].name, "Track 3 - Drums");
    EXPECT_TRUE(view.tracks[2].automation.empty());
    EXPECT_EQ(view.tracks[2].instruments,
              (std::vector<InstrumentView>{{0, 0, "Drums", "Track 3 - Drums"}}));
}

// ---- strings

TEST(SongView, StringLabelsAndOpenKeys) {
    // The tuning column holds offsets, not keys; the expected keys are what is left after adding
    // them to the standard ones.
    struct Case {
        const char* name;
        std::uint8_t strings;
        std::vector<std::int8_t> tuning;
        bool numbers;
        std::vector<std::string> labels;
        std::vector<std::int16_t> keys;
    };
    // Positions 1 to 6 add their offset to 40, 45, 50, 55, 59 and 64, while positions 7 and 8 add
    // it to 0. So an offset of 1 on position 2 gives 45 + 1 = 46, "Bb". Names wrap below zero: 40
    // - 41 = -1 is a "B", as is -13. In the last case eight offsets are given but only the four
    // strings of the track are read.
    const std::vector<Case> cases = {
        {"standard, flats", 6, {0, 1, 0, -1, 0, 3}, false, {"E", "Bb", "D", "Gb", "B", "G"}, {40, 46, 50, 54, 59, 67}},
        {"numbers", 6, {0, 0, 0, 0, 0, 0}, true, {"40", "45", "50", "55", "59", "64"}, {40, 45, 50, 55, 59, 64}},
        {"positions 7 and 8 hold their key in the offset", 8, {0, 0, 0, 0, 0, 0, 35, 61},
         false, {"E", "A", "D", "G", "B", "E", "B", "Db"}, {40, 45, 50, 55, 59, 64, 35, 61}},
        {"negative keys, flats", 8, {-41, -46, 0, 0, 0, 0, -3, -13},
         false, {"B", "B", "D", "G", "B", "E", "A", "B"}, {-1, -1, 50, 55, 59, 64, -3, -13}},
        {"negative keys, numbers", 8, {-41, 0, 0, 0, 0, 0, -128, 127},
         true, {"-1", "45", "50", "55", "59", "64", "-128", "127"}, {-1, 45, 50, 55, 59, 64, -128, 127}},
        {"fewer strings", 4, {-12, -12, -12, -12, 5, 5, 5, 5}, false, {"E", "A", "D", "G"}, {28, 33, 38, 43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 2);
        track.strings = c.strings;
        // Clears all offsets first, since a case may list fewer of them than the track can hold.
        track.tuning = {};
        for (std::size_t i = 0; i < c.tuning.size(); ++i) track.tuning[i] = c.tuning[i];
        track.display_midi_numbers = c.numbers;
        const TrackView view = track_view(track, 0, nullptr);
        EXPECT_EQ(view.strings, c.strings);
        EXPECT_EQ(view.labels, c.labels);
        EXPECT_EQ(view.open_keys, c.keys);
    }
}

// The kind is worked out from the drum flag, the string count and two tuning offsets, and the
// cases sit on both sides of each limit. The track is always created as a six-string guitar and
// then overwritten, so the result can only come from the stored values.
TEST(SongView, KindFromStringsAndTuning) {
    struct Case {
        const char* name;
        std::uint8_t strings;
        std::int8_t first_offset;  // position 1
        std::int8_t fifth_offset;  // position 5
        bool drums;
        std::uint8_t channel;
        const char* kind;
    };
    // The drum flag gives drums. Four strings are a bass. Five are a banjo if the fifth offset is
    // above 0, otherwise a bass. Six are a bass if the first offset is -8 or lower, otherwise a
    // guitar. Seven and eight are guitars whatever the tuning, and the counts 0 and 3 fall back to
    // a guitar of six strings.
    const Case cases[] = {
        {"drum flag", 6, 0, 0, true, 255, R"j({"type":"drums"})j"},
        {"channel 9 alone is no drum kind", 6, 0, 0, false, 9, R"j({"type":"guitar","strings":6})j"},
        {"four strings", 4, 0, 0, false, 255, R"j({"type":"bass","strings":4})j"},
        {"five strings tuned down", 5, 0, -16, false, 255, R"j({"type":"bass","strings":5})j"},
        {"five strings, fifth at 0", 5, 0, 0, false, 255, R"j({"type":"bass","strings":5})j"},
        {"five strings, fifth tuned up", 5, 0, 1, false, 255, R"j({"type":"banjo"})j"},
        {"six strings, first at -8", 6, -8, 0, false, 255, R"j({"type":"bass","strings":6})j"},
        {"six strings, first at -7", 6, -7, 0, false, 255, R"j({"type":"guitar","strings":6})j"},
        {"seven strings", 7, -20, 0, false, 255, R"j({"type":"guitar","strings":7})j"},
        {"eight strings", 8, 0, 0, false, 255, R"j({"type":"guitar","strings":8})j"},
        {"three strings", 3, 0, 0, false, 255, R"j({"type":"guitar","strings":6})j"},
        {"no strings", 0, 0, 0, false, 255, R"j({"type":"guitar","strings":6})j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 1);
        track.strings = c.strings;
        track.tuning = {};
        track.tuning[0] = c.first_offset;
        track.tuning[4] = c.fifth_offset;
        track.drums = c.drums;
        track.midi_channel = c.channel;
        EXPECT_EQ(json::write_compact(track_view(track, 0, nullptr).settings.kind), c.kind);
    }
}

// Gives the settings values that differ from one another, so that two members exchanged by mistake
// would show up in the JSON text.
TEST(SongView, SettingsFromTheTrackBytes) {
    core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 1);
    // The high bit is a flag of its own: with it set, letsRing is false, and the remaining seven
    // bits are program 30. The first instrument entry must use the stripped number too.
    track.program = 0x80 | 30;
    track.bank = 3;
    // The track's own volume is passed on as stored, even above 127, whereas the volume of an
    // effect change is capped at 127.
    track.volume = 200;
    track.pan = 5;
    track.reverb = 6;
    track.chorus = 7;
    track.modulation = 8;
    track.pitch_bend = -300;
    track.transpose = -12;
    track.midi_channel = 15;
    track.highest_fret = 0;
    track.display_midi_numbers = true;
    const TrackView view = track_view(track, 0, nullptr);
    EXPECT_EQ(json::write_compact(view.settings),
              R"j({"kind":{"type":"guitar","strings":6},"program":30,"letsRing":false,"bank":3,"volume":200,)j"
              R"j("pan":5,"reverb":6,"chorus":7,"modulation":8,"pitchBend":-300,"transpose":-12,"midiChannel":15,)j"
              R"j("displayMidiNumbers":true})j");
    EXPECT_EQ(view.highest_fret, 0);
    EXPECT_EQ(view.instruments[0].program, 30);
}

// ---- cells

TEST(SongView, CellBytes) {
    // A case sets one cell, on space 1 and string 2, so both numbers appear in the output whenever
    // something is written.
    struct Case {
        std::uint8_t cell;
        std::uint8_t letter;
        const char* notes;  // the notes written, then the loose letters
        const char* loose;
    };
    // Cell bytes from 128 up are frets, the byte less 128, so 128 + 12 is fret 12 and 255 is fret
    // 127. 17 is a muted string and 18 a stop mark; the other values tried, such as 5, 16, 19 and
    // 127, are no note. A letter counts from 33 to 126, so 0, 32, 127 and 200 are dropped. Without
    // a note, a letter that counts becomes a loose one.
    const Case cases[] = {
        {0, 0, "[]", "[]"},
        {0, 'h', "[]", R"j([[1,2,"h"]])j"},
        {5, '~', "[]", R"j([[1,2,"~"]])j"},
        {16, '!', "[]", R"j([[1,2,"!"]])j"},
        {19, 0, "[]", "[]"},
        {127, 'x', "[]", R"j([[1,2,"x"]])j"},
        {0, 32, "[]", "[]"},
        {0, 127, "[]", "[]"},
        {17, 0, R"j([{"s":1,"g":2,"t":"x","plays":96}])j", "[]"},
        {18, 'p', R"j([{"s":1,"g":2,"t":"*","fx":"p"}])j", "[]"},
        {128, 0, R"j([{"s":1,"g":2,"t":"0","fret":0,"plays":96}])j", "[]"},
        {128 + 12, 's', R"j([{"s":1,"g":2,"t":"12","fx":"s","fret":12,"plays":96}])j", "[]"},
        {255, 200, R"j([{"s":1,"g":2,"t":"127","fret":127,"plays":96}])j", "[]"},
        {128 + 3, 33, R"j([{"s":1,"g":2,"t":"3","fx":"!","fret":3,"plays":96}])j", "[]"},
        {128 + 3, 126, R"j([{"s":1,"g":2,"t":"3","fx":"~","fret":3,"plays":96}])j", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell) + " / " + std::to_string(c.letter));
        // Nothing changes the volume here, so the 96 in the expected texts is the volume that a
        // new track starts with.
        core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 3);
        core::testing::set_cell(track, 1, 2, c.cell, c.letter);
        const TrackView view = track_view(track, 0, nullptr);
        EXPECT_EQ(json::write_compact(view.notes), c.notes);
        EXPECT_EQ(json::write_compact(view.loose_effects), c.loose);
    }
}

// Cells of strings the track does not have are not read; cells come by space, then string.
TEST(SongView, CellOrderAndStringsBeyondTheTrack) {
    core::SongTrack track = core::new_track(core::InstrumentKind::Bass{4}, 2);
    core::testing::set_cell(track, 0, 3, 128 + 1);
    // String index 4 lies outside a four-string track, whose strings are 0 to 3, yet the cell can
    // still be stored. Neither its note nor its letter may appear, which is why the loose letters
    // are checked as well.
    core::testing::set_cell(track, 0, 4, 128 + 2, 'h');
    core::testing::set_cell(track, 1, 0, 128 + 3);
    core::testing::set_cell(track, 0, 1, 128 + 4);
    const TrackView view = track_view(track, 0, nullptr);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> places;
    for (const NoteView& n : view.notes) places.emplace_back(n.s, n.g);
    EXPECT_EQ(places, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{0, 1}, {0, 3}, {1, 0}}));
    EXPECT_TRUE(view.loose_effects.empty());
}

// What a note plays with: its own velocity, else the volume in force at its space.
TEST(SongView, VelocitiesAndVolumes) {
    SongBuilder b;
    b.bars(1, 8).guitar();
    b.track_at(0).volume = 70;
    for (std::uint32_t s = 0; s < 8; ++s) b.fret(0, s, 0, 1);
    // The second call sets a velocity on string 1, which has no note, and must not disturb the
    // note on string 0 of that space. The velocity 0 at space 7 is a real value and must not be
    // taken for a missing one.
    b.velocity(0, 1, 0, 5).velocity(0, 1, 1, 9).velocity(0, 7, 0, 0);
    b.effect(0, 3, EffectKind::Volume, 40).effect(0, 5, EffectKind::Volume, 300);
    // The track is copied out of a temporary song view, which is gone at the end of this
    // statement, so a reference here would dangle.
    const TrackView view = song_view(std::nullopt, b.build(), {}, {}).tracks.at(0);
    struct Expect {
        std::optional<std::uint8_t> vel;
        std::uint8_t plays;
    };
    // The track volume 70 holds until space 3 sets 40, and space 5 asks for 300, which is capped
    // at 127. Spaces 1 and 7 have velocities of their own, 5 and 0, and these win over the volume
    // in force.
    const Expect expected[] = {{{}, 70}, {5, 5}, {{}, 70}, {{}, 40}, {{}, 40}, {{}, 127}, {{}, 127}, {0, 0}};
    ASSERT_EQ(view.notes.size(), 8u);
    for (std::uint32_t s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(view.notes[s].vel, expected[s].vel);
        EXPECT_EQ(view.notes[s].plays, expected[s].plays);
    }
}

// A line's flag decides whether its stored characters are shown at all, and the same characters
// are stored in all four cases. Of these, only the printable ones other than the space come
// through: '!' and '~' are the two ends of that range, while ' ', 0x1f and 0x7f are left out.
TEST(SongView, TextLines) {
    struct Case {
        bool top;
        bool bottom;
        const char* top_text;
        const char* bottom_text;
    };
    const Case cases[] = {
        {false, false, "[]", "[]"},
        {true, false, R"j([[0,"!"],[2,"~"]])j", "[]"},
        {false, true, "[]", R"j([[1,"b"],[3,"\""]])j"},
        {true, true, R"j([[0,"!"],[2,"~"]])j", R"j([[1,"b"],[3,"\""]])j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + std::to_string(c.bottom));
        SongBuilder b;
        b.bars(1, 5).guitar();
        b.text(0, 0, TextLine::Top, '!').text(0, 1, TextLine::Top, ' ').text(0, 2, TextLine::Top, '~');
        b.text(0, 3, TextLine::Top, '\x7f');
        b.text(0, 1, TextLine::Bottom, 'b').text(0, 3, TextLine::Bottom, '"').text(0, 4, TextLine::Bottom, '\x1f');
        b.track_at(0).top_text = c.top;
        b.track_at(0).bottom_text = c.bottom;
        const TrackView view = song_view(std::nullopt, b.build(), {}, {}).tracks.at(0);
        EXPECT_EQ(view.has_top_text, c.top);
        EXPECT_EQ(view.has_bottom_text, c.bottom);
        EXPECT_EQ(json::write_compact(view.top_text), c.top_text);
        EXPECT_EQ(json::write_compact(view.bottom_text), c.bottom_text);
    }
}

// ---- effect changes

TEST(SongView, EffectChangeKinds) {
    struct Case {
        std::uint16_t code;
        std::uint16_t p;
        const char* view;  // "" for none
    };
    // Codes 0, 11 and 0xffff are no known kind and give no entry. Strokes ignore their parameter
    // and show 0. Tempo and instrument keep the raw number as value, though the instrument is
    // named by its low seven bits, so 65535 names program 127. Volume, pan, chorus, reverb and
    // modulation are capped at 127. Pitch bend is read as signed and held within -2400 to 2400, so
    // 0x8000, which is -32768, becomes -2400.
    const Case cases[] = {
        {0, 5, ""},
        {11, 5, ""},
        {0xffff, 5, ""},
        {1, 9, R"j({"s":1,"letter":"D","detail":"Stroke down","kind":"strokeDown","value":0})j"},
        {2, 9, R"j({"s":1,"letter":"U","detail":"Stroke up","kind":"strokeUp","value":0})j"},
        {3, 250, R"j({"s":1,"letter":"T","detail":"Tempo 250","kind":"tempo","value":250})j"},
        {3, 65535, R"j({"s":1,"letter":"T","detail":"Tempo 65535","kind":"tempo","value":65535})j"},
        {4, 128 + 33, R"j({"s":1,"letter":"I","detail":"Instrument 33 - Electric Bass (finger)","kind":"instrument","value":161})j"},
        {4, 65535, R"j({"s":1,"letter":"I","detail":"Instrument 127 - Gunshot","kind":"instrument","value":65535})j"},
        {5, 127, R"j({"s":1,"letter":"V","detail":"Volume 127","kind":"volume","value":127})j"},
        {5, 128, R"j({"s":1,"letter":"V","detail":"Volume 127","kind":"volume","value":127})j"},
        {6, 3, R"j({"s":1,"letter":"+","detail":"Pan 3","kind":"pan","value":3})j"},
        {7, 1000, R"j({"s":1,"letter":"+","detail":"Chorus 127","kind":"chorus","value":127})j"},
        {8, 64, R"j({"s":1,"letter":"+","detail":"Reverb 64","kind":"reverb","value":64})j"},
        {9, 200, R"j({"s":1,"letter":"+","detail":"Modulation 127","kind":"modulation","value":127})j"},
        {10, 2400, R"j({"s":1,"letter":"+","detail":"Pitch bend 2400","kind":"pitchBend","value":2400})j"},
        {10, 2401, R"j({"s":1,"letter":"+","detail":"Pitch bend 2400","kind":"pitchBend","value":2400})j"},
        {10, 65535, R"j({"s":1,"letter":"+","detail":"Pitch bend -1","kind":"pitchBend","value":-1})j"},
        {10, static_cast<std::uint16_t>(-2400), R"j({"s":1,"letter":"+","detail":"Pitch bend -2400","kind":"pitchBend","value":-2400})j"},
        {10, 0x8000, R"j({"s":1,"letter":"+","detail":"Pitch bend -2400","kind":"pitchBend","value":-2400})j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " / " + std::to_string(c.p));
        core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 4);
        // An entry starts with its distance from the previous change and ends with its parameter.
        // As the first entry, a distance of 1 puts it at space 1.
        track.effect_changes = {{1, c.code, 2, c.p}};
        const TrackView view = track_view(track, 0, nullptr);
        // An empty expected text leaves just the brackets, which stand for an empty list.
        EXPECT_EQ(json::write_compact(view.effects), std::string("[") + c.view + "]");
    }
}

// The running position adds every change's distance, of a known kind or not, and is capped at
// the track's last space (0 on a track without spaces).
TEST(SongView, EffectChangePositions) {
    // The expected spaces cover only the changes that are shown, so they may be fewer than the
    // entries.
    struct Case {
        std::uint32_t spaces;
        std::vector<core::EffectChangeEntry> changes;
        std::vector<std::uint32_t> at;
    };
    const std::uint16_t tempo = code(EffectKind::Tempo);
    // First case: 2, then 2 + 0 = 2, then 2 + 3 = 5. In the second, the entries of kind 0 and 42
    // are not shown but still move the position: 2, 5, 6, 7 leaves 5 and 7. Skipping their
    // distances would shift every later change. On 8 spaces the cap is 7, so 7 + 1 stays at 7.
    const std::vector<Case> cases = {
        {8, {{2, tempo, 2, 90}, {0, tempo, 2, 91}, {3, tempo, 2, 92}}, {2, 2, 5}},
        {8, {{2, 0, 2, 90}, {3, tempo, 2, 91}, {1, 42, 2, 1}, {1, tempo, 2, 92}}, {5, 7}},
        {8, {{7, tempo, 2, 90}, {1, tempo, 2, 91}, {65535, tempo, 2, 92}}, {7, 7, 7}},
        {8, {{65535, tempo, 2, 90}, {65535, tempo, 2, 90}}, {7, 7}},
        {0, {{0, tempo, 2, 90}, {5, tempo, 2, 91}}, {0, 0}},
        {1, {{3, tempo, 2, 90}}, {0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, cases[i].spaces);
        track.effect_changes = cases[i].changes;
        const TrackView view = track_view(track, 0, nullptr);
        std::vector<std::uint32_t> at;
        for (const EffectChangeView& e : view.effects) at.push_back(e.s);
        EXPECT_EQ(at, cases[i].at);
    }
}

// ---- instruments

TEST(SongView, InstrumentEntries) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> changes;  // space, parameter
        bool channel9;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> entries;   // space, program
    };
    // Programs are compared by their low seven bits, so 128 + 27 is the 27 already in force and
    // adds nothing. A later change at the same space overwrites the entry there and does not
    // remove it: 30 and then 27 at space 2 leaves an entry for 27, even though 27 was in force
    // before. A change given at space 60 of 8 lands on space 7.
    const std::vector<Case> cases = {
        {"none", {}, false, {{0, 27}}},
        {"the program in force adds nothing", {{3, 27}, {4, 128 + 27}}, false, {{0, 27}}},
        {"a change at space 0 replaces the first entry", {{0, 30}}, false, {{0, 30}}},
        {"two at one space leave the last", {{2, 30}, {2, 31}}, false, {{0, 27}, {2, 31}}},
        {"back to the previous program at one space", {{2, 30}, {2, 27}}, false, {{0, 27}, {2, 27}}},
        {"changes past the end land on the last space", {{5, 40}, {60, 41}}, false, {{0, 27}, {5, 40}, {7, 41}}},
        {"a percussion track keeps its first entry", {{2, 30}, {5, 40}}, true, {{0, 27}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        b.bars(1, 8).guitar();
        for (const auto& [space, p] : c.changes) b.effect(0, space, EffectKind::Instrument, p);
        // The channel is enough to make the track percussion here; its drum flag is not touched.
        if (c.channel9) b.track_at(0).midi_channel = 9;
        const TrackView view = song_view(std::nullopt, b.build(), {}, {}).tracks.at(0);
        std::vector<std::pair<std::uint32_t, std::uint8_t>> entries;
        for (const InstrumentView& i : view.instruments) {
            entries.emplace_back(i.s, i.program);
            // The conditional needs one common type, hence the explicit string. Percussion entries
            // are called "Drums" whatever their program number.
            EXPECT_EQ(i.name, c.channel9 ? "Drums" : std::string(core::gm_program_name(i.program)));
        }
        EXPECT_EQ(entries, c.entries);
    }
}

// The second argument is the track's index from 0, so index 4 is titled "Track 5". A given name
// replaces the whole title but not the instrument name, which still comes from the program. A drum
// track ignores the program for its name but keeps the number in the entry.
TEST(SongView, InstrumentViewTitles) {
    const core::SongTrack guitar = core::new_track(core::InstrumentKind::Guitar{6}, 4);
    const core::SongTrack drums = core::new_track(core::InstrumentKind::Drums{}, 4);
    EXPECT_EQ(instrument_view(guitar, 4, std::nullopt, 2, 73), (InstrumentView{2, 73, "Flute", "Track 5 - Flute"}));
    EXPECT_EQ(instrument_view(guitar, 0, "Solo", 0, 0), (InstrumentView{0, 0, "Acoustic Grand Piano", "Solo"}));
    EXPECT_EQ(instrument_view(drums, 1, std::nullopt, 0, 5), (InstrumentView{0, 5, "Drums", "Track 2 - Drums"}));
}

// ---- grid and regions

TEST(SongView, GridPositions) {
    // The tracks have three spaces, so a case lists six bytes or none, and four positions are
    // expected.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> pairs;  // (in time of, spaces) per space; empty: none stored
        std::vector<float> x;
    };
    // A space is as wide as its first byte divided by its second, and each position is the sum of
    // the widths before it. For (3, 2), (1, 1), (3, 2) the widths are 1.5, 1 and 1.5, giving 0,
    // 1.5, 2.5 and 4. If either byte is 0 the width is 1, which also avoids a division by zero.
    const std::vector<Case> cases = {
        {"no pairs", {}, {0, 1, 2, 3}},
        {"plain pairs", {1, 1, 1, 1, 1, 1}, {0, 1, 2, 3}},
        {"a zero byte is plain", {0, 3, 2, 0, 0, 0}, {0, 1, 2, 3}},
        {"three in the time of two", {2, 3, 2, 3, 2, 3}, {0, 2.0f / 3, 4.0f / 3, 2}},
        {"two in the time of three", {3, 2, 1, 1, 3, 2}, {0, 1.5f, 2.5f, 4}},
        {"equal bytes", {2, 2, 5, 5, 1, 1}, {0, 1, 2, 3}},
        {"five in the time of four", {4, 5, 4, 5, 4, 5}, {0, 0.8f, 1.6f, 2.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 3);
        // No pairs means that the track stores none at all, which differs from storing an empty
        // list.
        if (c.pairs.empty()) track.time_regions.reset();
        else track.time_regions = c.pairs;
        // The floats are compared exactly and not within a tolerance, so a change in how the sums
        // are rounded can fail this test.
        EXPECT_EQ(track_view(track, 0, nullptr).x, c.x);
    }
}

// Neighbouring spaces with the same pair form one region, and "to" is the first space after it.
// "spaces" and "inTimeOf" repeat the two bytes of the pair and say nothing about the region's
// length.
TEST(SongView, Regions) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> pairs;  // (in time of, spaces) per space
        const char* regions;
    };
    // Four spaces of (2, 3) merge into one region from 0 to 4 that still says 3 in the time of 2.
    // A pair with a 0 in it is plain, so (0, 3) ends a region just as (1, 1) does. (2, 2) is a
    // region even though its spaces have the normal width, so regions can't be derived from the
    // grid.
    const std::vector<Case> cases = {
        {"none", {1, 1, 1, 1, 1, 1, 1, 1}, "[]"},
        {"zero bytes", {0, 3, 2, 0, 0, 0, 1, 1}, "[]"},
        {"one region", {1, 1, 2, 3, 2, 3, 2, 3}, R"j([{"from":1,"to":4,"spaces":3,"inTimeOf":2}])j"},
        {"adjacent equal ratios merge", {2, 3, 2, 3, 2, 3, 2, 3},
         R"j([{"from":0,"to":4,"spaces":3,"inTimeOf":2}])j"},
        {"adjacent ratios that differ", {2, 3, 2, 3, 4, 5, 4, 5},
         R"j([{"from":0,"to":2,"spaces":3,"inTimeOf":2},{"from":2,"to":4,"spaces":5,"inTimeOf":4}])j"},
        {"split by a plain space", {2, 3, 1, 1, 2, 3, 0, 3},
         R"j([{"from":0,"to":1,"spaces":3,"inTimeOf":2},{"from":2,"to":3,"spaces":3,"inTimeOf":2}])j"},
        {"equal bytes other than 1 are a region", {2, 2, 2, 2, 1, 1, 1, 1},
         R"j([{"from":0,"to":2,"spaces":2,"inTimeOf":2}])j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 4);
        track.time_regions = c.pairs;
        EXPECT_EQ(json::write_compact(track_view(track, 0, nullptr).regions), c.regions);
    }
    core::SongTrack plain = core::new_track(core::InstrumentKind::Guitar{6}, 4);
    // A track that stores no pairs must give an empty list, just like one whose pairs are all
    // plain.
    plain.time_regions.reset();
    EXPECT_TRUE(track_view(plain, 0, nullptr).regions.empty());
}

}  // namespace
}  // namespace ortle::document
