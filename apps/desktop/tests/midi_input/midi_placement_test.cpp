// Played notes as tablature: the string and fret each key of a chord takes on guitars and drums,
// soft notes, step entry's next space and added bars, and timed notes snapped to spaces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "midi_input/step_entry.hpp"
#include "midi_input/tab_placement.hpp"
#include "ortle/core/song/song.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::midi_placement_test {
namespace {

namespace ej = core::editjson;

// The arguments run space, string, fret, track, while the op itself takes the track first. The
// track comes last here so that the single-track tests can leave it out.
ej::EditJson note(std::uint64_t space, std::uint64_t string, std::uint8_t fret, std::uint64_t track = 0) {
    return ej::SetNote{track, space, string, ej::NoteJson(core::FretJson{fret})};
}
// The mark is an op of its own on the cell that the note took, so a soft note in the expected
// lists is two ops: the note, then this.
ej::EditJson soft(std::uint64_t space, std::uint64_t string, std::uint64_t track = 0) {
    return ej::SetTechnique{track, space, string, std::string("(")};
}

// A six-string guitar in standard tuning (open 40 45 50 55 59 64), no transpose.
core::SongTrack guitar(std::uint32_t spaces = 32) {
    core::SongTrack t = core::new_track(core::InstrumentKind::Guitar{6}, spaces);
    // A tuning holds offsets from the standard open keys and not the keys themselves, so zeros
    // mean standard tuning.
    t.tuning = {};
    t.transpose = 0;
    return t;
}

// A drum track whose strings are tuned to 36 38 42 46 49 51.
core::SongTrack drums(std::uint32_t spaces = 32) {
    core::SongTrack t = core::new_track(core::InstrumentKind::Drums{}, spaces);
    t.strings = 6;
    // Offsets from the same standard keys: 40 - 4 = 36, 45 - 7 = 38, 50 - 8 = 42, 55 - 9 = 46, 59
    // - 10 = 49, 64 - 13 = 51. The last two entries belong to strings that a six-string track does
    // not have.
    t.tuning = {-4, -7, -8, -9, -10, -13, 0, 0};
    t.transpose = 5;  // not heard on drums
    return t;
}

core::Song song_of(std::vector<core::SongTrack> tracks) {
    core::testing::SongBuilder builder;
    // Two bars of 16 give the 32 spaces that guitar() and drums() have by default. A track of
    // another length put in here would disagree with the bars.
    builder.bars(2, 16);
    core::Song song = builder.build();
    song.tracks = std::move(tracks);
    return song;
}

// The scores quoted below fit twice the distance from the hint, plus the fret, plus a small term
// of 0 to 2, and the lowest wins. With hint 0, fret 9 scores 18 + 9 + 1 = 28 and fret 24 scores 48
// + 24 + 2 = 74.
TEST(MidiPlacement, BestStringScoresWithTheHint) {
    const core::SongTrack g = guitar();
    // 64 on strings 0 to 5: frets 24 19 14 9 5 0 score 74 58 43 28 15 0.
    EXPECT_EQ(best_string_for_key(64, 0x3F, g, false, 0), (StringFret{5, 0}));
    // The second argument is a mask of the strings still free, with bit 0 for string 0. 0x3F frees
    // all six and 0x1F clears bit 5.
    EXPECT_EQ(best_string_for_key(64, 0x1F, g, false, 0), (StringFret{4, 5})) << "string 5 taken";
    // Near fret 9: string 3 (fret 9, score 0 + 9 + 1) beats string 4 (fret 5, 8 + 5 + 0 = 13).
    EXPECT_EQ(best_string_for_key(64, 0x3F, g, false, 9), (StringFret{3, 9}));
    EXPECT_EQ(best_string_for_key(30, 0x3F, g, false, 0), std::nullopt) << "below the lowest open string";
    // On the highest string 89 would need fret 89 - 64 = 25. The next line shows that fret 24
    // itself is still allowed.
    EXPECT_EQ(best_string_for_key(89, 0x3F, g, false, 0), std::nullopt) << "above fret 24 everywhere";
    EXPECT_EQ(best_string_for_key(88, 0x3F, g, false, 0), (StringFret{5, 24}));
    core::SongTrack transposed = g;
    transposed.transpose = 2;
    EXPECT_EQ(best_string_for_key(66, 0x3F, transposed, false, 0), (StringFret{5, 0})) << "the transpose counts";
}

TEST(MidiPlacement, ChordsOnStrings) {
    struct Case {
        const char* name;
        core::SongTrack track;
        std::vector<ChordNote> chord;
        std::uint32_t hint;
        std::vector<ej::EditJson> ops;
        std::uint64_t skipped;
        std::uint32_t hint_after;
    };
    // Keys are placed from the highest down, which decides who gets a contested string. For the
    // snares, 40 goes first and takes the open 38 string, so 38 is left with fret 2 of the 36
    // string. The guitar hint follows the last fretted note: 60 on the string tuned to 59 leaves
    // 1, the second 64 leaves 5, and an open string leaves it at 0.
    const std::vector<Case> cases = {
        {"64 on the open high string", guitar(), {{64, 100}}, 0, {note(3, 5, 0)}, 0, 0},
        {"60 with 64: the higher key first, then 60 at fret 1 of string 4", guitar(), {{60, 100}, {64, 100}}, 0,
         {note(3, 5, 0), note(3, 4, 1)}, 0, 1},
        {"30 has no string", guitar(), {{30, 100}, {64, 90}}, 0, {note(3, 5, 0)}, 1, 0},
        {"the same key twice takes two strings", guitar(), {{64, 100}, {64, 90}}, 0, {note(3, 5, 0), note(3, 4, 5)}, 0,
         5},
        {"velocity 47 is soft", guitar(), {{64, 47}}, 0, {note(3, 5, 0), soft(3, 5)}, 0, 0},
        {"velocity 48 is not", guitar(), {{64, 48}}, 0, {note(3, 5, 0)}, 0, 0},
        {"the kick 35 goes to the open 36 string", drums(), {{35, 100}}, 0, {note(3, 0, 0)}, 0, 0},
        {"an open kit piece first, without transpose", drums(), {{42, 100}, {38, 30}}, 0,
         {note(3, 2, 0), note(3, 1, 0), soft(3, 1)}, 0, 0},
        {"a hi-hat whose open string is taken goes to another hi-hat's", drums(), {{44, 100}, {42, 100}}, 0,
         {note(3, 2, 0), note(3, 3, 0)}, 0, 0},
        {"a snare without an open string left keeps its best fret", drums(), {{38, 100}, {40, 100}}, 0,
         {note(3, 1, 0), note(3, 0, 2)}, 0, 0},
        {"a key in no group keeps its best fret", drums(), {{60, 100}}, 0, {note(3, 5, 9)}, 0, 0},
        {"drums leave the hint alone", drums(), {{38, 100}}, 7, {note(3, 1, 0)}, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ej::EditJson> ops;
        // The hint is read and then overwritten by the call, so it needs a copy that can be
        // changed; the case keeps the starting value.
        std::uint32_t hint = c.hint;
        EXPECT_EQ(place_chord_on_strings(c.track, 0, 3, c.chord, hint, ops), c.skipped);
        EXPECT_EQ(ops, c.ops);
        EXPECT_EQ(hint, c.hint_after);
    }
}

TEST(MidiPlacement, StepWriteOps) {
    const core::Song song = song_of({guitar(), drums()});
    // Keys and no velocities: velocity 100, the clear op first.
    auto plain = step_chord_ops(song, 0, 3, {64, 60}, std::nullopt, 1, nullptr);
    ASSERT_TRUE(plain) << plain.error();
    // The clear covers the half-open range from 3 to 4, which is the written space alone. The drum
    // case below steps by 2 and still clears one space.
    EXPECT_EQ(plain->ops, (std::vector<ej::EditJson>{ej::Clear({0}, 3, 4, false), note(3, 5, 0), note(3, 4, 1)}));
    EXPECT_EQ(plain->next, 4u);
    // Velocities shorter than the keys: the rest at 100; 22 on drums is the hi-hat 42.
    auto kit = step_chord_ops(song, 1, 0, {22, 38, 42}, std::vector<std::uint8_t>{20}, 2, nullptr);
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit->ops, (std::vector<ej::EditJson>{ej::Clear({1}, 0, 1, false), note(0, 2, 0, 1), soft(0, 2, 1),
                                                   note(0, 1, 0, 1)}))
        << "42 came from 22 first, so the played 42 is dropped";
    EXPECT_EQ(kit->next, 2u);
    // Without the map, 36 would take the open string 0. Mapped to 38 it lands on string 1. Op 0 is
    // the clear, so the note is looked up at index 1.
    const KeyRemap remap{{36, 38}};
    auto mapped = step_chord_ops(song, 1, 0, {36}, std::nullopt, 1, &remap);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->ops.at(1), note(0, 1, 0, 1)) << "the caller's map first";

