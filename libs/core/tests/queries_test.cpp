/*
 * Checks the lookups made on a Song and its tracks: space counts, bar lines, space start ticks,
 * and the cells, effects and pitches at a space. The tests build small songs by hand or through
 * SongBuilder and mostly compare whole vectors, so order and length are checked with the values.
 * Spaces and strings count from 0, ranges leave out their end, and a plain space lasts 240 ticks.
 * Several tests edit one track step by step, so later expectations rest on earlier edits.
 */
#include "ortle/core/song/queries.hpp"

#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ortle::core {
namespace {

using testing::bar_line;
using testing::set_cell;
using testing::SongBuilder;

Song song_of_bars(std::vector<Bar> bars) {
    Song song;
    song.bars = BarList{std::move(bars)};
    return song;
}

Song song_of_flags(std::vector<std::uint8_t> flags, std::uint16_t flag_space_count) {
    Song song;
    song.bars = SpaceBarFlags{std::move(flags)};
    song.flag_space_count = flag_space_count;
    return song;
}

// Bar lengths add up to 16 + 12 + 1 = 29, while the flag form returns its stored 40 although it
// has only three bytes. The sum 0xffffffff + 5 stays at the largest 32-bit value instead of
// wrapping to 4.
TEST(SongSpaceCount, SumsBarsOrTakesTheFlagCount) {
    EXPECT_EQ(song_space_count(song_of_bars({})), 0u);
    EXPECT_EQ(song_space_count(song_of_bars({{16, 0, 0}, {12, 0, 0}, {1, 0, 0}})), 29u);
    EXPECT_EQ(song_space_count(song_of_flags({1, 2, 3}, 40)), 40u);
    EXPECT_EQ(song_space_count(song_of_bars({{0xffffffffu, 0, 0}, {5, 0, 0}})), 0xffffffffu);
}

TEST(BarLineMap, BarListLines) {
    struct Case {
        const char* what;
        std::vector<Bar> bars;
        std::vector<BarLine> lines;
    };
    const Case cases[] = {
        {"empty list", {}, {bar_line(0)}},
        {"closing and opening repeat on one line",
         {{4, 0, 0}, {4, kBarCloseRepeat, 3}, {4, kBarOpenRepeat, 0}},
         {bar_line(0), bar_line(4), bar_line(8, true, 3, false, true), bar_line(12)}},
        {"last bar closes a repeat at the end",
         {{8, kBarDouble | kBarOpenRepeat, 0}, {8, kBarCloseRepeat, 2}},
         {bar_line(0, false, 0, true, true), bar_line(8), bar_line(16, true, 2)}},
        {"repeat count without the close bit is not a repeat",
         {{4, 0, 5}, {4, 0, 0}},
         {bar_line(0), bar_line(4), bar_line(8)}},
        {"zero-length bars merge into one line",
         {{4, 0, 0}, {0, kBarDouble, 0}, {4, kBarOpenRepeat, 0}},
         {bar_line(0), bar_line(4, false, 0, true, true), bar_line(8)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bar_line_map(song_of_bars(c.bars)), c.lines) << c.what;
    }
}

TEST(BarLineMap, SpaceBarFlagLines) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> flags;
        std::uint16_t count;
        std::vector<BarLine> lines;
    };
    std::vector<std::uint8_t> closing(8, 0);
    closing[7] = 0x32;
    std::vector<std::uint8_t> beyond(10, 0);
    beyond[9] = 1;
    std::vector<std::uint8_t> mixed(8, 0);
    mixed[3] = 1;   // plain line at 4
    mixed[4] = 3;   // repeat opens at 4
    mixed[5] = 4;   // double bar at 6
    mixed[6] = 0x45;  // code 5: nothing
    const Case cases[] = {
        {"closing repeat at the end", closing, 8, {bar_line(0), bar_line(8, true, 3)}},
        {"opening repeat at the start", {3, 0, 0, 0}, 4, {bar_line(0, false, 0, false, true), bar_line(4)}},
        {"line beyond the song end is left out", beyond, 8, {bar_line(0), bar_line(8)}},
        {"later bytes add to a line", mixed, 8,
         {bar_line(0), bar_line(4, false, 0, false, true), bar_line(6, false, 0, true, false), bar_line(8)}},
        {"no flags at all", {}, 0, {bar_line(0)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bar_line_map(song_of_flags(c.flags, c.count)), c.lines) << c.what;
    }
}

// The result holds the start of each space and then the end of the last, one entry more than there
// are spaces. The pair 2, 3 puts three spaces in the time of two: 240 × 2 / 3 = 160 ticks.
TEST(TrackSpaceTicks, PlainAndScaledSpaces) {
    SongBuilder b;
    b.bars(1, 3).guitar().guitar().time_pairs(1, 0, 3, 2, 3);
    EXPECT_EQ(track_space_ticks(b.song().tracks[0]), (std::vector<double>{0, 240, 480, 720}));
    EXPECT_EQ(track_space_ticks(b.song().tracks[1]), (std::vector<double>{0, 160, 320, 480}));

    // A pair with a zero byte counts as (1, 1); a track without pairs is all plain.
    b.time_pairs(1, 1, 2, 0, 7).time_pairs(1, 2, 3, 3, 0);
    EXPECT_EQ(track_space_ticks(b.song().tracks[1]), (std::vector<double>{0, 160, 400, 640}));
    b.track_at(1).time_regions.reset();
    EXPECT_EQ(track_space_ticks(b.song().tracks[1]), (std::vector<double>{0, 240, 480, 720}));

    // Ticks are not rounded: five and seven in the time of four.
    b.time_pairs(0, 0, 1, 4, 5).time_pairs(0, 1, 2, 4, 7);
    // The first two spaces last 240 × 4 / 5 = 192 and 240 × 4 / 7 ≈ 137.14 ticks. The second has
    // no exact double, hence the tolerant comparison.
    const std::vector<double> ticks = track_space_ticks(b.song().tracks[0]);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[1], 192.0);
    EXPECT_DOUBLE_EQ(ticks[2], 192.0 + 960.0 / 7.0);

