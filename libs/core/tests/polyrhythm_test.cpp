/*
 * Checks the planners that put new bars into a song at a bar line: plain bars of one length, a
 * block in which several meters line up, and a block filled with rhythm voices. A planner returns
 * either a list of edits or a sentence saying why it refuses, and the song changes only when an
 * edit session applies that list. Most tests build the expected edits by hand and compare both
 * lists as text, so the order of the edits is part of what they fix. Two tests apply a plan as one
 * batch and read the resulting song, and the refusal tables also pin which check comes first.
 */
#include "ortle/core/polyrhythm/polyrhythm.hpp"

#include "ortle/core/edit/session.hpp"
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

// Two six-string guitars over four bars of 16 spaces: bar lines at 0, 16, 32, 48 and 64.
Song two_guitars() { return SongBuilder().bars(4, 16).guitar().guitar().build(); }

// Gives spaces [from, to) of a track the time-region pair `spaces` in the time of `in_time_of`.
void set_region(Song& song, std::size_t track, std::uint32_t from, std::uint32_t to, std::uint8_t spaces,
                std::uint8_t in_time_of) {
    SongTrack& t = song.tracks[track];
    // A space without a region is stored as the pair 1, 1, so filling the table with ones leaves
    // every space outside [from, to) at its plain length. The pair is stored with `in_time_of`
    // first, the reverse of the parameter order.
    if (!t.time_regions) t.time_regions = std::vector<std::uint8_t>(std::size_t{t.space_count} * 2, 1);
    for (std::uint32_t s = from; s < to; ++s) {
        (*t.time_regions)[s * 2] = in_time_of;
        (*t.time_regions)[s * 2 + 1] = spaces;
    }
}

using testing::texts;

// The edits expected for a block of `total` spaces in the two-guitar song. `start0` and `start1`
// count in each track's own spaces, while `shift_at` and `lines` count in song spaces, so time
// regions can make the numbers differ. Callers append region and note edits after these.
std::vector<Edit> block_edits(std::uint32_t start0, std::uint32_t start1, std::uint32_t shift_at, std::uint64_t total,
                              std::vector<std::uint32_t> lines) {
    std::vector<Edit> edits = {Edit::InsertSpaces{{0}, start0, total}, Edit::InsertSpaces{{1}, start1, total},
                               Edit::ShiftBarLines{shift_at, static_cast<std::int32_t>(total)}};
    for (std::uint32_t p : lines) edits.push_back(Edit::AddBarLine{p});
    return edits;
}

TEST(MeterBars, InsideTheSong) {
    const auto plan = insert_meter_bars(two_guitars(), 16, 3, 16);
    // gtest evaluates the streamed message only on failure, so `error()` is read only when there
    // is no plan. ASSERT ends the test there, before the lines below dereference it.
    ASSERT_TRUE(plan) << plan.error();
    // The block is 3 × 16 = 48 spaces. The expected lines include both of its edges, 16 and 16 +
    // 48 = 64.
    EXPECT_EQ(texts(plan->edits), texts(block_edits(16, 16, 15, 48, {16, 32, 48, 64})));
    EXPECT_EQ(plan->track_starts, (std::vector<std::uint32_t>{16, 16}));
}

TEST(MeterBars, AtTheEndAppends) {
    const auto plan = insert_meter_bars(two_guitars(), 64, 2, 12);
    ASSERT_TRUE(plan) << plan.error();
    // The closing line moves to 88 with the shift; the plan adds lines at 64 and 76 only.
    EXPECT_EQ(texts(plan->edits), texts(block_edits(64, 64, 63, 24, {64, 76})));
    EXPECT_EQ(plan->track_starts, (std::vector<std::uint32_t>{64, 64}));
}

