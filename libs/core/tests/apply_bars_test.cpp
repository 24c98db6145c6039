// The bar edits: adding, removing and marking bar lines, appending, cutting, shifting and
// recreating bars, and the limits of what a song file can store.

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/bars.hpp"
#include "ortle/core/song/queries.hpp"
#include "apply_checks.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ortle::core {
namespace {

using testing::expect_refused_unchanged;
using testing::applied;
using testing::guitar_song;
using testing::SongBuilder;

// Runs bar edits on small songs built in each test and compares the resulting line positions, bar
// lists and track contents with worked values. Positions are counted in spaces from the song's
// start, and the end of the last bar counts as a line too. A Bar literal holds its length, its
// flags and its closing repeat count; opening and double marks belong to the line at a bar's left,
// a closing repeat to the line at its right. Most tests go through applied or
// expect_refused_unchanged, while truncate_song and extend_tracks_to_length are also called
// directly and change their argument in place.
std::vector<std::uint32_t> line_positions(const Song& song) {
    std::vector<std::uint32_t> out;
    for (const BarLine& line : bar_line_map(song)) out.push_back(line.space);
    return out;
}

// Throws if the song still holds the old flag form, so using it also checks that a bar list is
// there. The reference points into the song, so with a temporary song it must be used within the
// same statement.
const std::vector<Bar>& bars_of(const Song& song) { return std::get<BarList>(song.bars).bars; }

using Lines = std::vector<std::uint32_t>;

TEST(ApplyBars, RefusalsLeaveTheSongAsItWas) {
    const Song two = guitar_song(1, 2);  // lines 0, 16, 32
    struct Case {
        Edit edit;
        std::string sentence;
    };
    const Case cases[] = {
        {Edit::AddBarLine{0}, "Bar lines go inside the song; use Add Bars to lengthen it."},
        {Edit::AddBarLine{32}, "Bar lines go inside the song; use Add Bars to lengthen it."},
        {Edit::AddBarLine{40}, "Bar lines go inside the song; use Add Bars to lengthen it."},
        {Edit::RemoveBarLine{0}, "The first and last bar lines stay."},
        {Edit::RemoveBarLine{32}, "The first and last bar lines stay."},
        {Edit::SetBarLine{7, false, false, std::nullopt}, "There is no bar line there."},
        {Edit::SetBarLine{32, false, true, std::nullopt}, "A repeat can't open at the end of the song."},
        {Edit::SetBarLine{0, false, false, std::uint8_t{2}}, "A repeat can't close at the start of the song."},
        {Edit::SetBarLine{32, true, false, std::nullopt}, "Kelvane files can't store a double bar at the very end."},
        // Checks come in their order: the missing line before the marks.
        {Edit::SetBarLine{33, true, true, std::uint8_t{1}}, "There is no bar line there."},
        {Edit::AddBars{2, 0}, "Bars need 1–64 spaces each."},
        {Edit::AddBars{2, 65}, "Bars need 1–64 spaces each."},
        {Edit::AddBars{0, 16}, "Bars need 1–64 spaces each."},
        {Edit::AddBars{std::numeric_limits<std::uint32_t>::max(), 64}, "A track can hold at most 838860 spaces."},
        {Edit::AddBars{70000, 1}, "A song holds at most 65535 bars."},
        {Edit::RemoveBarsAfter{0}, "There is no bar line there."},
        {Edit::RemoveBarsAfter{5}, "There is no bar line there."},
        {Edit::RemoveBarsAfter{32}, "There are no bars after this one."},
        {Edit::ShiftBarLines{16, -16}, "That would close up a bar; remove the bar line instead."},
        {Edit::ShiftBarLines{0, -100}, "That would close up a bar; remove the bar line instead."},
        {Edit::ShiftBarLines{0, std::numeric_limits<std::int32_t>::min()},
         "That would close up a bar; remove the bar line instead."},
        {Edit::ShiftBarLines{16, std::numeric_limits<std::int32_t>::max()}, "A track can hold at most 838860 spaces."},
        {Edit::RecreateBarLines{65}, "Bars hold at most 64 spaces."},
    };
    for (const auto& c : cases) expect_refused_unchanged(two, c.edit, c.sentence);
}

TEST(ApplyBars, AddAndRemoveBarLines) {
    const Song two = guitar_song(1, 2);
    // Adding a line where one already stands succeeds and changes nothing.
    EXPECT_EQ(applied(two, Edit::AddBarLine{16}), two);
    EXPECT_EQ(line_positions(applied(two, Edit::AddBarLine{8})), (Lines{0, 8, 16, 32}));
    EXPECT_EQ(applied(two, Edit::AddBarLine{8}).bar_count, 3);

    const Song one = applied(two, Edit::RemoveBarLine{16});
    EXPECT_EQ(bars_of(one), (std::vector<Bar>{{32, 0, 0}}));
    EXPECT_EQ(one.bar_count, 1);
    // Removing a line that isn't there is also accepted without change, unlike removing the first
    // or last line.
    EXPECT_EQ(applied(two, Edit::RemoveBarLine{5}), two);

    // Merged bars keep the marks of the outer lines, with no limit on the merged length.
    SongBuilder marked;
    marked.bars(3, 40).bar_marks(0, kBarDouble).bar_marks(1, kBarOpenRepeat | kBarCloseRepeat, 2).guitar();
    EXPECT_EQ(bars_of(applied(marked.build(), Edit::RemoveBarLine{40})),
              (std::vector<Bar>{{80, kBarDouble | kBarCloseRepeat, 2}, {40, 0, 0}}));
}

TEST(ApplyBars, SetBarLineMarks) {
    const Song two = guitar_song(1, 2);
    EXPECT_EQ(bars_of(applied(two, Edit::SetBarLine{32, false, false, std::uint8_t{0}})),
              (std::vector<Bar>{{16, 0, 0}, {16, kBarCloseRepeat, 1}}));
    EXPECT_EQ(bars_of(applied(two, Edit::SetBarLine{0, false, true, std::nullopt})),
              (std::vector<Bar>{{16, kBarOpenRepeat, 0}, {16, 0, 0}}));
    // One line's marks are split over two bars: the closing repeat goes to the bar ending at 16,
    // the double and opening marks to the bar starting there.
    const Song marked = applied(two, Edit::SetBarLine{16, true, true, std::uint8_t{4}});
    EXPECT_EQ(bars_of(marked), (std::vector<Bar>{{16, kBarCloseRepeat, 4}, {16, kBarDouble | kBarOpenRepeat, 0}}));
    // Setting again without a closing repeat takes the repeat away.
    EXPECT_EQ(bars_of(applied(marked, Edit::SetBarLine{16, false, false, std::nullopt})),
              (std::vector<Bar>{{16, 0, 0}, {16, 0, 0}}));
}

TEST(ApplyBars, AddBarsGrowsShortTracks) {
    SongBuilder builder;
    builder.bars(2, 16).guitar().guitar().track_spaces(1, 60);
    // Two bars of 12 take the song from 32 to 56 spaces. The 32-space track must grow to 56, while
    // the 60-space track already reaches past the new end and keeps its length.
    const Song song = applied(builder.build(), Edit::AddBars{2, 12});
    EXPECT_EQ(line_positions(song), (Lines{0, 16, 32, 44, 56}));
    EXPECT_EQ(song.bar_count, 4);
    EXPECT_EQ(song.tracks[0].space_count, 56u);
    // The note bytes and the two time-region bytes a space must grow in step with space_count.
    EXPECT_EQ(song.tracks[0].notes.size(), 56u * kSpaceBytes);
    EXPECT_EQ(song.tracks[0].time_regions->size(), 56u * 2);
    EXPECT_EQ(song.tracks[1].space_count, 60u);

    // Up to the track limit exactly.
    SongBuilder small;
    small.bars(1, 4).guitar();
    // With the limit of 838860 named in the refusal, fill is 13107 and the song ends at 838852, so
    // one more bar of 64 can't fit. The bar count stays far below its own limit, so only the space
    // limit is tested.
    const std::uint32_t fill = (kMaxTrackSpaces - 4) / 64;
    const Song full = applied(small.build(), Edit::AddBars{fill, 64});
    EXPECT_EQ(song_space_count(full), 4 + fill * 64);
    expect_refused_unchanged(full, Edit::AddBars{1, 64}, "A track can hold at most 838860 spaces.");
}

TEST(ApplyBars, BarCountStaysWithinWhatTheSongFileStores) {
    SongBuilder builder;
    // This makes one bar fewer than the limit. The last bar runs from 65533 to 65537, so a line at
    // 65535 splits it into two bars of 2 and fills the last place.
    builder.bars(kMaxBars - 2, 1).bars(1, 4);
    const Song full = applied(builder.build(), Edit::AddBarLine{kMaxBars});
    EXPECT_EQ(bars_of(full).size(), kMaxBars);
    EXPECT_EQ(full.bar_count, 65535);
    // Position 65536 lies inside the last bar, so only the bar count can refuse it.
    expect_refused_unchanged(full, Edit::AddBarLine{kMaxBars + 1}, "A song holds at most 65535 bars.");
    // An existing line adds no bar, so this edit must still pass when the song is full.
    EXPECT_EQ(applied(full, Edit::AddBarLine{10}), full);
    expect_refused_unchanged(full, Edit::AddBars{1, 4}, "A song holds at most 65535 bars.");

    SongBuilder long_bars;
    long_bars.bars(2, 40000);
    // The song has 80000 spaces: bars of 1 would make 80000 bars, over the limit, while bars of 2
    // make 40000.
    expect_refused_unchanged(long_bars.build(), Edit::RecreateBarLines{1}, "A song holds at most 65535 bars.");
    EXPECT_EQ(bars_of(applied(long_bars.build(), Edit::RecreateBarLines{2})).size(), 40000u);
}

TEST(ApplyBars, RemoveUnusedBars) {
    Song four = guitar_song(2, 4);
    // Space 20 lies in the bar from 16 to 32, so that bar stays and both tracks are cut at 32,
    // though the first track is empty.
    four.tracks[1].notes[20 * kSpaceBytes + 3] = 0x85;
    const Song cut = applied(four, Edit::RemoveUnusedBars{});
    EXPECT_EQ(line_positions(cut), (Lines{0, 16, 32}));
    EXPECT_EQ(cut.tracks[0].space_count, 32u);
    EXPECT_EQ(cut.tracks[1].space_count, 32u);
    EXPECT_EQ(cut.tracks[1].notes[20 * kSpaceBytes + 3], 0x85);

    // With no content at all, the first 16-space bar still stays.
    EXPECT_EQ(line_positions(applied(guitar_song(1, 4), Edit::RemoveUnusedBars{})), (Lines{0, 16}));

    // A text character or an old effect byte counts as content too, and so does an effect change.
    Song text = guitar_song(1, 4);
    // Space 33 is in the third bar, so only the fourth is unused.
    text.tracks[0].notes[33 * kSpaceBytes + kBottomTextByte] = 'a';
    EXPECT_EQ(line_positions(applied(text, Edit::RemoveUnusedBars{})), (Lines{0, 16, 32, 48}));
    SongBuilder effect;
    // An effect on the first space of a bar belongs to that bar, so the cut falls at 32 and not at
    // 16.
    effect.bars(4, 16).guitar().effect(0, 16, EffectKind::Pan, 3);
    EXPECT_EQ(line_positions(applied(effect.build(), Edit::RemoveUnusedBars{})), (Lines{0, 16, 32}));
    // An effect change past the track's end counts at the track's end.
    SongBuilder beyond;
    // The effect at 50 is counted at 20, where the track ends; counted at 50 it would have kept
    // all four bars.
    beyond.bars(4, 16).guitar().track_spaces(0, 20).effect(0, 50, EffectKind::Pan, 3);
    EXPECT_EQ(line_positions(applied(beyond.build(), Edit::RemoveUnusedBars{})), (Lines{0, 16, 32}));

    SongBuilder small;
    // Two empty bars of 8 are not cut down to one, so an empty song doesn't always shrink to its
    // first bar.
    small.bars(2, 8).guitar();
    expect_refused_unchanged(small.build(), Edit::RemoveUnusedBars{}, "There are no unused bars at the end.");
    SongBuilder one;
    one.bars(1, 8).guitar();
    expect_refused_unchanged(one.build(), Edit::RemoveUnusedBars{}, "There are no unused bars at the end.");
    Song last = guitar_song(1, 4);
    // Space 63 is the song's last, so content there keeps every bar.
    last.tracks[0].notes[63 * kSpaceBytes] = 0x80;
    expect_refused_unchanged(last, Edit::RemoveUnusedBars{}, "There are no unused bars at the end.");
}

TEST(ApplyBars, RemoveBarsAfter) {
    SongBuilder builder;
    // The fret and velocity are on space 15, the last one kept by a cut at 16, so the velocity
    // entry must survive.
    builder.bars(4, 16).guitar().guitar().fret(0, 15, 0, 3).velocity(0, 15, 0, 90);
    const Song song = builder.build();
    const Song cut = applied(song, Edit::RemoveBarsAfter{16});
    EXPECT_EQ(line_positions(cut), (Lines{0, 16}));
    EXPECT_EQ(cut.tracks[0].space_count, 16u);
    EXPECT_EQ(cut.tracks[0].notes.size(), 16u * kSpaceBytes);
    EXPECT_EQ(cut.tracks[0].velocities.size(), 1u);

    const std::string filled = "Bars after the cursor's bar aren't empty, so they can't be removed.";
    Song note = song;
    // A technique character alone, on the first space past the cut and on the second track, is
    // enough to refuse the edit.
    note.tracks[1].notes[16 * kSpaceBytes + kTechniqueOffset] = 'h';
    expect_refused_unchanged(note, Edit::RemoveBarsAfter{16}, filled);
    SongBuilder effect;
    effect.bars(4, 16).guitar().effect(0, 40, EffectKind::StrokeUp, 0);
    expect_refused_unchanged(effect.build(), Edit::RemoveBarsAfter{32}, filled);
    // The effect at 40 lies before a cut at 48, so the same song that was refused at 32 can be cut
    // here.
    EXPECT_EQ(line_positions(applied(effect.build(), Edit::RemoveBarsAfter{48})), (Lines{0, 16, 32, 48}));
}

TEST(ApplyBars, CuttingFollowsSongTimeOnTracksWithRegions) {
    // Track 0 holds six spaces of three-in-the-time-of-two at its start: its space 18 starts at 16.
    SongBuilder builder;
    // The six shortened spaces last 4 instead of 6, so 66 spaces fill the same 64 of song time as
    // the other track.
    builder.bars(4, 16).guitar().guitar().track_spaces(0, 66);
    SongTrack& track = builder.track_at(0);
    for (std::size_t s = 0; s < 6; ++s) {
        (*track.time_regions)[2 * s] = 2;
        (*track.time_regions)[2 * s + 1] = 3;
    }
    // Space 17 starts at song time 15 and space 18 at 16, so content on both shows which side of
    // the cut each falls.
    builder.fret(0, 17, 0, 1).velocity(0, 17, 0, 50).velocity(0, 18, 0, 60).effect(0, 17, EffectKind::Pan, 1);
    builder.effect(0, 18, EffectKind::Pan, 2);
    Song cut = builder.build();
    truncate_song(cut, 16);
    EXPECT_EQ(line_positions(cut), (Lines{0, 16}));
    // The cut at song time 16 keeps 18 spaces here but 16 on the plain track. Cutting both by
    // space number would lose the velocity and effect on space 17.
    EXPECT_EQ(cut.tracks[0].space_count, 18u);
    EXPECT_EQ(cut.tracks[0].time_regions->size(), 36u);
    EXPECT_EQ(cut.tracks[0].velocities, (std::map<NotePlace, std::uint8_t>{{{17, 0}, 50}}));
    EXPECT_EQ(cut.tracks[0].effect_changes, (std::vector<EffectChangeEntry>{{17, 6, 2, 1}}));
    EXPECT_EQ(cut.tracks[1].space_count, 16u);

    // Cutting never lengthens a track that already ends earlier.
    Song short_track = guitar_song(2, 4);
    // Notes, time regions and space_count describe the same spaces, so a track shortened by hand
    // needs all three changed together.
    short_track.tracks[1].notes.resize(10 * kSpaceBytes);
    short_track.tracks[1].time_regions->resize(20);
    short_track.tracks[1].space_count = 10;
    truncate_song(short_track, 32);
    EXPECT_EQ(short_track.tracks[0].space_count, 32u);
    EXPECT_EQ(short_track.tracks[1].space_count, 10u);
}

TEST(ApplyBars, ShiftBarLines) {
    const Song two = guitar_song(2, 2);
    EXPECT_EQ(applied(two, Edit::ShiftBarLines{16, 0}), two);
    const Song shifted = applied(two, Edit::ShiftBarLines{16, 4});
    EXPECT_EQ(line_positions(shifted), (Lines{0, 16, 36}));
    EXPECT_EQ(shifted.tracks[0].space_count, 36u);
    EXPECT_EQ(shifted.tracks[1].space_count, 36u);
    // The first line stays at 0 while 16 and 32 move to 12 and 28, which shortens only the first
    // bar.
    const Song earlier = applied(two, Edit::ShiftBarLines{0, -4});
    EXPECT_EQ(line_positions(earlier), (Lines{0, 12, 28}));
    EXPECT_EQ(earlier.tracks[0].space_count, 32u);  // never shortened
    // A shift after the song's end moves nothing but still lengthens short tracks to the end.
    Song short_track = guitar_song(1, 2);
    short_track.tracks[0].notes.resize(5 * kSpaceBytes);
    short_track.tracks[0].time_regions->resize(10);
    short_track.tracks[0].space_count = 5;
    EXPECT_EQ(applied(short_track, Edit::ShiftBarLines{40, 3}).tracks[0].space_count, 32u);

    // A track of shortened spaces needs more spaces to reach the new end: 6 spaces of (2, 3)
    // last 4, so a 20-space track lasts 18 and gets 18 more to reach 36.
    SongBuilder builder;
    builder.bars(2, 16).guitar().track_spaces(0, 20);
    for (std::size_t s = 0; s < 6; ++s) {
        (*builder.track_at(0).time_regions)[2 * s] = 2;
        (*builder.track_at(0).time_regions)[2 * s + 1] = 3;
    }
    EXPECT_EQ(applied(builder.build(), Edit::ShiftBarLines{16, 4}).tracks[0].space_count, 38u);
}

TEST(ApplyBars, ExtendTracksRefusesTracksPastTheLimitWithoutChange) {
    // The first track could reach the limit by itself. The second track's short space leaves it
    // 31/32 behind, so it would need one space more than the limit allows.
    std::vector<SongTrack> tracks{new_track(InstrumentKind::Guitar{6}, 10), new_track(InstrumentKind::Guitar{6}, 4)};
    (*tracks[1].time_regions)[0] = 1;
    (*tracks[1].time_regions)[1] = 32;  // one space of 1/32
    const auto before = tracks;
    const auto refused = extend_tracks_to_length(tracks, kMaxTrackSpaces);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "A track can hold at most 838860 spaces.");
    // The first track must not have grown either, so a refusal for any track leaves the whole list
    // as it was.
    EXPECT_EQ(tracks, before);
    ASSERT_TRUE(extend_tracks_to_length(tracks, 20));
    EXPECT_EQ(tracks[0].space_count, 20u);
    // A space of 1/32 and 19 full ones fall just short of 20, so the count is rounded up to 21.
    EXPECT_EQ(tracks[1].space_count, 21u);
}