    EXPECT_EQ(track_space_ticks(new_track(InstrumentKind::Guitar{6}, 0)), (std::vector<double>{0}));
}

// time_region_at gives the numbers in the reverse order to time_pairs. Spaces outside a region,
// with a zero byte or past the track's end read as {1, 1}.
TEST(TimeRegions, PairsAndTheRegionCursor) {
    SongBuilder b;
    b.bars(1, 8).bass().time_pairs(0, 2, 5, 2, 3).time_pairs(0, 6, 7, 0, 5);
    SongTrack track = b.song().tracks[0];
    EXPECT_EQ(time_region_at(track, 0), (TimeRegionPair{1, 1}));
    EXPECT_EQ(time_region_at(track, 3), (TimeRegionPair{3, 2}));
    EXPECT_EQ(time_region_at(track, 6), (TimeRegionPair{1, 1}));
    EXPECT_EQ(time_region_at(track, 99), (TimeRegionPair{1, 1}));

    // The cursor holds the next space to look at and the end of the search. A hit leaves next one
    // past the space found, so spaces 2, 3 and 4 give 3, 4 and 5; a miss leaves it at the end.
    // Space 6, with its zero byte, is passed over.
    SpaceCursor cursor{0, 8};
    ASSERT_TRUE(next_region_space(track, cursor));
    EXPECT_EQ(cursor.next, 3u);
    ASSERT_TRUE(next_region_space(track, cursor));
    ASSERT_TRUE(next_region_space(track, cursor));
    EXPECT_EQ(cursor.next, 5u);
    EXPECT_FALSE(next_region_space(track, cursor));
    EXPECT_EQ(cursor.next, 8u);

    SpaceCursor before{0, 2};
    EXPECT_FALSE(next_region_space(track, before));
    EXPECT_EQ(before.next, 2u);

    track.time_regions.reset();
    SpaceCursor none{0, 8};
    EXPECT_FALSE(next_region_space(track, none));
}

TEST(Cells, SpaceBytesAndDecoding) {
    SongTrack track = new_track(InstrumentKind::Guitar{6}, 4);
    set_cell(track, 2, 0, 0x85, 'h');
    set_cell(track, 2, 5, kCellMuted);
    track.notes[2 * kSpaceBytes + kTopTextByte] = 'A';
    const auto record = space_bytes(track, 2);
    EXPECT_EQ(record[0], 0x85);
    EXPECT_EQ(record[kTechniqueOffset], 'h');
    EXPECT_EQ(record[5], kCellMuted);
    EXPECT_EQ(record[kTopTextByte], 'A');
    EXPECT_EQ(space_bytes(track, 4), (std::array<std::uint8_t, kSpaceBytes>{}));

    struct Case {
        std::uint8_t byte;
        NoteValue value;
    };
    // A set high bit means a fret in the low seven bits, so 0xff is fret 127. The other bytes
    // shown are empty except 17 and 18.
    const Case cases[] = {{5, NoteValue::Empty{}}, {17, NoteValue::Muted{}}, {18, NoteValue::Stop{}},
                          {0x80, NoteValue::Fret{0}}, {0xff, NoteValue::Fret{127}}, {0, NoteValue::Empty{}}};
    for (const Case& c : cases) {
        set_cell(track, 1, 3, c.byte);
        EXPECT_EQ(decode_cell(track.notes, 1, 3), c.value) << int{c.byte};
    }
    EXPECT_EQ(decode_cell(track.notes, 4, 0), NoteValue{NoteValue::Empty{}});
    // Multiplying this space number by the record size would wrap round, so the bounds check has
    // to hold for it too.
    EXPECT_EQ(decode_cell(track.notes, 0xffffffffffffffffull, 0), NoteValue{NoteValue::Empty{}});
}

