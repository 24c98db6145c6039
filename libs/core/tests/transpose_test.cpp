#include "ortle/core/transpose/transpose.hpp"

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"
#include "edit_lines.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::core {
namespace {

using testing::cell_at;
using testing::SongBuilder;

Edit fret(std::uint64_t space, std::uint64_t string, std::uint8_t f, std::uint64_t track = 2) {
    return Edit::SetNote{track, space, string, NoteValue::Fret{f}};
}
Edit empty(std::uint64_t space, std::uint64_t string, std::uint64_t track = 2) {
    return Edit::SetNote{track, space, string, NoteValue::Empty{}};
}
Edit letter(std::uint64_t space, std::uint64_t string, char l, std::uint64_t track = 2) {
    return Edit::SetTechnique{track, space, string, static_cast<std::uint8_t>(l)};
}

using testing::texts;

// One six-string guitar track in standard tuning, 16 spaces.
SongBuilder six_string_song() {
    SongBuilder b;
    b.bars(1, 16).guitar();
    return b;
}

void expect_plan(const TransposedNotes& got, const std::vector<Edit>& edits, std::uint64_t moved,
                 std::uint64_t refingered, std::uint64_t dropped) {
    EXPECT_EQ(texts(got.edits), texts(edits));
    EXPECT_EQ(got.moved, moved);
    EXPECT_EQ(got.refingered, refingered);
    EXPECT_EQ(got.dropped, dropped);
}

TEST(Transpose, StandardTuningTrack) {
    const Song song = six_string_song().build();
    EXPECT_EQ(track_string_pitches(song.tracks[0], 0, 6), (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
}

TEST(Transpose, NotesThatFitKeepTheirStrings) {
    auto b = six_string_song();
    b.fret(0, 0, 0, 2).fret(0, 3, 1, 5).fret(0, 3, 4, 7).letter(0, 3, 4, 'h');
    b.cell(0, 5, 2, NoteValue::Muted{}).cell(0, 6, 2, NoteValue::Stop{});
    const Song song = b.build();
    // Muted and stop cells are no notes; letters stay where they are.
    expect_plan(transpose_song_notes(song.tracks[0], 2, -2, 24), {fret(0, 0, 0), fret(3, 1, 3), fret(3, 4, 5)}, 3, 0,
                0);
    expect_plan(transpose_song_notes(song.tracks[0], 2, 17, 24), {fret(0, 0, 19), fret(3, 1, 22), fret(3, 4, 24)}, 3,
                0, 0);
}

TEST(Transpose, NoteBelowTheInstrumentIsDropped) {
    auto b = six_string_song();
    b.fret(0, 0, 0, 2);
    expect_plan(transpose_song_notes(b.song().tracks[0], 2, -3, 24), {empty(0, 0)}, 0, 0, 1);
}

TEST(Transpose, WholeChordIsFingeredAgain) {
    // 45 (string 1 open) and 52 (string 2 fret 2) down a semitone: string 1 would need fret -1,
    // so both notes are placed again: 44 on string 0 fret 4, 51 on string 1 fret 6, and the
    // letter of the 52 travels with it.
    auto b = six_string_song();
    b.fret(0, 4, 1, 0).fret(0, 4, 2, 2).letter(0, 4, 2, 'h');
    expect_plan(transpose_song_notes(b.song().tracks[0], 2, -1, 24),
                {empty(4, 1), empty(4, 2), fret(4, 0, 4), fret(4, 1, 6), letter(4, 1, 'h')}, 0, 2, 0);
}

TEST(Transpose, HighestNoteStickingOutIsDroppedFirst) {
    // Up 13 with frets up to 12: 53, 68 and 77; 77 lies above 64 + 12, so it goes; the rest is
    // played at frets 3 and 4.
    auto b = six_string_song();
    b.fret(0, 1, 0, 0).fret(0, 1, 3, 0).fret(0, 1, 5, 0);
    expect_plan(transpose_song_notes(b.song().tracks[0], 2, 13, 12),
                {empty(1, 0), empty(1, 3), empty(1, 5), fret(1, 2, 3), fret(1, 5, 4)}, 0, 2, 1);
}

TEST(Transpose, LowestNoteGoesWhenTheChordCannotBePlayed) {
    // Down 5: 45 and 46 become 40 and 41, which both only fit string 0: the lowest goes, and
    // the letter of the remaining note comes along.
    auto b = six_string_song();
    b.fret(0, 2, 0, 5).letter(0, 2, 0, 'h').fret(0, 2, 1, 1).letter(0, 2, 1, 'p');
    expect_plan(transpose_song_notes(b.song().tracks[0], 2, -5, 24),
                {empty(2, 0), empty(2, 1), fret(2, 0, 1), letter(2, 0, 'p')}, 0, 1, 1);
}

TEST(Transpose, UnisonNotesMergeAndAreCounted) {
    // 45 twice (string 0 fret 5, string 1 open) and 52, down a semitone: the two 44s become one
    // position; the merged note is counted as dropped, and each letter stays with its pitch.
    auto b = six_string_song();
    b.fret(0, 7, 0, 5).fret(0, 7, 1, 0).letter(0, 7, 1, 's').fret(0, 7, 2, 2).letter(0, 7, 2, 'b');
    const auto plan = transpose_song_notes(b.song().tracks[0], 2, -1, 24);
    expect_plan(plan,
                {empty(7, 0), empty(7, 1), empty(7, 2), fret(7, 0, 4), letter(7, 0, 's'), fret(7, 1, 6),
                 letter(7, 1, 'b')},
                0, 2, 1);
}

TEST(Transpose, HandPositionFollowsTheMedianStoppedFret) {
    // Space 0 moves to frets 3 and 9: the hand goes to 9 (the upper middle). Space 2's 51 must be
    // placed again as 49, and near fret 9 that is string 0 fret 9, not string 1 fret 4.
    auto b = six_string_song();
    b.fret(0, 0, 0, 5).fret(0, 0, 1, 11).fret(0, 2, 2, 1);
    expect_plan(transpose_song_notes(b.song().tracks[0], 2, -2, 24),
                {fret(0, 0, 3), fret(0, 1, 9), empty(2, 2), fret(2, 0, 9)}, 2, 1, 0);
    // Without an earlier stopped note the hand is absent: shape cost alone picks fret 4.
    auto c = six_string_song();
    c.fret(0, 0, 0, 2).fret(0, 0, 3, 2).fret(0, 2, 2, 1);
    expect_plan(transpose_song_notes(c.song().tracks[0], 2, -2, 24),
                {fret(0, 0, 0), fret(0, 3, 0), empty(2, 2), fret(2, 1, 4)}, 2, 1, 0);
}

TEST(Transpose, DrumTracksAndNoShiftGiveNothing) {
    auto b = six_string_song();
    b.fret(0, 0, 0, 5);
    SongTrack track = b.song().tracks[0];
    EXPECT_EQ(transpose_song_notes(track, 0, 0, 24), TransposedNotes{});
    track.midi_channel = 9;
    EXPECT_EQ(transpose_song_notes(track, 0, 3, 24), TransposedNotes{});
    track.midi_channel = 255;
    track.drums = true;
    EXPECT_EQ(transpose_song_notes(track, 0, 3, 24), TransposedNotes{});
}

TEST(Transpose, HugeShiftsDropEverything) {
    auto b = six_string_song();
    b.fret(0, 0, 0, 5).fret(0, 1, 1, 0);
    for (std::int32_t shift : {65536, -65536, std::numeric_limits<std::int32_t>::max(),
                               std::numeric_limits<std::int32_t>::min()}) {
        const auto plan = transpose_song_notes(b.song().tracks[0], 2, shift, 24);
        EXPECT_EQ(plan.dropped, 2u) << shift;
        EXPECT_EQ(plan.moved + plan.refingered, 0u) << shift;
    }
}

TEST(Transpose, PlanAppliesToTheSong) {
    auto b = six_string_song();
    b.fret(0, 4, 1, 0).fret(0, 4, 2, 2).letter(0, 4, 2, 'h').fret(0, 9, 3, 4).letter(0, 9, 3, 'p');
    Song song = b.build();
    const auto plan = transpose_song_notes(song.tracks[0], 0, -1, 24);
    for (const Edit& e : plan.edits) ASSERT_TRUE(apply_edit_to_song(song, e)) << debug_text(e);
    const SongTrack& t = song.tracks[0];
    EXPECT_EQ(cell_at(t, 4, 0), NoteValue(NoteValue::Fret{4}));
    EXPECT_EQ(cell_at(t, 4, 1), NoteValue(NoteValue::Fret{6}));
    EXPECT_EQ(cell_at(t, 4, 2), NoteValue(NoteValue::Empty{}));
    EXPECT_EQ(space_bytes(t, 4)[kTechniqueOffset + 1], 'h');
    EXPECT_EQ(space_bytes(t, 4)[kTechniqueOffset + 2], 0);
    EXPECT_EQ(cell_at(t, 9, 3), NoteValue(NoteValue::Fret{3}));
    EXPECT_EQ(space_bytes(t, 9)[kTechniqueOffset + 3], 'p');
}

}  // namespace
}  // namespace ortle::core