    // Track indexes count from 0 but the sentence counts from 1, so index 2 is reported as track
    // 3.
    EXPECT_EQ(step_chord_ops(song, 2, 0, {64}, std::nullopt, 1, nullptr).error(), "No track 3.");
    // The largest index counts on past it, never round to 0.
    EXPECT_EQ(step_chord_ops(song, UINT64_MAX, 0, {64}, std::nullopt, 1, nullptr).error(),
              "No track 18446744073709551616.");
    EXPECT_EQ(step_chord_ops(song, 0, 32, {64}, std::nullopt, 1, nullptr).error(),
              "The cursor is past the end of the song.");
}

TEST(MidiPlacement, StepWriteTakesTheHandPositionFromEarlierSpaces) {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).guitar().fret(0, 1, 2, 7).fret(0, 2, 3, 9).fret(0, 3, 5, 0);
    core::Song song = builder.build();
    // The builder's guitar is put in standard tuning so that the frets below can be worked out
    // from the open keys 40 to 64.
    song.tracks[0].tuning = {};
    // Space 3 holds only an open string; space 2 gives the hint 9 (its lowest fret above 0).
    auto ops = step_chord_ops(song, 0, 4, {64}, std::nullopt, 1, nullptr);
    ASSERT_TRUE(ops);
    // The result tells the candidates apart. By the scores above, hint 9 gives string 3 at fret 9
    // (10 against 13), hint 7 from space 1 would give string 4 at fret 5 (9 against 14), and hint
    // 0 would give the open string 5.
    EXPECT_EQ(ops->ops.at(1), note(4, 3, 9, 0));
}

