// Turning EditJson ops into core edits: every op's fields, the caps and clamps, the refusals,
// and the plain-position resolution of clearPlain with the range clear it shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/core/edit/edit.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/editjson/to_core.hpp"
#include "song_builder.hpp"

using namespace ortle::core;
namespace ej = ortle::core::editjson;
using ortle::core::testing::SongBuilder;

namespace {

// The op read from its JSON text, converted against `song`: the edits' debug texts joined by
// " | ", or "ERR " and the refusal.
std::string convert(const std::string& text, const Song& song) {
    // The reader takes a list, so the single op is put in brackets. A failure here is marked READ,
    // which keeps text that could not be read apart from an op that was read and then refused.
    auto ops = ej::read_edit_json_list_text("[" + text + "]");
    if (!ops) return "READ " + ops.error();
    // The song is only read here: the edits are worked out but not applied, so one song can serve
    // a whole table of ops.
    auto edits = ej::edit_json_to_core(std::move(ops->at(0)), song);
    if (!edits) return "ERR " + edits.error();
    std::string out;
    // An op that yields no edits gives an empty string, which a row can expect as a valid answer.
    for (const Edit& e : *edits) out += (out.empty() ? "" : " | ") + debug_text(e);
    return out;
}

// Three guitar tracks of two bars; track 1 holds three spaces in the time of two at 4..6, and
// track 2 a 3:2 region at 0..3 and another at 6..9.
Song tupled_song() {
    // Two bars of 16 make 32 spaces on every track, the end that the later tests see positions cut
    // to. Track 0 has no regions and serves as the plain case, where a position and a space index
    // agree.
    SongBuilder b;
    b.bars(2, 16).guitar().guitar().guitar();
    // The end is exclusive: 4 to 7 covers spaces 4, 5 and 6, which together last as long as two
    // plain spaces. Space 7 therefore starts at plain position 6.
    b.time_pairs(1, 4, 7, 2, 3);
    b.time_pairs(2, 0, 3, 2, 3).time_pairs(2, 6, 9, 2, 3);
    return b.build();
}

struct Case {
    // A whole JSON object in most tables; in the velocity test it is only the tail that completes
    // a shared opening.
    const char* op;
    // Compared with the whole text from convert, so the number and order of the edits count too.
    // The velocity test gives an empty string its own meaning, the shared refusal.
    const char* want;
};

}  // namespace