// Changes at the same space are both kept, in the order written. A volume lasts until the next
// one: 96 at first, 80 from space 2, and 200 capped to 127 from space 4.
TEST(EffectChanges, AbsolutePositionsAndVolumes) {
    SongBuilder b;
    b.bars(1, 6).guitar()
        .effect(0, 2, EffectKind::Volume, 80)
        .effect(0, 2, EffectKind::Tempo, 140)
        .effect(0, 4, EffectKind::Volume, 200);
    const SongTrack& track = b.song().tracks[0];
    EXPECT_EQ(track_effect_changes_at(track),
              (std::vector<EffectChangeAt>{{2, 5, 80}, {2, 3, 140}, {4, 5, 200}}));
    EXPECT_EQ(track_volume_per_space(track), (std::vector<std::uint8_t>{96, 96, 80, 80, 127, 127}));

    // The track volume is capped too, a later change at the same space wins, and changes past
    // the track's end change nothing.
    SongTrack other = new_track(InstrumentKind::Guitar{6}, 6);
    other.volume = 200;
    // The first number is the distance from the previous change, so 3, 0 and 60000 become spaces
    // 3, 3 and 60003.
    other.effect_changes = {{3, 5, 2, 10}, {0, 5, 2, 20}, {60000, 5, 2, 30}};
    EXPECT_EQ(track_effect_changes_at(other),
              (std::vector<EffectChangeAt>{{3, 5, 10}, {3, 5, 20}, {60003, 5, 30}}));
    EXPECT_EQ(track_volume_per_space(other), (std::vector<std::uint8_t>{127, 127, 127, 20, 20, 20}));

    EXPECT_TRUE(track_volume_per_space(new_track(InstrumentKind::Guitar{6}, 0)).empty());
}

// track_string_pitches ignores the transposition and gives 0 for a string the track lacks.
// open_pitches_played adds it, 35 - 12 = 23, except on channel 9 or a drum track;
// open_pitches_transposed adds it on channel 9 as well.
TEST(Pitches, OpenAndSoundingPitches) {
    SongTrack track = new_track(InstrumentKind::Guitar{7}, 4);  // 35 40 45 50 55 59 64
    track.transpose = -12;
    EXPECT_EQ(track_string_pitches(track, 0, 7), (std::vector<std::int16_t>{35, 40, 45, 50, 55, 59, 64}));
    EXPECT_EQ(track_string_pitches(track, 5, 8), (std::vector<std::int16_t>{59, 64, 0}));
    EXPECT_EQ(open_pitches_played(track, 0, 2), (std::vector<std::int16_t>{23, 28}));
    EXPECT_EQ(open_pitches_transposed(track, 0, 2), (std::vector<std::int16_t>{23, 28}));

    track.midi_channel = 9;
    EXPECT_EQ(open_pitches_played(track, 0, 2), (std::vector<std::int16_t>{35, 40}));
    EXPECT_EQ(open_pitches_transposed(track, 0, 2), (std::vector<std::int16_t>{23, 28}));
    SongTrack drums = new_track(InstrumentKind::Drums{}, 1);
    drums.transpose = 5;
    EXPECT_EQ(open_pitches_played(drums, 0, 6), (std::vector<std::int16_t>{36, 40, 42, 46, 49, 51}));

    set_cell(track, 1, 0, 0x80);           // open string
    set_cell(track, 1, 2, 0x83);           // fret 3
    set_cell(track, 1, 3, kCellMuted);
    set_cell(track, 1, 4, kCellStop);
    set_cell(track, 1, 6, 0x80 + 12, 'b');  // fret 12
    // The track is still on channel 9, so the -12 is not applied: 35 + 0, 45 + 3 and 64 + 12.
    // Muted and stop cells give no pitch.
    EXPECT_EQ(space_note_pitches(track, 1, 0, 8), (std::vector<std::int16_t>{35, 48, 76}));
    EXPECT_EQ(space_note_pitches(track, 1, 1, 6), (std::vector<std::int16_t>{48}));
    EXPECT_EQ(space_nonzero_frets(track, 1, 0, 8), (std::vector<std::uint32_t>{3, 12}));
    EXPECT_TRUE(space_note_pitches(track, 0, 0, 8).empty());

    set_cell(track, 3, 4, 0x80);
    // A muted cell alone does not make its space count, while the open string at space 3 does.
    set_cell(track, 2, 1, kCellMuted);
    EXPECT_EQ(spaces_with_fretted_notes(track, 0, 4), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(spaces_with_fretted_notes(track, 2, 4), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(spaces_with_fretted_notes(track, 0, 1000), (std::vector<std::uint32_t>{1, 3}));

    // Only the track's own strings count.
    track.strings = 4;
    // String 4 holds the only note of space 3, so with strings 0 to 3 that space drops out.
    EXPECT_EQ(spaces_with_fretted_notes(track, 0, 4), (std::vector<std::uint32_t>{1}));
    track.strings = 0;
    EXPECT_TRUE(spaces_with_fretted_notes(track, 0, 4).empty());
}

}  // namespace
}  // namespace ortle::core