TEST(ApplyBars, RecreateBarLinesKeepsMarksOfMatchingLines) {
    SongBuilder builder;
    builder.bars(4, 8).bar_marks(0, kBarOpenRepeat).bar_marks(1, kBarDouble).bar_marks(2, kBarCloseRepeat, 3).guitar();
    const Song song = builder.build();
    const Song twelve = applied(song, Edit::RecreateBarLines{12});
    EXPECT_EQ(line_positions(twelve), (Lines{0, 12, 24, 32}));
    EXPECT_EQ(bars_of(twelve), (std::vector<Bar>{{12, kBarOpenRepeat, 0}, {12, kBarCloseRepeat, 3}, {8, 0, 0}}));
    // A length of 0 gives one bar over the whole song. A length of 64 gives the same here because
    // the song has only 32 spaces.
    EXPECT_EQ(bars_of(applied(song, Edit::RecreateBarLines{0})), (std::vector<Bar>{{32, kBarOpenRepeat, 0}}));
    EXPECT_EQ(bars_of(applied(song, Edit::RecreateBarLines{64})), (std::vector<Bar>{{32, kBarOpenRepeat, 0}}));
    EXPECT_EQ(applied(song, Edit::RecreateBarLines{12}).tracks, song.tracks);
}

TEST(ApplyBars, BarEditsUpgradeTheOldBarForm) {
    // A song still holding one flag byte a space gets a bar list from a bar edit.
    Song song = guitar_song(1, 1);
    SpaceBarFlags flags;
    flags.flags.assign(16, 0);
    // The flag on space 7 marks a line after that space, at 8. Adding a line at 12 then splits the
    // remaining 8 spaces into 4 and 4.
    flags.flags[7] = 1;
    song.bars = flags;
    song.flag_space_count = 16;
    const Song added = applied(song, Edit::AddBarLine{12});
    EXPECT_EQ(bars_of(added), (std::vector<Bar>{{8, 0, 0}, {4, 0, 0}, {4, 0, 0}}));
}

}  // namespace
}  // namespace ortle::core