TEST(MeterBars, AppliedAsOneBatchAtTheEnd) {
    const Song song = two_guitars();
    const auto plan = insert_meter_bars(song, 64, 2, 12);
    ASSERT_TRUE(plan) << plan.error();
    EditSession session = edit_session_from_song(song);
    const auto applied = session_apply_edits(session, plan->edits);
    // The batch has to leave the bars and both tracks equally long: 64 + 2 × 12 = 88 spaces, with
    // the old closing line now at 88.
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(song_space_count(session.song), 88u);
    std::vector<std::uint32_t> lines;
    for (const BarLine& line : bar_line_map(session.song)) lines.push_back(line.space);
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{0, 16, 32, 48, 64, 76, 88}));
    for (const SongTrack& track : session.song.tracks) EXPECT_EQ(track.space_count, 88u);
}

TEST(MeterBars, AtTheStart) {
    const auto plan = insert_meter_bars(two_guitars(), 0, 2, 8);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(texts(plan->edits), texts(block_edits(0, 0, 0, 16, {8, 16})));
}

TEST(MeterBars, TrackSpacesFollowTimeRegions) {
    // Track 2 plays spaces 13-15 as a triplet in the time of 2: its space 17 starts at bar line 16.
    Song song = two_guitars();
    // Three spaces now last as long as two, so from space 16 on this track's numbering runs one
    // ahead of the song's: space 16 starts at 15 and space 17 at 16.
    set_region(song, 1, 13, 16, 3, 2);
    const auto plan = insert_meter_bars(song, 16, 1, 16);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->track_starts, (std::vector<std::uint32_t>{16, 17}));
    // Only the second track's insert moves to 17; the shift and the new bar lines keep their song
    // positions.
    EXPECT_EQ(texts(plan->edits), texts(block_edits(16, 17, 15, 16, {16, 32})));
}

TEST(MeterBars, Refusals) {
    Song across = two_guitars();
    set_region(across, 1, 15, 18, 3, 2);
    Song short_track = two_guitars();
    short_track.tracks[0].space_count = 40;
    short_track.tracks[0].notes.resize(40 * kSpaceBytes);
    struct Case {
        const char* what;
        Song song;
        std::uint32_t at;
        std::uint32_t bars;
        std::uint32_t length;
        std::string sentence;
    };
    // The last case adds 4,000,000 bars of 0 spaces. Their total length is 0, yet the plan is
    // refused, so a limit on bars × length alone would not be enough.
    const Case cases[] = {
        {"not a bar line", two_guitars(), 5, 1, 16, "New bars go in at a bar line."},
        {"past the end", two_guitars(), 80, 1, 16, "New bars go in at a bar line."},
        {"tuplet across the line", across, 16, 1, 16, "Track 2 has a tuplet across that bar line: remove it first."},
        {"track shorter than the song", short_track, 48, 1, 16,
         "Track 1 has a tuplet across that bar line: remove it first."},
        {"more than a track holds", two_guitars(), 16, 100000, 64, "A track can hold at most 838860 spaces."},
        {"too many empty bars", two_guitars(), 16, 4000000, 0, "A track can hold at most 838860 spaces."},
    };
    for (const Case& c : cases) {
        const auto plan = insert_meter_bars(c.song, c.at, c.bars, c.length);
        ASSERT_FALSE(plan) << c.what;
        EXPECT_EQ(plan.error(), c.sentence) << c.what;
    }
}