TEST(EditJsonToCore, EachOpCarriesItsFields) {
    const Song song = tupled_song();
    // Limits differ by op: an insert of 5000 is cut to 4096, while a delete of 5000 goes through.
    // Pitch bend is held to -2400 to 2400 and then kept as an unsigned 16-bit value, so -3000
    // becomes -2400 and 65536 - 2400 = 63136. Names are case-sensitive, and the text line is
    // checked before the character, so "Top" with "AB" reports the line. The letter é is refused
    // because it is not ASCII. Track indices are not compared with the song here: a move to 5
    // passes with three tracks.
    const Case cases[] = {
        {R"({"op":"setNote","track":1,"space":2,"string":3,"value":{"fret":7}})",
         "SetNote { track: 1, space: 2, string: 3, value: Fret(7) }"},
        {R"({"op":"setNote","track":0,"space":0,"string":0,"value":"x"})",
         "SetNote { track: 0, space: 0, string: 0, value: Muted }"},
        {R"({"op":"setNote","track":0,"space":0,"string":0,"value":"muted"})",
         "SetNote { track: 0, space: 0, string: 0, value: Muted }"},
        {R"({"op":"setNote","track":0,"space":0,"string":0,"value":"*"})",
         "SetNote { track: 0, space: 0, string: 0, value: Stop }"},
        {R"({"op":"setNote","track":0,"space":0,"string":0,"value":"stop"})",
         "SetNote { track: 0, space: 0, string: 0, value: Stop }"},
        {R"({"op":"setNote","track":0,"space":0,"string":0,"value":"empty"})",
         "SetNote { track: 0, space: 0, string: 0, value: Empty }"},
        {R"({"op":"setNote","track":0,"space":0,"string":0,"value":"Empty"})", "ERR Unknown note value \"Empty\"."},
        {R"({"op":"setNote","track":0,"space":0,"string":0,"value":"X"})", "ERR Unknown note value \"X\"."},
        {R"({"op":"setNote","track":0,"space":0,"string":0,"value":"mute"})", "ERR Unknown note value \"mute\"."},
        {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":"h"})",
         "SetTechnique { track: 0, space: 1, string: 2, technique: Some(104) }"},
        {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":""})",
         "SetTechnique { track: 0, space: 1, string: 2, technique: None }"},
        {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":null})",
         "SetTechnique { track: 0, space: 1, string: 2, technique: None }"},
        {R"({"op":"setTechnique","track":0,"space":1,"string":2})",
         "SetTechnique { track: 0, space: 1, string: 2, technique: None }"},
        {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":"hp"})",
         "ERR A technique must be one plain character."},
        {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":"é"})",
         "ERR A technique must be one plain character."},
        {R"({"op":"setText","track":0,"space":1,"line":"bottom","ch":"A"})",
         "SetText { track: 0, space: 1, line: Bottom, ch: Some(65) }"},
        {R"({"op":"setText","track":0,"space":1,"line":"top","ch":""})",
         "SetText { track: 0, space: 1, line: Top, ch: None }"},
        {R"({"op":"setText","track":0,"space":1,"line":"Top","ch":"A"})", "ERR Text line is \"top\" or \"bottom\"."},
        {R"({"op":"setText","track":0,"space":1,"line":"Top","ch":"AB"})", "ERR Text line is \"top\" or \"bottom\"."},
        {R"({"op":"setText","track":0,"space":1,"line":"top","ch":"AB"})", "ERR Text must be one plain character."},
        {R"({"op":"clear","tracks":[2,0],"from":3,"to":9,"effects":true})",
         "Clear { tracks: [2, 0], from: 3, to: 9, effects: true }"},
        {R"({"op":"insertSpaces","tracks":[0],"at":8,"count":5000})",
         "InsertSpaces { tracks: [0], at: 8, count: 4096 }"},
        {R"({"op":"insertSpaces","tracks":[0],"at":8,"count":4096})",
         "InsertSpaces { tracks: [0], at: 8, count: 4096 }"},
        {R"({"op":"deleteSpaces","tracks":[0],"at":8,"count":5000})",
         "DeleteSpaces { tracks: [0], at: 8, count: 5000 }"},
        {R"({"op":"moveNoteString","track":0,"space":3,"string":1,"up":true})",
         "MoveNoteString { track: 0, space: 3, string: 1, up: true }"},
        {R"({"op":"addBarLine","space":8})", "AddBarLine { space: 8 }"},
        {R"({"op":"removeBarLine","space":8})", "RemoveBarLine { space: 8 }"},
        {R"({"op":"setBarLine","space":16,"double":true,"openRepeat":false,"closeRepeat":3})",
         "SetBarLine { space: 16, double: true, open_repeat: false, close_repeat: Some(3) }"},
        {R"({"op":"addBars","count":20000})", "AddBars { count: 10000, spaces: 16 }"},
        {R"({"op":"addBars","count":2,"spaces":12})", "AddBars { count: 2, spaces: 12 }"},
        {R"({"op":"removeUnusedBars"})", "RemoveUnusedBars"},
        {R"({"op":"removeBarsAfter","space":16})", "RemoveBarsAfter { space: 16 }"},
        {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"pitchBend","value":3000})",
         "SetTrackEffect { track: 0, space: 0, kind: PitchBend, value: 2400 }"},
        {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"pitchBend","value":-3000})",
         "SetTrackEffect { track: 0, space: 0, kind: PitchBend, value: 63136 }"},
        {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"pitchBend","value":-100})",
         "SetTrackEffect { track: 0, space: 0, kind: PitchBend, value: 65436 }"},
        {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"volume","value":-5})",
         "SetTrackEffect { track: 0, space: 0, kind: Volume, value: 0 }"},
        {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"volume","value":70000})",
         "SetTrackEffect { track: 0, space: 0, kind: Volume, value: 65535 }"},
        {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"strokeDown","value":0})",
         "SetTrackEffect { track: 0, space: 0, kind: StrokeDown, value: 0 }"},
        {R"({"op":"removeTrackEffect","track":0,"space":4,"kind":"tempo"})",
         "RemoveTrackEffect { track: 0, space: 4, kind: Tempo }"},
        {R"({"op":"addTrack","kind":{"type":"guitar","strings":7},"after":0})",
         "AddTrack { kind: Guitar { strings: 7 }, after: Some(0) }"},
        {R"({"op":"addTrack","kind":{"type":"bass","strings":6}})", "AddTrack { kind: Bass { strings: 6 }, after: None }"},
        {R"({"op":"addTrack","kind":{"type":"banjo"}})", "AddTrack { kind: Banjo, after: None }"},
        {R"({"op":"addTrack","kind":{"type":"drums"}})", "AddTrack { kind: Drums, after: None }"},
        {R"({"op":"addTrack","kind":{"type":"guitar","strings":5}})",
         "ERR Guitars have 6–8 strings and basses 4–6 in Kelvane files."},
        {R"({"op":"addTrack","kind":{"type":"guitar","strings":9}})",
         "ERR Guitars have 6–8 strings and basses 4–6 in Kelvane files."},
        {R"({"op":"addTrack","kind":{"type":"bass","strings":3}})",
         "ERR Guitars have 6–8 strings and basses 4–6 in Kelvane files."},
        {R"({"op":"addTrack","kind":{"type":"bass","strings":7}})",
         "ERR Guitars have 6–8 strings and basses 4–6 in Kelvane files."},
        {R"({"op":"deleteTrack","track":2})", "DeleteTrack { track: 2 }"},
        {R"({"op":"moveTrack","from":0,"to":5})", "MoveTrack { from: 0, to: 5 }"},
        {R"({"op":"setTrackProps","track":0,"props":{"kind":{"type":"guitar","strings":12}}})",
         "ERR Guitars have 6–8 strings and basses 4–6 in Kelvane files."},
        {R"({"op":"setTempo","bpm":20})", "SetTempo { bpm: 20 }"},
        {R"({"op":"setTimeRegion","track":0,"from":0,"to":2,"spaces":3,"inTimeOf":2})",
         "SetTimeRegion { track: 0, from: 0, to: 2, spaces: 3, in_time_of: 2 }"},
        {R"({"op":"removeTimeRegion","track":1,"space":5,"portion":true})",
         "RemoveTimeRegion { track: 1, space: 5, portion: true }"},
        {R"({"op":"shiftBarLines","at":4,"count":10000})", "ShiftBarLines { at: 4, count: 4096 }"},
        {R"({"op":"shiftBarLines","at":4,"count":-10000})", "ShiftBarLines { at: 4, count: -4096 }"},
        {R"({"op":"shiftBarLines","at":4,"count":-4})", "ShiftBarLines { at: 4, count: -4 }"},
        {R"({"op":"recreateBarLines","every":12})", "RecreateBarLines { every: 12 }"},
    };
    // The op's text is printed on a mismatch, since many rows share the same expected refusal.
    for (const Case& c : cases) EXPECT_EQ(convert(c.op, song), c.want) << c.op;
}

