/*
 * Tests the note, text and space edits of apply_edit_to_song, both what they leave in the song and
 * the exact sentence returned on refusal. Tests start from a song made by SongBuilder or
 * guitar_song and copy it where several edits need the same start, then read the result back with
 * cell_at and space_record. A track holds one 20-byte record per space, with velocities, time
 * regions and effect changes stored beside the records, so the space edits have to shift these
 * together. Refusals go through expect_refused_unchanged, while multi-track edits that stop
 * halfway call apply_edit_to_song directly because the song does change there.
 */
#include "ortle/core/edit/apply.hpp"
#include "apply_checks.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

namespace ortle::core {
namespace {

using testing::expect_refused_unchanged;
using testing::cell_at;
using testing::guitar_song;
using testing::SongBuilder;
using testing::space_record;

// Largest 64-bit index or count. Sums with it wrap, so 32 + kHuge gives 31 and a limit check that
// adds first would accept it.
constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

// ASSERT_TRUE returns from this helper, not from the test that called it, so the test carries on
// after a failed edit and later expectations may fail too. The assertion also needs a void return
// type.
void apply_ok(Song& song, const Edit& edit) {
    const auto result = apply_edit_to_song(song, edit);
    ASSERT_TRUE(result) << debug_text(edit) << ": " << result.error();
}

TEST(ApplyNotes, RefusalsLeaveTheSongAsItWas) {
    SongBuilder builder;
    // Track 0 has a note on string 0 at space 3, a lone letter on string 1 at space 4 and a note
    // on string 1 at space 5. Moving string 0 up at space 4 or 5 meets an occupied target, which
    // is reported even though string 0 is empty there. At space 7 both strings are empty, so the
    // missing note is reported.
    builder.bars(2, 16).guitar().guitar().bass(4).fret(0, 3, 0, 5).letter(0, 4, 1, 'h').fret(0, 5, 1, 3);
    // A stored highest fret of 0 counts as 24, so fret 25 is refused here.
    builder.track_at(1).highest_fret = 0;
    // Stored values are capped at 99, so fret 100 is refused although it is below 120.
    builder.track_at(2).highest_fret = 120;
    const Song song = builder.build();
    struct Case {
        Edit edit;
        // Kept as a std::string because one expected sentence contains a NUL byte, which would cut
        // a plain character pointer short.
        std::string sentence;
    };
    // A position may lie up to 4096 past the track's length: with 32 spaces, 4128 is accepted and
    // 32 + 4097 is refused, even for an Empty value. When track and string are both out of range,
    // the track is reported. Sentences count tracks from one, so the largest index must print as 2
    // to the power 64 instead of wrapping to 0, and a paste starting beyond the last track must
    // report 0 fitting tracks, not a wrapped difference.
    const Case cases[] = {
        {Edit::SetNote{3, 0, 0, NoteValue::Fret{1}}, "No track 4."},
        {Edit::SetNote{kHuge, 0, 0, NoteValue::Fret{1}}, "No track 18446744073709551616."},
        {Edit::SetNote{0, 0, 6, NoteValue::Fret{1}}, "The track has 6 strings."},
        {Edit::SetNote{2, 0, 4, NoteValue::Fret{1}}, "The track has 4 strings."},
        {Edit::SetNote{0, 32 + 4097, 0, NoteValue::Fret{1}}, "That position is far past the end of the track."},
        {Edit::SetNote{0, kHuge, 0, NoteValue::Empty{}}, "That position is far past the end of the track."},
        {Edit::SetNote{0, 0, 0, NoteValue::Fret{25}}, "Highest fret on this track is 24."},
        {Edit::SetNote{1, 0, 0, NoteValue::Fret{25}}, "Highest fret on this track is 24."},
        {Edit::SetNote{2, 0, 0, NoteValue::Fret{100}}, "Highest fret on this track is 99."},
        {Edit::SetNote{0, 0, 0, NoteValue::Fret{255}}, "Highest fret on this track is 24."},
        {Edit::SetTechnique{0, 0, 0, std::uint8_t{'z'}}, "'z' is not a technique letter."},
        {Edit::SetTechnique{0, 0, 0, std::uint8_t{0xe9}}, "'\u00e9' is not a technique letter."},
        {Edit::SetTechnique{0, 0, 0, std::uint8_t{0}}, std::string("'") + '\0' + "' is not a technique letter."},
        {Edit::SetTechnique{0, 0, 9, std::uint8_t{'h'}}, "The track has 6 strings."},
        {Edit::SetTechnique{5, 0, 9, std::uint8_t{'h'}}, "No track 6."},
        {Edit::SetTechnique{0, 5000, 0, std::uint8_t{'h'}}, "That position is far past the end of the track."},
        {Edit::SetText{0, 0, TextLine::Top, std::uint8_t{31}}, "Text lines take plain characters only."},
        {Edit::SetText{0, 0, TextLine::Bottom, std::uint8_t{127}}, "Text lines take plain characters only."},
        {Edit::SetText{0, 4200, TextLine::Top, std::uint8_t{'a'}}, "That position is far past the end of the track."},
        {Edit::SetText{3, 0, TextLine::Top, std::uint8_t{'a'}}, "No track 4."},
        {Edit::MoveNoteString{0, 3, 6, true}, "The track has 6 strings."},
        {Edit::MoveNoteString{0, 3, 0, false}, "No string in that direction."},
        {Edit::MoveNoteString{0, 3, 5, true}, "No string in that direction."},
        {Edit::MoveNoteString{0, 32, 0, true}, "There is no note here to move."},
        {Edit::MoveNoteString{0, 7, 0, true}, "There is no note here to move."},
        {Edit::MoveNoteString{0, 5, 0, true}, "That string already has something on this space."},
        {Edit::MoveNoteString{0, 4, 0, true}, "That string already has something on this space."},
        {Edit::MoveNoteString{0, 5, 1, true}, "The same pitch isn't playable on that string."},
        {Edit::Paste{2, 0, {Clip{}, Clip{}}}, "The clipboard holds 2 tracks but only 1 fit from track 3; paste on an earlier track."},
        {Edit::Paste{7, 0, {Clip{}}}, "The clipboard holds 1 tracks but only 0 fit from track 8; paste on an earlier track."},
        {Edit::Clear{{3}, 0, 4, true}, "No track 4."},
        {Edit::InsertSpaces{{9}, 0, 4}, "No track 10."},
        {Edit::DeleteSpaces{{3}, 0, 4}, "No track 4."},
    };
    for (const auto& c : cases) expect_refused_unchanged(song, c.edit, c.sentence);
}

TEST(ApplyNotes, TracksStayWithinWhatTheSongFileCanStore) {
    const Song song = guitar_song(2, 2);
    const std::string limit = "A track can hold at most 838860 spaces.";
    expect_refused_unchanged(song, Edit::InsertSpaces{{0}, 0, kHuge}, limit);
    // 32 + (838860 - 31) is 838861, one space over the limit.
    expect_refused_unchanged(song, Edit::InsertSpaces{{0}, 0, kMaxTrackSpaces - 31}, limit);
    // The 40 bytes are two spaces, so the end would wrap round to 1 if it were computed in 64
    // bits.
    expect_refused_unchanged(song, Edit::Paste{0, kHuge, {Clip{6, std::vector<std::uint8_t>(40, 0), {}}}}, limit);
    // This clip has no bytes, so the start position alone has to trigger the refusal.
    expect_refused_unchanged(song, Edit::Paste{1, kMaxTrackSpaces + 1, {Clip{6, {}, {}}}}, limit);
    // A second clip that does not fit stops the paste before the first clip is written.
    expect_refused_unchanged(
        song, Edit::Paste{0, kMaxTrackSpaces - 1, {Clip{6, {}, {}}, Clip{6, std::vector<std::uint8_t>(40, 0), {}}}},
        limit);

    Song grown = song;
    apply_ok(grown, Edit::InsertSpaces{{0}, 0, kMaxTrackSpaces - 32});
    EXPECT_EQ(grown.tracks[0].space_count, kMaxTrackSpaces);
    // 838860 records of 20 bytes take 16777200 bytes. One more record would pass 16 MiB, which is
    // 16777216.
    EXPECT_EQ(grown.tracks[0].notes.size(), std::size_t{16} * 1024 * 1024 - 16);
    expect_refused_unchanged(grown, Edit::InsertSpaces{{0}, 0, 1}, limit);
    // Position 838860 is well within the 4096 slack of the grown track, so the refusal comes from
    // the size limit and not from the distance check.
    expect_refused_unchanged(grown, Edit::SetNote{0, kMaxTrackSpaces, 0, NoteValue::Stop{}}, limit);
    apply_ok(grown, Edit::SetNote{0, kMaxTrackSpaces - 1, 0, NoteValue::Stop{}});
}

TEST(ApplyNotes, SetNoteGrowsWithinTheSlack) {
    Song song = guitar_song(1, 2);
    Song far = song;
    // 4128 is the farthest index a 32-space track accepts, and holding it takes 4129 spaces.
    apply_ok(far, Edit::SetNote{0, 32 + 4096, 2, NoteValue::Fret{7}});
    const SongTrack& track = far.tracks[0];
    EXPECT_EQ(track.space_count, 32u + 4097u);
    EXPECT_EQ(track.notes.size(), std::size_t{4129} * 20);
    // Time regions use two bytes per space, and the pairs added by growth must be 1, not 0.
    EXPECT_EQ(*track.time_regions, std::vector<std::uint8_t>(std::size_t{4129} * 2, 1));
    EXPECT_EQ(cell_at(track, 4128, 2), NoteValue(NoteValue::Fret{7}));
    EXPECT_EQ(cell_at(track, 4000, 2), NoteValue(NoteValue::Empty{}));

    // A track without time regions grows without them.
    song.tracks[0].time_regions.reset();
    apply_ok(song, Edit::SetNote{0, 40, 0, NoteValue::Muted{}});
    EXPECT_EQ(song.tracks[0].space_count, 41u);
    EXPECT_FALSE(song.tracks[0].time_regions.has_value());
}

TEST(ApplyNotes, SetNoteValuesAndWhatTheyKeep) {
    SongBuilder builder;
    builder.bars(1, 16).guitar();
    // Four strings get the same note, letter and velocity, so a write to string 1 that spills onto
    // a neighbour shows up.
    for (std::uint8_t s = 0; s < 4; ++s) builder.fret(0, 2, s, 3).letter(0, 2, s, 'b').velocity(0, 2, s, 77);
    const Song start = builder.build();
    struct Case {
        NoteValue value;
        // The byte stored for the value: 0 for empty, 17 for muted, 18 for stop, and 0x80 plus the
        // fret for a note, so fret 24 becomes 0x98.
        std::uint8_t cell;
        // Emptying the cell drops its letter as well. A stop keeps the letter but loses the
        // velocity, while a muted note or a new fret keeps both.
        bool keeps_letter;
        bool keeps_velocity;
    };
    const Case cases[] = {
        {NoteValue::Empty{}, 0, false, false},
        {NoteValue::Stop{}, 18, true, false},
        {NoteValue::Muted{}, 17, true, true},
        {NoteValue::Fret{24}, 0x80 + 24, true, true},
    };
    for (const auto& c : cases) {
        Song song = start;
        apply_ok(song, Edit::SetNote{0, 2, 1, c.value});
        const std::uint8_t* record = space_record(song.tracks[0], 2);
        EXPECT_EQ(record[1], c.cell);
        EXPECT_EQ(record[kTechniqueOffset + 1], c.keeps_letter ? 'b' : 0);
        EXPECT_EQ(song.tracks[0].velocities.count(NotePlace{2, 1}), c.keeps_velocity ? 1u : 0u);
        // Other strings are untouched.
        EXPECT_EQ(record[0], 0x83);
        EXPECT_EQ(record[kTechniqueOffset + 2], 'b');
        EXPECT_EQ(song.tracks[0].velocities.size(), c.keeps_velocity ? 4u : 3u);
    }
    // Rewriting a cell with the value it held leaves an equal song.
    Song same = start;
    apply_ok(same, Edit::SetNote{0, 2, 0, NoteValue::Fret{3}});
    EXPECT_EQ(same, start);
}

TEST(ApplyNotes, SetTechniqueAndText) {
    Song song = guitar_song(1, 1);
    // The doubled backslash is one letter, which makes sixteen. Each replaces the previous one on
    // string 3.
    for (const char letter : std::string("hp/\\^brv~tsx(<{w")) apply_ok(song, Edit::SetTechnique{0, 1, 3, std::uint8_t(letter)});
    apply_ok(song, Edit::SetTechnique{0, 1, 2, std::uint8_t{'~'}});
    EXPECT_EQ(space_record(song.tracks[0], 1)[kTechniqueOffset + 2], '~');
    EXPECT_EQ(space_record(song.tracks[0], 1)[2], 0);  // a letter may stand on an empty cell
    apply_ok(song, Edit::SetTechnique{0, 1, 2, std::nullopt});
    EXPECT_EQ(space_record(song.tracks[0], 1)[kTechniqueOffset + 2], 0);

    EXPECT_FALSE(song.tracks[0].bottom_text);
    // Storing no character still switches the bottom line on, so the flag follows the edit and not
    // the content. The top flag must stay off.
    apply_ok(song, Edit::SetText{0, 5, TextLine::Bottom, std::nullopt});
    EXPECT_TRUE(song.tracks[0].bottom_text);
    EXPECT_FALSE(song.tracks[0].top_text);
    // '~' is 126, the last character accepted, as 127 is refused. Space 20 lies beyond the 16
    // spaces of the song, so the track grows to 21.
    apply_ok(song, Edit::SetText{0, 20, TextLine::Top, std::uint8_t{'~'}});
    EXPECT_EQ(song.tracks[0].space_count, 21u);
    EXPECT_EQ(space_record(song.tracks[0], 20)[kTopTextByte], '~');
    EXPECT_TRUE(song.tracks[0].top_text);
    // A blank is stored as its own byte, 32, which stays distinct from the 0 of a place without a
    // character.
    apply_ok(song, Edit::SetText{0, 20, TextLine::Bottom, std::uint8_t{' '}});
    EXPECT_EQ(space_record(song.tracks[0], 20)[kBottomTextByte], ' ');
}

TEST(ApplyNotes, ClearEmptiesTheRangeOnly) {
    SongBuilder builder;
    builder.bars(1, 8).guitar().guitar();
    for (std::uint32_t s = 0; s < 8; ++s) builder.fret(0, s, 0, 1).letter(0, s, 1, 'h').text(0, s, TextLine::Top, 'a').velocity(0, s, 0, 50);
    // Written straight into the record so that the byte loop below has something to find if Clear
    // skips this byte.
    builder.track_at(0).notes[2 * kSpaceBytes + kOldEffectByte] = 'C';
    builder.effect(0, 1, EffectKind::Volume, 10).effect(0, 3, EffectKind::Pan, 20).effect(0, 6, EffectKind::Tempo, 90);
    builder.fret(1, 4, 0, 9);
    const Song start = builder.build();

    Song keep = start;
    // Clear takes a start and an end, not a count. The end of 100 is cut to the track's 8 spaces.
    apply_ok(keep, Edit::Clear{{0}, 2, 100, false});
    const SongTrack& t = keep.tracks[0];
    EXPECT_EQ(t.space_count, 8u);  // no growth
    for (std::uint32_t s = 2; s < 8; ++s)
        for (std::size_t b = 0; b < kSpaceBytes; ++b) EXPECT_EQ(space_record(t, s)[b], 0) << s << " " << b;
    EXPECT_EQ(space_record(t, 1)[0], 0x81);
    EXPECT_EQ(space_record(t, 1)[kTopTextByte], 'a');
    EXPECT_EQ(t.velocities.size(), 2u);
    EXPECT_EQ(t.effect_changes, start.tracks[0].effect_changes);
    EXPECT_EQ(keep.tracks[1], start.tracks[1]);

    Song drop = start;
    // Listing a track twice has the same result as listing it once. The end is exclusive, so the
    // note and the Tempo change at space 6 survive.
    apply_ok(drop, Edit::Clear{{0, 0}, 2, 6, true});
    const auto& changes = drop.tracks[0].effect_changes;
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], (EffectChangeEntry{1, 5, 2, 10}));
    // An entry's first field is the distance from the entry before it. The changes at spaces 1, 3
    // and 6 are stored as 1, 2, 3; removing the middle one joins 2 and 3 into 5, which keeps Tempo
    // at space 6.
    EXPECT_EQ(changes[1], (EffectChangeEntry{5, 3, 2, 90}));
    EXPECT_EQ(space_record(drop.tracks[0], 6)[0], 0x81);