TEST(Polymeter, BlockOfTheFirstMeter) {
    const Meter meters[] = {{4, 4}, {3, 4}};
    const auto plan = insert_polymeter_bars(two_guitars(), 16, meters, 1);
    ASSERT_TRUE(plan) << plan.error();
    // In 16ths the bars are 16 and 12 long and first meet after 48. The block is written in bars
    // of the first meter, hence three bars of 16.
    EXPECT_EQ(plan->spaces, 48u);
    EXPECT_EQ(texts(plan->edits), texts(block_edits(16, 16, 15, 48, {16, 32, 48, 64})));

    const Meter long_cycle[] = {{4, 4}, {7, 8}};
    const auto cycled = insert_polymeter_bars(two_guitars(), 64, long_cycle, 16);
    ASSERT_TRUE(cycled) << cycled.error();
    // A 7/8 bar is 14 spaces; 16 and 14 meet after 112, and 16 cycles make 1,792.
    EXPECT_EQ(cycled->spaces, 1792u);
    ASSERT_EQ(cycled->edits.size(), 3u + 112u);  // 112 bars of 16; the last line is the song's end
    EXPECT_EQ(cycled->edits.back(), Edit(Edit::AddBarLine{64 + 111 * 16}));

    const Meter eighths[] = {{6, 8}, {16, 16}, {1, 1}, {2, 2}};  // 12, 16, 16 and 16 spaces
    const auto mixed = insert_polymeter_bars(two_guitars(), 0, eighths, 2);
    ASSERT_TRUE(mixed) << mixed.error();
    // 12 and 16 meet after 48, and two cycles make 96.
    EXPECT_EQ(mixed->spaces, 96u);
}

TEST(Polymeter, Refusals) {
    struct Case {
        const char* what;
        std::vector<Meter> meters;
        std::uint32_t cycles;
        std::uint32_t at;
        std::string sentence;
    };
    const std::string not_writable = " isn't a time signature Tunvale can write (beats over 1, 2, 4, 8 or 16).";
    // Several cases break more than one rule to fix the order of the checks: meters present, then
    // the cycle count, then the bar line. The limit is 2,048 16ths for all cycles together: 20 and
    // 14 meet after 140, and 16 × 140 = 2,240 is too long. 64 and 63 meet only after 4,032, past
    // the limit in a single cycle, so the search ends before it reaches the 0/4.
    const Case cases[] = {
        {"no meters", {}, 0, 5, "Give each track a time signature."},
        {"no cycles", {{4, 4}}, 0, 5, "Repeat the pattern 1 to 16 times."},
        {"too many cycles", {{4, 4}}, 17, 16, "Repeat the pattern 1 to 16 times."},
        {"unit 32", {{3, 32}}, 1, 16, "Track 1: 3/32" + not_writable},
        {"no beats", {{4, 4}, {0, 4}}, 1, 16, "Track 2: 0/4" + not_writable},
        {"unit 3", {{4, 4}, {4, 3}}, 1, 16, "Track 2: 4/3" + not_writable},
        {"bar too long", {{4, 4}, {17, 4}}, 1, 16, "Track 2: a bar of 17/4 is longer than 64 16ths."},
        {"too long a cycle",
         {{5, 4}, {7, 8}},
         16,
         16,
         "Those meters only line up after 140 16ths (7 bars of the first): choose meters that meet sooner."},
        {"cycles just past the limit",
         {{16, 4}, {12, 4}},
         11,
         16,
         "Those meters only line up after 192 16ths (3 bars of the first): choose meters that meet sooner."},
        {"meters never line up in time; a later bad meter is not examined",
         {{16, 4}, {63, 16}, {0, 4}},
         1,
         16,
         "Those meters only line up after more than 2,048 16ths: choose meters that meet sooner."},
        {"not a bar line", {{4, 4}, {3, 4}}, 1, 5, "New bars go in at a bar line."},
    };
    for (const Case& c : cases) {
        const auto plan = insert_polymeter_bars(two_guitars(), c.at, c.meters, c.cycles);
        ASSERT_FALSE(plan) << c.what;
        EXPECT_EQ(plan.error(), c.sentence) << c.what;
    }
    // The accepted side of the limit: 10 × 192 = 1,920 fits, while 11 cycles in the table above
    // give 2,112.
    const Meter fits[] = {{16, 4}, {12, 4}};
    const auto ten = insert_polymeter_bars(two_guitars(), 16, fits, 10);
    ASSERT_TRUE(ten) << ten.error();
    EXPECT_EQ(ten->spaces, 1920u);
}

