// The time-region edits and the re-spacing under them.

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/time_regions.hpp"
#include "ortle/core/song/queries.hpp"
#include "apply_checks.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

namespace ortle::core {
namespace {

using testing::expect_refused_unchanged;
using testing::applied;
using testing::cell_at;
using testing::SongBuilder;

// The spaces of track 0 that hold a fret on string 0.
std::vector<std::uint32_t> note_spaces(const Song& song) { return spaces_with_fretted_notes(song.tracks[0], 0, ~0ull); }

// Reads the pairs through time_region_at instead of the stored bytes, so the result does not
// depend on their order. There is one entry per space, so comparing the vectors also checks the
// track's length.
std::vector<TimeRegionPair> pairs_of(const SongTrack& track) {
    std::vector<TimeRegionPair> out;
    for (std::uint64_t s = 0; s < track.space_count; ++s) out.push_back(time_region_at(track, s));
    return out;
}

// Takes the spaces first and then the time they fill, so pair(3, 2) means three spaces in the time
// of two. The track stores the two bytes the other way round.
TimeRegionPair pair(std::uint8_t spaces, std::uint8_t in_time_of) {
    TimeRegionPair p;
    p.spaces = spaces;
    p.in_time_of = in_time_of;
    return p;
}

// A 16-space guitar track with notes on spaces 0-3 and 8, velocities on 1 and 8 and effect
// changes on 3 and 8.
Song sixteen() {
    SongBuilder builder;
    builder.bars(1, 16).guitar();
    // Each fret number equals its space, so a note can still be recognised after a re-spacing has
    // moved it.
    for (std::uint32_t s : {0u, 1u, 2u, 3u, 8u}) builder.fret(0, s, 0, static_cast<std::uint8_t>(s));
    // The letter and the text sit in the same byte array as the notes but outside the string
    // cells. They show that a re-spacing carries a space's other bytes along too.
    builder.letter(0, 2, 1, 'h').text(0, 3, TextLine::Bottom, 'z');
    builder.velocity(0, 1, 0, 70).velocity(0, 8, 0, 80);
    builder.effect(0, 3, EffectKind::Pan, 1).effect(0, 8, EffectKind::Volume, 90);
    return builder.build();
}

TEST(ApplyRegions, RefusalsLeaveTheSongAsItWas) {
    const Song song = sixteen();
    // The triplets song has 18 spaces: 0-5 are in the region and 6-17 are plain.
    const Song triplets = applied(song, Edit::SetTimeRegion{0, 0, 4, 3, 2});
    // Each space has two bytes, so bytes 10 and 11 are the pair of space 5. A zero in either half
    // does not count as a region, and the last case expects the cursor there to be outside one.
    Song zero_pair = song;
    (*zero_pair.tracks[0].time_regions)[10] = 0;
    (*zero_pair.tracks[0].time_regions)[11] = 5;
    // The songs are held by reference, so they must be declared before the table and outlive it.
    struct Case {
        const Song& song;
        Edit edit;
        std::string sentence;
    };
    const std::string region = "A time region fits 1–32 spaces into a different 1–32.";
    const std::string select = "Select the spaces for the region first.";
    const std::string outside = "The cursor is not in a time region.";
    // The first four rows name track 99 but expect the region sentence, because the ratio is
    // checked before the track is looked up. An empty, reversed or overlong selection gets the
    // same sentence. Selections 4-8 and 5-7 divide evenly by 4 and 2, so the overlap with the
    // region is what refuses them. Space 6 is the first plain space after the region, and 18 is
    // one past the end.
    const Case cases[] = {
        {song, Edit::SetTimeRegion{99, 0, 4, 2, 2}, region},
        {song, Edit::SetTimeRegion{99, 0, 4, 0, 3}, region},
        {song, Edit::SetTimeRegion{99, 0, 4, 33, 2}, region},
        {song, Edit::SetTimeRegion{99, 0, 4, 3, 33}, region},
        {song, Edit::SetTimeRegion{99, 0, 4, 3, 2}, "No track 100."},
        {song, Edit::SetTimeRegion{0, 4, 4, 3, 2}, select},
        {song, Edit::SetTimeRegion{0, 6, 4, 3, 2}, select},
        {song, Edit::SetTimeRegion{0, 0, 17, 3, 2}, select},
        {song, Edit::SetTimeRegion{0, 0, 3, 3, 2}, "Select a multiple of 2 spaces (3 are selected)."},
        {triplets, Edit::SetTimeRegion{0, 4, 8, 5, 4}, "Part of the selection is already in a time region; remove it first."},
        {triplets, Edit::SetTimeRegion{0, 5, 7, 3, 2}, "Part of the selection is already in a time region; remove it first."},
        {song, Edit::RemoveTimeRegion{99, 0, false}, "No track 100."},
        {song, Edit::RemoveTimeRegion{0, 0, false}, outside},
        {triplets, Edit::RemoveTimeRegion{0, 6, true}, outside},
        {triplets, Edit::RemoveTimeRegion{0, 18, false}, outside},
        {triplets, Edit::RemoveTimeRegion{0, ~0ull, false}, outside},
        {zero_pair, Edit::RemoveTimeRegion{0, 5, false}, outside},
    };
    for (const auto& c : cases) expect_refused_unchanged(c.song, c.edit, c.sentence);
}

TEST(ApplyRegions, SetTimeRegionRespacesTheSelection) {
    // Four spaces are two groups of two, and each group becomes three spaces, so the track grows
    // from 16 to 16 - 4 + 6 = 18.
    const Song song = applied(sixteen(), Edit::SetTimeRegion{0, 0, 4, 3, 2});
    const SongTrack& track = song.tracks[0];
    EXPECT_EQ(track.space_count, 18u);
    EXPECT_EQ(track.notes.size(), 18u * kSpaceBytes);
    // A position in the selection is multiplied by 3/2 and a half rounds up: 1 gives 1.5 and lands
    // on 2, and 3 gives 4.5 and lands on 5. Space 8 lies behind the selection and moves by the two
    // added spaces.
    EXPECT_EQ(note_spaces(song), (std::vector<std::uint32_t>{0, 2, 3, 5, 10}));
    EXPECT_EQ(cell_at(track, 10, 0), NoteValue(NoteValue::Fret{8}));
    EXPECT_EQ(track.notes[3 * kSpaceBytes + kTechniqueOffset + 1], 'h');
    EXPECT_EQ(track.notes[5 * kSpaceBytes + kBottomTextByte], 'z');
    // Velocities and effect changes are kept apart from the note bytes, so they have to be moved
    // by the same mapping or they would come loose from their notes.
    EXPECT_EQ(track.velocities, (std::map<NotePlace, std::uint8_t>{{{2, 0}, 70}, {{10, 0}, 80}}));
    EXPECT_EQ(track_effect_changes_at(track),
              (std::vector<EffectChangeAt>{{5, effect_kind_code(EffectKind::Pan), 1},
                                           {10, effect_kind_code(EffectKind::Volume), 90}}));
    std::vector<TimeRegionPair> expected(18, pair(1, 1));
    for (std::size_t s = 0; s < 6; ++s) expected[s] = pair(3, 2);
    EXPECT_EQ(pairs_of(track), expected);
    EXPECT_EQ((*track.time_regions)[0], 2);  // stored as in_time_of, then spaces
    EXPECT_EQ((*track.time_regions)[1], 3);
    // The six spaces last as long as the four did.
    EXPECT_DOUBLE_EQ(track_space_ticks(track)[6], 4 * 240.0);
    // Each space in the region lasts 240 * 2 / 3 = 160 ticks, and six of them make 960. The last
    // entry is the end of the track, so this shows that the spaces behind the region keep their
    // time.
    EXPECT_DOUBLE_EQ(track_space_ticks(track).back(), 16 * 240.0);
}

TEST(ApplyRegions, AFirstRegionCreatesThePairs) {
    Song song = sixteen();
    // A track may have no pairs at all. Setting a region must then create them for the whole
    // track, with 1:1 on the plain spaces.
    song.tracks[0].time_regions.reset();
    const Song set = applied(song, Edit::SetTimeRegion{0, 10, 12, 1, 2});
    ASSERT_TRUE(set.tracks[0].time_regions);
    // Spaces 10 and 11 become a single space that lasts as long as both: 16 - 2 + 1 = 15, which
    // makes 30 bytes of pairs.
    EXPECT_EQ(set.tracks[0].space_count, 15u);
    std::vector<TimeRegionPair> expected(15, pair(1, 1));
    expected[10] = pair(1, 2);
    EXPECT_EQ(pairs_of(set.tracks[0]), expected);
    EXPECT_EQ(set.tracks[0].time_regions->size(), 30u);
}

TEST(ApplyRegions, RemoveTimeRegionGivesBackThePlainSpaces) {
    const Song original = sixteen();
    const Song triplets = applied(original, Edit::SetTimeRegion{0, 0, 4, 3, 2});
    // The cursor may be on any space of the region; without the portion flag the whole run is
    // removed. Positions go back by 2/3 with rounding, so 2 gives 1.33 and lands on 1, and 5 gives
    // 3.33 and lands on 3. Comparing whole songs covers the texts, velocities and effect changes
    // as well.
    const Song removed = applied(triplets, Edit::RemoveTimeRegion{0, 4, false});
    EXPECT_EQ(removed, original);

    // Notes on spaces 1 and 2 of the region both land on plain space 1.
    Song crowded = triplets;
    // The added note is on string 3 while its neighbour on space 2 is on string 0. The clash is
    // judged by space, so different strings do not avoid it.
    crowded.tracks[0].notes[1 * kSpaceBytes + 3] = 0x81;
    expect_refused_unchanged(crowded, Edit::RemoveTimeRegion{0, 0, false},
                             "Notes in the selection would land on the same space; spread them out first.");

    // Only the group under the cursor: the second group of three becomes two plain spaces.
    const Song portion = applied(triplets, Edit::RemoveTimeRegion{0, 4, true});
    // Spaces 3-5 shrink to 3 and 4, so 18 - 3 + 2 = 17. The note on 5 moves to 4, the one on 10
    // moves to 9, and the first group keeps its pairs.
    EXPECT_EQ(portion.tracks[0].space_count, 17u);
    std::vector<TimeRegionPair> expected(17, pair(1, 1));
    for (std::size_t s = 0; s < 3; ++s) expected[s] = pair(3, 2);
    EXPECT_EQ(pairs_of(portion.tracks[0]), expected);
    EXPECT_EQ(note_spaces(portion), (std::vector<std::uint32_t>{0, 2, 3, 4, 9}));
    EXPECT_EQ(portion.tracks[0].velocities.at({9, 0}), 80);
}

TEST(ApplyRegions, RegionsThatDoNotDivideEvenly) {
    // Four spaces marked three-in-two: one whole group and a cut-off one.
    Song song = sixteen();
    // The pairs are written directly, because SetTimeRegion accepts whole groups and could not
    // leave a run of four. Spaces 4-6 form the whole group and space 7 is left over.
    for (std::size_t s = 4; s < 8; ++s) {
        (*song.tracks[0].time_regions)[2 * s] = 2;
        (*song.tracks[0].time_regions)[2 * s + 1] = 3;
    }
    expect_refused_unchanged(song, Edit::RemoveTimeRegion{0, 5, false},
                             "This region doesn't divide evenly; clear it by hand.");
    expect_refused_unchanged(song, Edit::RemoveTimeRegion{0, 7, true},
                             "The spaces under the cursor aren't a whole group; remove the region instead.");
    // Groups are counted from the start of the run, so the cursor on 6 selects 4-6, which become
    // plain spaces 4 and 5. The leftover space 7 moves to 6 and keeps its 3:2 pair.
    const Song first_group = applied(song, Edit::RemoveTimeRegion{0, 6, true});
    EXPECT_EQ(first_group.tracks[0].space_count, 15u);
    EXPECT_EQ(time_region_at(first_group.tracks[0], 6), pair(3, 2));
    EXPECT_EQ(time_region_at(first_group.tracks[0], 5), pair(1, 1));
}

TEST(ApplyRegions, RespacingStaysWithinTheTrackLimit) {
    SongBuilder builder;
    builder.bars(1, 30000).guitar();
    const Song song = builder.build();
    // 30000 * 32 = 960000 spaces would be over the limit, while the next edit ends at 832000 +
    // 4000 = 836000 and is allowed.
    expect_refused_unchanged(song, Edit::SetTimeRegion{0, 0, 30000, 32, 1}, "A track can hold at most 838860 spaces.");
    const Song grown = applied(song, Edit::SetTimeRegion{0, 0, 26000, 32, 1});
    EXPECT_EQ(grown.tracks[0].space_count, 26000u * 32 + 4000);

    // Shrinking is never refused for length.
    SongTrack track = new_track(InstrumentKind::Guitar{6}, 64);
    // Calls the re-spacing directly on a lone track, with no edit or song around it. Every 32
    // spaces become one, so 64 become 2.
    ASSERT_TRUE(respace_time_region(track, 0, 64, 32, 1, pair(1, 32)));
    EXPECT_EQ(track.space_count, 2u);
}

}  // namespace
}  // namespace ortle::core