// A null field and "clear":false both count as absent. That is why "set":10 with "clear":false is
// one change and is accepted, while "clear":false alone is none and is refused.
TEST(EditJsonToCore, VelocityTakesExactlyOneChange) {
    const Song song = tupled_song();
    // The opening is left unclosed after the notes; each row supplies the change and the final
    // brace.
    const std::string head = R"({"op":"setVelocity","track":0,"notes":[{"space":1,"string":2}],)";
    const std::string refusal = "ERR setVelocity takes one of set, add, scale or clear.";
    // Also unclosed, so that a row's expected text needs only the change itself.
    const std::string edit = "SetVelocity { track: 0, notes: [(1, 2)], change: ";
    // A set velocity is held to 1 to 127, so 0 becomes 1 and 200 becomes 127, but an added amount
    // such as -300 is passed on as it is. A scale below zero is refused with the same message as a
    // wrong number of changes. Negative zero is not below zero, so it passes and keeps its sign.
    // An unknown field is no change, which leaves the last row with none.
    const Case cases[] = {
        {R"("set":0})", "Set(1) }"},
        {R"("set":200})", "Set(127) }"},
        {R"("set":64})", "Set(64) }"},
        {R"("add":-300})", "Add(-300) }"},
        {R"("scale":0})", "Scale(0.0) }"},
        {R"("scale":-0.0})", "Scale(-0.0) }"},
        {R"("clear":true})", "Clear }"},
        {R"("set":10,"clear":false})", "Set(10) }"},
        {R"("set":null,"add":5})", "Add(5) }"},
        {R"("scale":-0.5})", ""},
        {R"("clear":false})", ""},
        {R"("set":10,"add":5})", ""},
        {R"("scale":2,"clear":true})", ""},
        {R"("notesOnly":1})", ""},
    };
    for (const Case& c : cases) {
        // An empty expectation stands for the refusal, which is the same for no change, for two
        // changes and for a negative scale.
        const std::string want = std::string(c.want).empty() ? refusal : edit + c.want;
        EXPECT_EQ(convert(head + c.op, song), want) << c.op;
    }
}