// Track and string are indexes from 0, whereas the refusal sentences number tracks from 1.
PolyrhythmVoice voice(std::uint64_t track, std::uint64_t string, std::uint8_t pulses, std::uint8_t beats,
                      NoteValue note = NoteValue::Fret{5}) {
    return PolyrhythmVoice{track, string, pulses, beats, note};
}

TEST(Polyrhythm, EvenAndTupletVoices) {
    // Two bars of 16 at space 16: track 1 plays 3 notes every 2 beats (a tuplet), track 2 plays
    // 2 notes a beat (every other space).
    const PolyrhythmVoice voices[] = {voice(0, 2, 3, 2), voice(1, 0, 2, 1, NoteValue::Muted{})};
    const auto plan = insert_polyrhythm_bars(two_guitars(), 16, 2, 16, voices);
    ASSERT_TRUE(plan) << plan.error();
    std::vector<Edit> expected = block_edits(16, 16, 15, 32, {16, 32, 48});
    // Three notes in 2 beats are 3 spaces in the time of 8, so the 32 new spaces hold 4 groups, or
    // 12 notes. The region edit names the range 16 to 48 as inserted, but the notes after it use
    // the numbering it leaves, 16 to 27, so it must come first.
    expected.push_back(Edit::SetTimeRegion{0, 16, 48, 3, 8});
    for (std::uint64_t k = 0; k < 12; ++k) expected.push_back(Edit::SetNote{0, 16 + k, 2, NoteValue::Fret{5}});
    for (std::uint64_t k = 0; k < 16; ++k) expected.push_back(Edit::SetNote{1, 16 + 2 * k, 0, NoteValue::Muted{}});
    EXPECT_EQ(texts(*plan), texts(expected));
}

TEST(Polyrhythm, AppliedAsOneBatch) {
    const Song song = two_guitars();
    const PolyrhythmVoice voices[] = {voice(0, 2, 3, 2), voice(1, 0, 2, 1, NoteValue::Muted{})};
    const auto plan = insert_polyrhythm_bars(song, 16, 2, 16, voices);
    ASSERT_TRUE(plan) << plan.error();
    EditSession session = edit_session_from_song(song);
    const auto applied = session_apply_edits(session, *plan);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(song_space_count(session.song), 96u);
    // Track 1's 32 new spaces became 12 triplet spaces, three in the time of eight, each with a note;
    // the next space still starts on the bar line at 48.
    const SongTrack& tuplets = session.song.tracks[0];
    EXPECT_EQ(tuplets.space_count, 76u);
    // Twelve spaces of 8 × 240 / 3 = 640 ticks last 7,680 ticks, exactly the 32 plain spaces they
    // replace, so the music after the block stays on its bar line.
    EXPECT_DOUBLE_EQ(track_space_ticks(tuplets)[28], 48 * 240.0);
    for (std::uint32_t s = 16; s < 28; ++s) {
        EXPECT_EQ(time_region_at(tuplets, s), (TimeRegionPair{3, 8})) << s;
        EXPECT_EQ(cell_at(tuplets, s, 2), NoteValue(NoteValue::Fret{5})) << s;
    }
    const SongTrack& even = session.song.tracks[1];
    for (std::uint32_t s = 16; s < 48; ++s) {
        // The odd spaces are checked too, so a stray note between the pulses would fail.
        const NoteValue expected = s % 2 == 0 ? NoteValue(NoteValue::Muted{}) : NoteValue(NoteValue::Empty{});
        EXPECT_EQ(cell_at(even, s, 0), expected) << s;
    }
}