TEST(MidiPlacement, StepsAtTheEndOfTheSong) {
    const core::Song song = song_of({guitar()});
    struct Case {
        std::uint32_t step;
        std::uint64_t next;
        std::uint32_t bars;
    };
    // The next space must exist after the write, so bars are added until it does. From space 31,
    // step 16 leads to 47, the last space of one added bar; step 17 leads to 48 and needs a
    // second. Step 0 moves on by one space like step 1.
    for (const Case& c : {Case{0, 32, 1}, Case{1, 32, 1}, Case{4, 35, 1}, Case{16, 47, 1}, Case{17, 48, 2}}) {
        SCOPED_TRACE(c.step);
        auto ops = step_chord_ops(song, 0, 31, {64}, std::nullopt, c.step, nullptr);
        ASSERT_TRUE(ops);
        EXPECT_EQ(ops->next, c.next);
        // The three ops are the clear, the note and the added bars, in that order.
        ASSERT_EQ(ops->ops.size(), 3u);
        EXPECT_EQ(ops->ops.back(), ej::EditJson(ej::AddBars{{c.bars, 16}}));
    }
    // 27 + 4 = 31 is the last space of the song, so the cursor still has a place to stand.
    auto inside = step_chord_ops(song, 0, 27, {64}, std::nullopt, 4, nullptr);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->next, 31u);
    EXPECT_EQ(inside->ops.size(), 2u) << "no bars added inside the song";
}

TEST(MidiPlacement, StepsFollowTimeRegions) {
    // Spaces 0-5 as triplets: three spaces in the time of two (160 ticks each).
    core::testing::SongBuilder builder;
    // A step is counted in plain spaces of 240 ticks and then looked up in the track's own timing:
    // 2 x 240 = 480 ticks, and 480 / 160 = 3.
    builder.bars(2, 16).guitar().time_pairs(0, 0, 6, 2, 3);
    core::Song song = builder.build();
    auto ops = step_chord_ops(song, 0, 0, {64}, std::nullopt, 2, nullptr);
    ASSERT_TRUE(ops);
    EXPECT_EQ(ops->next, 3u) << "480 ticks on: the start of space 3";
}