TEST(EditJsonToCore, TrackPropsAndSongInfoGoOverFieldForField) {
    const Song song = tupled_song();
    // The numbers are mostly different from one another, so that two fields swapped in the
    // conversion would show. The extra "instrument_kind" key, spelled like the core field, must be
    // ignored: the five-string bass from "kind" has to win over its drums. Two tuning values for
    // five strings pass through, so the conversion does not compare the two counts.
    auto ops = ej::read_edit_json_list_text(
        R"([{"op":"setTrackProps","track":1,"props":{"kind":{"type":"bass","strings":5},"tuning":[28,33],
            "program":33,"letsRing":true,"bank":1,"volume":90,"pan":10,"reverb":2,"chorus":3,"modulation":4,
            "pitchBend":-7,"transpose":-2,"midiChannel":-1,"highestFret":21,"displayMidiNumbers":false,
            "topText":true,"bottomText":false,"instrument_kind":{"type":"drums"}}},
           {"op":"setTrackProps","track":0,"props":{}},
           {"op":"setSongInfo","title":"","transcribedBy":"me"}])");
    ASSERT_TRUE(ops) << ops.error();
    auto props = ej::edit_json_to_core(ops->at(0), song);
    ASSERT_TRUE(props) << props.error();
    // Whole structs are compared, so a field the conversion fills without being asked fails the
    // test just as a lost one does.
    TrackProps want;
    want.instrument_kind = InstrumentKind::Bass{5};
    want.tuning = std::vector<std::int16_t>{28, 33};
    want.program = 33;
    want.lets_ring = true;
    want.bank = 1;
    want.volume = 90;
    want.pan = 10;
    want.reverb = 2;
    want.chorus = 3;
    want.modulation = 4;
    want.pitch_bend = -7;
    want.transpose = -2;
    want.midi_channel = -1;
    want.highest_fret = 21;
    want.display_midi_numbers = false;
    want.top_text = true;
    want.bottom_text = false;
    EXPECT_EQ(*props, (std::vector<Edit>{Edit::SetTrackProps{1, want}}));
    // Empty props still give one edit, with every property left at its default, rather than no
    // edit or a refusal.
    EXPECT_EQ(*ej::edit_json_to_core(ops->at(1), song), (std::vector<Edit>{Edit::SetTrackProps{0, TrackProps{}}}));
    // An empty title is a value of its own and must arrive as one; fields the op does not name
    // stay at their defaults.
    SongInfo info;
    info.title = "";
    info.transcribed_by = "me";
    EXPECT_EQ(*ej::edit_json_to_core(ops->at(2), song), (std::vector<Edit>{Edit::SetSongInfo{info}}));
}

// Plain positions count time in ordinary spaces, so the space a position falls on depends on the
// regions before it in that track.
TEST(EditJsonToCore, PlainPositionsResolvePerTrack) {
    const Song song = tupled_song();
    struct Place {
        std::size_t track;
        double position;
        std::uint64_t space;
    };
    // The answer is the first space starting at or after the position, kept within 0 to 32. On
    // track 1 the region's spaces start at 4, 4.67 and 5.33, so position 5 gives space 6 and
    // position 6 gives space 7. On track 2 the first region ends at position 2, which is space 3.
    // The limits have to apply before the change to an integer, because converting a double like
    // 1e300 to an integer type that cannot hold it is undefined in C++.
    const Place places[] = {
        {0, 0, 0},          {0, 2.9999995, 3}, {0, 3.5, 4},  {0, 4, 4},     {0, 6, 6},   {0, 32, 32},
        {0, 1000, 32},      {0, -3, 0},        {1, 4, 4},    {1, 6, 7},     {1, 5, 6},   {1, 4.5, 5},
        {1, 31, 32},        {1, 1e300, 32},    {2, 2, 3},    {2, 1.9999999, 3},
    };
    for (const Place& p : places)
        EXPECT_EQ(ej::plain_space_index(song.tracks[p.track], p.position), p.space) << p.track << " at " << p.position;
}