TEST(Polyrhythm, NotesStartAtEachTracksOwnSpace) {
    Song song = two_guitars();
    set_region(song, 1, 13, 16, 3, 2);
    const PolyrhythmVoice voices[] = {voice(1, 5, 4, 1)};
    // Four notes a beat fill every space, so no region edit is expected. The track without a voice
    // still gets the inserted spaces, which keeps both tracks in step with the bars.
    const auto plan = insert_polyrhythm_bars(song, 16, 1, 8, voices);
    ASSERT_TRUE(plan) << plan.error();
    std::vector<Edit> expected = block_edits(16, 17, 15, 8, {16, 24});
    for (std::uint64_t k = 0; k < 8; ++k) expected.push_back(Edit::SetNote{1, 17 + k, 5, NoteValue::Fret{5}});
    EXPECT_EQ(texts(*plan), texts(expected));
}

TEST(Polyrhythm, Refusals) {
    struct Case {
        const char* what;
        std::uint32_t at;
        std::uint32_t bars;
        std::uint32_t bar_spaces;
        std::vector<PolyrhythmVoice> voices;
        std::string sentence;
    };
    // Cases with several errors pin the order: bars, any voice at all, repeated tracks, the bar
    // line, then each voice's own values. A repeated track is reported even when it does not
    // exist. For the largest index the sentence needs index + 1, which does not fit in 64 bits and
    // would wrap to 0. In the last case 3 × 7 = 21 spaces is no multiple of an 8-space group; the
    // sentence gives 21 / 4 rounded down, 5 beats.
    const Case cases[] = {
        {"no bars", 5, 0, 16, {}, "Choose 1 to 64 bars."},
        {"too many bars", 16, 65, 16, {voice(0, 0, 1, 1)}, "Choose 1 to 64 bars."},
        {"empty bars", 16, 1, 0, {voice(0, 0, 1, 1)}, "A bar is 1 to 64 spaces."},
        {"long bars", 16, 1, 65, {voice(0, 0, 1, 1)}, "A bar is 1 to 64 spaces."},
        {"no voices", 5, 1, 16, {}, "Choose at least one track."},
        {"a track twice, before the bar-line check",
         5,
         1,
         16,
         {voice(1, 0, 1, 1), voice(0, 0, 1, 1), voice(1, 0, 0, 0)},
         "Track 2 is chosen twice."},
        {"a missing track twice", 16, 1, 16, {voice(5, 0, 1, 1), voice(5, 0, 1, 1)}, "Track 6 is chosen twice."},
        {"bar line before the voices", 5, 1, 16, {voice(7, 0, 1, 1)}, "New bars go in at a bar line."},
        {"no such track", 16, 1, 16, {voice(0, 0, 1, 1), voice(7, 0, 1, 1)}, "There is no track 8."},
        {"last track index", 16, 1, 16, {voice(UINT64_MAX, 0, 1, 1)}, "There is no track 18446744073709551616."},
        {"no pulses, checked before beats", 16, 1, 16, {voice(1, 0, 0, 0)}, "Track 2: 1 to 32 notes per group."},
        {"too many pulses", 16, 1, 16, {voice(1, 0, 33, 1)}, "Track 2: 1 to 32 notes per group."},
        {"no beats", 16, 1, 16, {voice(0, 0, 3, 0)}, "Track 1: a group is 1 to 8 beats."},
        {"long groups", 16, 1, 16, {voice(0, 0, 3, 9)}, "Track 1: a group is 1 to 8 beats."},
        {"missing string", 16, 1, 16, {voice(0, 6, 3, 2)}, "Track 1 has 6 strings."},
        {"groups do not fill the block",
         16,
         3,
         7,
         {voice(0, 0, 3, 2)},
         "Track 1: 3 bars aren't a whole number of 2-beat groups (5 beats)."},
    };
    for (const Case& c : cases) {
        const auto plan = insert_polyrhythm_bars(two_guitars(), c.at, c.bars, c.bar_spaces, c.voices);
        ASSERT_FALSE(plan) << c.what;
        EXPECT_EQ(plan.error(), c.sentence) << c.what;
    }
}

}  // namespace
}  // namespace ortle::core