TEST(MidiPlacement, RecordedNotesSnapToSpaces) {
    struct Case {
        const char* name;
        std::vector<TimedNote> notes;
        std::uint32_t grid;
        std::vector<ej::EditJson> ops;
        std::uint64_t skipped;
    };
    // A time goes to the nearest grid line, not the one before it: on grid 4 a line comes every
    // 960 ticks, and 500 is past the half, so it becomes space 4. A repeated key in one space is
    // merged and not counted as skipped. In the hint case, 69 at fret 5 leaves hint 5, so the
    // following 64 goes to fret 5 of string 4 instead of the open string. Not-a-number fails every
    // ordered comparison, so a plain range test would not sort it out.
    const std::vector<Case> cases = {
        {"tick 250 on grid 1: space 1", {{250, 64, 100}}, 1, {note(1, 5, 0)}, 0},
        {"tick 500 on grid 4: space 4", {{500, 64, 100}}, 4, {note(4, 5, 0)}, 0},
        {"grid 0 is grid 1", {{250, 64, 100}}, 0, {note(1, 5, 0)}, 0},
        {"the same key twice in a space: one note, nothing skipped", {{240, 64, 100}, {250, 64, 90}}, 1,
         {note(1, 5, 0)}, 0},
        {"a note past the last space is skipped", {{32 * 240, 64, 100}, {40 * 240, 64, 100}}, 1, {}, 2},
        {"a note before the song is skipped", {{-300, 64, 100}}, 1, {}, 1},
        {"a key without a string is skipped", {{0, 20, 100}}, 1, {}, 1},
        {"64 and 60 together, soft: two strings, two marks", {{960, 64, 40}, {962, 60, 40}}, 1,
         {note(4, 5, 0), soft(4, 5), note(4, 4, 1), soft(4, 4)}, 0},
        {"the hint carries on to the next space", {{0, 69, 100}, {240, 64, 100}}, 1,
         {note(0, 5, 5), note(1, 4, 5)}, 0},
        {"spaces in time order whatever the playing order", {{240, 64, 100}, {0, 67, 100}}, 1,
         {note(0, 5, 3), note(1, 5, 0)}, 0},
        {"a time that is not a number is skipped", {{std::nan(""), 64, 100}}, 1, {}, 1},
    };
    const core::Song song = song_of({guitar()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tab = recorded_notes_to_tab(song, 0, c.notes, c.grid, nullptr);
        ASSERT_TRUE(tab) << tab.error();
        EXPECT_EQ(tab->ops, c.ops);
        EXPECT_EQ(tab->skipped, c.skipped);
    }
    // Velocity 30 is below the soft limit of 48, so this one note yields two ops, and the count at
    // the end has something to leave out.
    const std::vector<TimedNote> one = {{0, 64, 30}};
    EXPECT_EQ(recorded_notes_to_tab(song, 1, one, 1, nullptr).error(), "No track 2.");
    EXPECT_EQ(recorded_notes_to_tab(song, UINT64_MAX, one, 1, nullptr).error(), "No track 18446744073709551616.");
    auto tab = recorded_notes_to_tab(song, 0, one, 1, nullptr);
    EXPECT_EQ(count_set_notes(tab->ops), 1u) << "the soft mark is not a note";
}

TEST(MidiPlacement, RecordedNotesOnDrumsAndRemapped) {
    const core::Song song = song_of({drums()});
    const KeyRemap remap{{60, 35}};
    // 22 becomes the hi-hat 42 and takes open string 2. The map turns 60 into the kick 35, which
    // takes open string 0; unmapped it would be fret 9 of string 5. 39 takes the open snare string
    // 38.
    const std::vector<TimedNote> notes = {{0, 22, 100}, {0, 60, 100}, {240, 39, 100}};
    auto tab = recorded_notes_to_tab(song, 0, notes, 1, &remap);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->ops, (std::vector<ej::EditJson>{note(0, 2, 0), note(0, 0, 0), note(1, 1, 0)}));
}

}  // namespace
}  // namespace ortle::desktop::midi_placement_test