TEST(EditJsonToCore, RangeClearsRemoveOnlyWholeRegions) {
    const Song song = tupled_song();
    // The range is in space indices, not plain positions, and its end is exclusive.
    struct Range {
        std::size_t track;
        std::uint64_t first, end;
        const char* want;
    };
    // A region goes only when the range holds it from start to end: 4 to 7 just covers the one on
    // track 1, while 5 to 7 and 4 to 6 each miss a space and leave it. The clear comes first, then
    // the removals from the last region back, so whatever a removal does to the spaces after it,
    // the start of an earlier region still holds. An end of 40 is cut to 32, and a start past the
    // end is pulled down to it: 9 to 3 becomes the empty range 3 to 3.
    const Range ranges[] = {
        {0, 0, 8, "Clear { tracks: [0], from: 0, to: 8, effects: false }"},
        {1, 0, 8, "Clear { tracks: [1], from: 0, to: 8, effects: false } | RemoveTimeRegion { track: 1, space: 4, portion: false }"},
        {1, 4, 7, "Clear { tracks: [1], from: 4, to: 7, effects: false } | RemoveTimeRegion { track: 1, space: 4, portion: false }"},
        {1, 5, 7, "Clear { tracks: [1], from: 5, to: 7, effects: false }"},
        {1, 4, 6, "Clear { tracks: [1], from: 4, to: 6, effects: false }"},
        {2, 0, 12,
         "Clear { tracks: [2], from: 0, to: 12, effects: false } | RemoveTimeRegion { track: 2, space: 6, portion: false } | "
         "RemoveTimeRegion { track: 2, space: 0, portion: false }"},
        {2, 3, 40, "Clear { tracks: [2], from: 3, to: 32, effects: false } | RemoveTimeRegion { track: 2, space: 6, portion: false }"},
        {1, 9, 3, "Clear { tracks: [1], from: 3, to: 3, effects: false }"},
    };
    for (const Range& r : ranges) {
        std::string got;
        // The last argument is the effects flag, which is copied into the clear.
        for (const Edit& e : ej::clear_range_edits(r.track, song.tracks[r.track], r.first, r.end, false))
            got += (got.empty() ? "" : " | ") + debug_text(e);
        EXPECT_EQ(got, r.want) << r.track << " " << r.first << ".." << r.end;
    }

    // A region whose length is no whole multiple of its spaces value is left in place.
    SongBuilder b;
    b.bars(1, 16).guitar();
    // Spaces 2 to 5 are four spaces against a spaces value of 3, and 4 mod 3 leaves 1.
    b.time_pairs(0, 2, 6, 2, 3);
    const Song odd = b.build();
    // The range spans the whole bar, so coverage is not what keeps the region. The single edit is
    // the clear; a removal would make it two.
    EXPECT_EQ(ej::clear_range_edits(0, odd.tracks[0], 0, 16, true).size(), 1u);
}

// Each track in the list gets its own space range from the same plain positions, all worked out on
// the song as it stood before the op.
TEST(EditJsonToCore, ClearPlainResolvesEveryTrackBeforeAnyApplies) {
    const Song song = tupled_song();
    // No tracks means no edits and no refusal. One bad index refuses the whole op, so the valid
    // track 0 beside index 3 gets no clear either. In the last row positions 4 to 6 become spaces
    // 4 to 7 on track 1, which covers its region and removes it, but stay 4 to 6 on track 0. The
    // edits follow the order of the list, with track 1 before track 0.
    const Case cases[] = {
        {R"({"op":"clearPlain","tracks":[],"from":0,"to":8})", ""},
        {R"({"op":"clearPlain","tracks":[0,3],"from":0,"to":8})", "ERR No track 4."},
        {R"({"op":"clearPlain","tracks":[0],"from":3.9999995,"to":100})",
         "Clear { tracks: [0], from: 4, to: 32, effects: false }"},
        {R"({"op":"clearPlain","tracks":[1,0],"from":4,"to":6,"effects":true})",
         "Clear { tracks: [1], from: 4, to: 7, effects: true } | RemoveTimeRegion { track: 1, space: 4, portion: false } | "
         "Clear { tracks: [0], from: 4, to: 6, effects: true }"},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.op, song), c.want) << c.op;
}