    // A bad later index refuses after the earlier tracks were cleared.
    Song partial = start;
    const auto result = apply_edit_to_song(partial, Edit::Clear{{1, 5}, 0, 8, false});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No track 6.");
    EXPECT_EQ(cell_at(partial.tracks[1], 4, 0), NoteValue(NoteValue::Empty{}));

    Song nothing = start;
    apply_ok(nothing, Edit::Clear{{}, 0, 8, true});
    // Start 5 with end 3 is an empty range. Like the empty track list above, it succeeds and
    // changes nothing.
    apply_ok(nothing, Edit::Clear{{0}, 5, 3, true});
    EXPECT_EQ(nothing, start);
}

TEST(ApplyNotes, InsertSpacesMovesNotesVelocitiesAndEffects) {
    SongBuilder builder;
    builder.bars(1, 8).guitar().guitar().fret(0, 2, 0, 5).velocity(0, 2, 0, 99).fret(0, 1, 1, 1).velocity(0, 1, 1, 20);
    builder.effect(0, 1, EffectKind::Volume, 10).effect(0, 2, EffectKind::Pan, 30);
    // Space 2 owns bytes 4 and 5 of the time regions. Giving them the values 2 and 3 makes the
    // pair traceable after the insert.
    builder.track_at(0).time_regions->at(2 * 2) = 2;
    builder.track_at(0).time_regions->at(2 * 2 + 1) = 3;
    const Song start = builder.build();

    Song song = start;
    // Inserting at space 2 also moves what stood on space 2, here to space 5, while space 1 stays
    // put.
    apply_ok(song, Edit::InsertSpaces{{0}, 2, 3});
    const SongTrack& t = song.tracks[0];
    EXPECT_EQ(t.space_count, 11u);
    EXPECT_EQ(t.notes.size(), 220u);
    EXPECT_EQ(cell_at(t, 5, 0), NoteValue(NoteValue::Fret{5}));
    EXPECT_EQ(cell_at(t, 2, 0), NoteValue(NoteValue::Empty{}));
    EXPECT_EQ(cell_at(t, 1, 1), NoteValue(NoteValue::Fret{1}));
    EXPECT_EQ(t.velocities, (std::map<NotePlace, std::uint8_t>{{{1, 1}, 20}, {{5, 0}, 99}}));
    // Three new pairs of 1 go in at byte 4, which pushes the pair 2, 3 to bytes 10 and 11.
    const std::vector<std::uint8_t> pairs{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(*t.time_regions, pairs);
    ASSERT_EQ(t.effect_changes.size(), 2u);
    EXPECT_EQ(t.effect_changes[0], (EffectChangeEntry{1, 5, 2, 10}));
    // Pan moves from space 2 to 5 while Volume stays at 1, so the stored distance grows from 1 to
    // 4.
    EXPECT_EQ(t.effect_changes[1], (EffectChangeEntry{4, 6, 2, 30}));
    EXPECT_EQ(song.tracks[1], start.tracks[1]);
    EXPECT_EQ(song.bars, start.bars);

    Song end = start;
    // A position past the end is pulled back to the end, so both tracks get two spaces appended
    // and are not padded out to 1000.
    apply_ok(end, Edit::InsertSpaces{{1, 0}, 1000, 2});
    EXPECT_EQ(end.tracks[0].space_count, 10u);
    EXPECT_EQ(end.tracks[1].space_count, 10u);
    EXPECT_EQ(cell_at(end.tracks[0], 2, 0), NoteValue(NoteValue::Fret{5}));

    Song partial = start;
    const auto result = apply_edit_to_song(partial, Edit::InsertSpaces{{1, 2}, 0, 1});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No track 3.");
    EXPECT_EQ(partial.tracks[1].space_count, 9u);
}

TEST(ApplyNotes, DeleteSpacesRemovesAndMovesBack) {
    SongBuilder builder;
    builder.bars(1, 8).guitar().fret(0, 1, 0, 1).fret(0, 3, 0, 3).velocity(0, 3, 0, 33).fret(0, 6, 0, 6).velocity(0, 6, 0, 66);
    builder.effect(0, 3, EffectKind::Volume, 10).effect(0, 7, EffectKind::Pan, 30);
    const Song start = builder.build();

    Song song = start;
    // The numbers are a start and a count: spaces 2, 3 and 4 go, and the note from space 6 lands
    // on space 3.
    apply_ok(song, Edit::DeleteSpaces{{0}, 2, 3});
    const SongTrack& t = song.tracks[0];
    EXPECT_EQ(t.space_count, 5u);
    EXPECT_EQ(t.time_regions->size(), 10u);
    EXPECT_EQ(cell_at(t, 1, 0), NoteValue(NoteValue::Fret{1}));
    EXPECT_EQ(cell_at(t, 3, 0), NoteValue(NoteValue::Fret{6}));
    // The velocity 33 of the deleted space 3 must not survive, because the 66 from space 6 now
    // takes that same place.
    EXPECT_EQ(t.velocities, (std::map<NotePlace, std::uint8_t>{{{3, 0}, 66}}));
    ASSERT_EQ(t.effect_changes.size(), 1u);
    // Volume at space 3 is gone, so Pan becomes the first entry and its distance is counted from
    // the track start: 7 - 3 = 4.
    EXPECT_EQ(t.effect_changes[0], (EffectChangeEntry{4, 6, 2, 30}));

    Song tail = start;
    // The count is cut to what is left. Adding it to 5 would wrap to 4.
    apply_ok(tail, Edit::DeleteSpaces{{0}, 5, kHuge});
    EXPECT_EQ(tail.tracks[0].space_count, 5u);
    Song none = start;
    apply_ok(none, Edit::DeleteSpaces{{0}, kHuge, kHuge});
    EXPECT_EQ(none, start);
}

TEST(ApplyNotes, MoveNoteString) {
    SongBuilder builder;
    builder.bars(1, 8).guitar().fret(0, 0, 0, 5).velocity(0, 0, 0, 70).letter(0, 0, 0, 'h').fret(0, 1, 0, 2);
    builder.cell(0, 2, 3, NoteValue::Muted{}).letter(0, 3, 2, '~').fret(0, 4, 4, 0);
    const Song start = builder.build();

    Song song = start;
    // True moves to the next higher string index. Strings 0 and 1 are five semitones apart, so
    // fret 5 becomes fret 0, stored as 0x80 and thus not mistaken for an empty cell. The letter
    // and velocity must travel along.
    apply_ok(song, Edit::MoveNoteString{0, 0, 0, true});
    const std::uint8_t* r = space_record(song.tracks[0], 0);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0x80);
    EXPECT_EQ(r[kTechniqueOffset + 0], 0);
    EXPECT_EQ(r[kTechniqueOffset + 1], 'h');
    EXPECT_EQ(song.tracks[0].velocities, (std::map<NotePlace, std::uint8_t>{{{0, 1}, 70}}));

    // Fret 2 would become 2 - 5 = -3.
    expect_refused_unchanged(start, Edit::MoveNoteString{0, 1, 0, true}, "The same pitch isn't playable on that string.");

    Song muted = start;
    // A muted note has no pitch to preserve, so it moves without any fret conversion.
    apply_ok(muted, Edit::MoveNoteString{0, 2, 3, false});
    EXPECT_EQ(cell_at(muted.tracks[0], 2, 2), NoteValue(NoteValue::Muted{}));
    EXPECT_EQ(cell_at(muted.tracks[0], 2, 3), NoteValue(NoteValue::Empty{}));

    Song letter = start;
    // A letter on an empty cell is enough to count as something to move.
    apply_ok(letter, Edit::MoveNoteString{0, 3, 2, true});
    EXPECT_EQ(space_record(letter.tracks[0], 3)[kTechniqueOffset + 3], '~');
    EXPECT_EQ(space_record(letter.tracks[0], 3)[kTechniqueOffset + 2], 0);
    EXPECT_EQ(space_record(letter.tracks[0], 3)[3], 0);

    // Open B (59) to the G string (55) is fret 4; to the high E string (64) it is not playable.
    Song down = start;
    apply_ok(down, Edit::MoveNoteString{0, 4, 4, false});
    EXPECT_EQ(cell_at(down.tracks[0], 4, 3), NoteValue(NoteValue::Fret{4}));
    expect_refused_unchanged(start, Edit::MoveNoteString{0, 4, 4, true}, "The same pitch isn't playable on that string.");

    // The result must stay within the effective highest fret.
    SongBuilder low;
    low.bars(1, 4).guitar().fret(0, 0, 1, 19);
    low.track_at(0).highest_fret = 24;
    Song at_limit = low.build();
    // Moving down adds the five semitones: 19 + 5 = 24 just reaches the limit, while fret 20 below
    // would need 25.
    apply_ok(at_limit, Edit::MoveNoteString{0, 0, 1, false});
    EXPECT_EQ(cell_at(at_limit.tracks[0], 0, 0), NoteValue(NoteValue::Fret{24}));
    low.fret(0, 1, 1, 20);
    expect_refused_unchanged(low.build(), Edit::MoveNoteString{0, 1, 1, false}, "The same pitch isn't playable on that string.");
}

TEST(ApplyNotes, PasteCopiesStringsVelocitiesAndTexts) {
    SongBuilder source_builder;
    source_builder.bars(1, 4).guitar().fret(0, 1, 0, 3).fret(0, 1, 5, 7).letter(0, 1, 4, 'b').velocity(0, 1, 0, 88);
    source_builder.text(0, 1, TextLine::Top, 'X').text(0, 2, TextLine::Bottom, 'Y');
    source_builder.track_at(0).notes[1 * kSpaceBytes + kOldEffectByte] = 'T';
    const Song source = source_builder.build();
    // The range reaches past the four spaces of the track and is cut to spaces 1 to 3, or 60
    // bytes. Velocity places count from the clip's start, so space 1 becomes 0.
    const auto clip = copy_track_clip(source, 0, 1, 99);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->strings, 6);
    EXPECT_EQ(clip->slots.size(), 60u);
    EXPECT_EQ(clip->velocities, (std::map<NotePlace, std::uint8_t>{{{0, 0}, 88}}));

    SongBuilder target_builder;
    // Space 3 of the target already has a note and two velocities, which shows that a paste
    // replaces what was there and does not merge with it.
    target_builder.bars(1, 4).bass(4).guitar().velocity(0, 3, 0, 5).velocity(0, 3, 1, 6).fret(0, 3, 1, 2);
    const Song target = target_builder.build();
    Song song = target;
    apply_ok(song, Edit::Paste{0, 3, {*clip}});
    const SongTrack& t = song.tracks[0];
    // Three spaces pasted at space 3 end at 6, so the four-space track grows by two.
    EXPECT_EQ(t.space_count, 6u);
    EXPECT_EQ(*t.time_regions, std::vector<std::uint8_t>(12, 1));
    const std::uint8_t* r = space_record(t, 3);
    EXPECT_EQ(r[0], 0x83);
    EXPECT_EQ(r[1], 0);  // copied from the clip's empty cell
    EXPECT_EQ(r[5], 0);  // string 5 is past the four-string track
    EXPECT_EQ(r[kTechniqueOffset + 4], 0);
    EXPECT_EQ(r[kTopTextByte], 'X');
    EXPECT_EQ(r[kOldEffectByte], 0);  // old effect bytes are not pasted
    EXPECT_EQ(space_record(t, 4)[kBottomTextByte], 'Y');
    // The old velocity on string 1 is gone although the clip has none for that string.
    EXPECT_EQ(t.velocities, (std::map<NotePlace, std::uint8_t>{{{3, 0}, 88}}));
    EXPECT_EQ(song.tracks[1], target.tracks[1]);

    // Two clips at a track, and a partial trailing space is ignored.
    Clip partial = *clip;
    // 50 bytes are two whole records and half of a third.
    partial.slots.resize(50);
    Song two = target;
    apply_ok(two, Edit::Paste{0, 0, {partial, *clip}});
    EXPECT_EQ(two.tracks[0].space_count, 4u);
    EXPECT_EQ(cell_at(two.tracks[1], 0, 5), NoteValue(NoteValue::Fret{7}));
    EXPECT_EQ(space_record(two.tracks[1], 0)[kTechniqueOffset + 4], 'b');

    expect_refused_unchanged(guitar_song(3, 1), Edit::Paste{2, 0, {*clip, *clip}},
                             "The clipboard holds 2 tracks but only 1 fit from track 3; paste on an earlier track.");
    EXPECT_FALSE(copy_track_clip(source, 1, 0, 4));
    EXPECT_EQ(copy_track_clip(source, 1, 0, 4).error(), "No track 2.");
    // Copying from beyond the end succeeds with an empty clip, whereas a missing track is an
    // error.
    const auto empty = copy_track_clip(source, 0, 10, 2);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->slots.empty());
}

}  // namespace
}  // namespace ortle::core
