#include "ortle/core/song/play_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/core/song/song.hpp"
#include "song_builder.hpp"

namespace ortle::core {
namespace {

using testing::SongBuilder;

// A song of `count` bars of `spaces` spaces and one guitar track.
SongBuilder bars_song(std::uint32_t count, std::uint32_t spaces = 16) {
    SongBuilder builder;
    builder.bars(count, spaces);
    return builder;
}

RealPlayOrder segments_of(const Song& song, bool ignore_repeats = false) {
    return build_play_order(song, ignore_repeats).segments;
}

TEST(WholeTick, RoundsHalvesAwayAndSaturates) {
    EXPECT_EQ(whole_tick(2.5), 3u);
    EXPECT_EQ(whole_tick(2.4999), 2u);
    EXPECT_EQ(whole_tick(76.8), 77u);
    EXPECT_EQ(whole_tick(-0.4), 0u);
    EXPECT_EQ(whole_tick(-7.0), 0u);
    EXPECT_EQ(whole_tick(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(whole_tick(1e30), std::numeric_limits<std::uint64_t>::max());
}

TEST(BarTimeSignature, FollowsTheBarLength) {
    struct Case {
        std::uint32_t spaces;
        int numerator, denominator;
    };
    const Case cases[] = {{0, 4, 4},     {1, 1, 16},    {2, 1, 8},     {3, 3, 16},    {6, 3, 8},
                          {7, 7, 16},    {12, 3, 4},    {16, 4, 4},    {64, 16, 4},   {66, 64, 16},
                          {65, 64, 16},  {62, 31, 8},   {128, 32, 4},  {130, 64, 16}, {132, 64, 16},
                          {4000000, 64, 16}};
    for (const Case& c : cases) {
        const TimeSignature signature = bar_time_signature(c.spaces);
        EXPECT_EQ(signature.numerator, c.numerator) << c.spaces;
        EXPECT_EQ(signature.denominator, c.denominator) << c.spaces;
    }
}

TEST(BuildPlayOrder, WithoutRepeatsIsOneSegment) {
    const Song song = bars_song(3).build();
    const BuiltPlayOrder built = build_play_order(song, false);
    EXPECT_EQ(built.segments, (RealPlayOrder{{0, 11520, 0}}));
    EXPECT_EQ(built.length, 11520u);

    const BuiltPlayOrder empty = build_play_order(SongBuilder().build(), false);
    EXPECT_EQ(empty.segments, (RealPlayOrder{{0, 0, 0}}));
    EXPECT_EQ(empty.length, 0u);
}

TEST(BuildPlayOrder, IgnoreRepeatsPlaysTheSongOnce) {
    const Song song = bars_song(2).bar_marks(1, kBarCloseRepeat, 3).build();
    const BuiltPlayOrder built = build_play_order(song, true);
    EXPECT_EQ(built.segments, (RealPlayOrder{{0, 7680, 0}}));
    EXPECT_EQ(built.length, 7680u);
}

TEST(BuildPlayOrder, CloseRepeatWithoutOpenGoesBackToTheStart) {
    for (std::uint8_t count : {0, 1}) {
        const Song song = bars_song(2).bar_marks(1, kBarCloseRepeat, count).build();
        const BuiltPlayOrder built = build_play_order(song, false);
        EXPECT_EQ(built.segments, (RealPlayOrder{{0, 7680, 0}, {0, 7680, 7680}})) << int(count);
        EXPECT_EQ(built.length, 15360u);
    }
    const Song four_times = bars_song(2).bar_marks(1, kBarCloseRepeat, 3).build();
    EXPECT_EQ(segments_of(four_times),
              (RealPlayOrder{{0, 7680, 0}, {0, 7680, 7680}, {0, 7680, 15360}, {0, 7680, 23040}}));
}

TEST(BuildPlayOrder, OpenRepeatIsTheJumpTarget) {
    const Song song = bars_song(3).bar_marks(1, kBarOpenRepeat | kBarCloseRepeat, 1).build();
    const BuiltPlayOrder built = build_play_order(song, false);
    EXPECT_EQ(built.segments, (RealPlayOrder{{0, 7680, 0}, {3840, 11520, 7680}}));
    EXPECT_EQ(built.length, 15360u);
}

TEST(BuildPlayOrder, LineThatClosesAndOpensARepeat) {
    // Bar 0 repeats once; bar 1 (opening at the line where bar 0's repeat closes) repeats once.
    const Song song = bars_song(3)
                          .bar_marks(0, kBarCloseRepeat, 1)
                          .bar_marks(1, kBarOpenRepeat | kBarCloseRepeat, 1)
                          .build();
    EXPECT_EQ(segments_of(song), (RealPlayOrder{{0, 3840, 0}, {0, 7680, 3840}, {3840, 11520, 11520}}));
}

TEST(BuildPlayOrder, JumpOntoACloseRepeatDoesNotTakeIt) {
    // The line at space 16 closes bar 0's repeat and opens one; bar 1 closes at 32. After the
    // jump back to 16 the walk goes on without taking the close at 16 again.
    const Song song = bars_song(2)
                          .bar_marks(0, kBarCloseRepeat, 1)
                          .bar_marks(1, kBarOpenRepeat | kBarCloseRepeat, 2)
                          .build();
    EXPECT_EQ(segments_of(song),
              (RealPlayOrder{{0, 3840, 0}, {0, 7680, 3840}, {3840, 7680, 11520}, {3840, 7680, 15360}}));
}

TEST(BuildPlayOrder, InnerRepeatIsPlayedInFullOnEveryOuterPass) {
    // Bars: 0 | 1 opens, closes ×1 | 2 closes ×1. The outer close jumps to the last open
    // repeat (bar 1), and the inner repeat starts over at its first pass.
    const Song song = bars_song(3)
                          .bar_marks(1, kBarOpenRepeat | kBarCloseRepeat, 1)
                          .bar_marks(2, kBarCloseRepeat, 1)
                          .build();
    EXPECT_EQ(segments_of(song),
              (RealPlayOrder{{0, 7680, 0}, {3840, 11520, 7680}, {3840, 7680, 15360}, {3840, 11520, 19200}}));
}

TEST(BuildPlayOrder, StopsAtTenThousandSegments) {
    // Nested repeats of 255 passes each would give some 65,000 segments.
    const Song song = bars_song(3)
                          .bar_marks(1, kBarOpenRepeat | kBarCloseRepeat, 255)
                          .bar_marks(2, kBarCloseRepeat, 255)
                          .build();
    const BuiltPlayOrder built = build_play_order(song, false);
    ASSERT_EQ(built.segments.size(), kMaxPlaySegments + 1);
    // The closing segment runs from the last jump target to the end of the song.
    EXPECT_EQ(built.segments.back().from, 3840);
    EXPECT_EQ(built.segments.back().to, 11520);
    double played = 0;
    for (const RealPlaySegment& segment : built.segments) {
        EXPECT_EQ(segment.played_start, played);
        EXPECT_GT(segment.to, segment.from);
        played += segment.to - segment.from;
    }
    EXPECT_EQ(built.length, whole_tick(played));
}

TEST(BuildPlayOrder, ReadsOldBarFlags) {
    Song song;
    SpaceBarFlags flags;
    flags.flags.assign(16, 0);
    flags.flags[3] = 1;     // bar line after space 3
    flags.flags[7] = 0x12;  // close repeat after space 7, once
    song.bars = flags;
    song.flag_space_count = 16;
    EXPECT_EQ(segments_of(song), (RealPlayOrder{{0, 1920, 0}, {0, 3840, 1920}}));
}

TEST(SongTimeSignatures, OneEntryWhereTheSignatureChanges) {
    SongBuilder builder;
    builder.bars(2, 16).bars(1, 12).bars(2, 6).bars(1, 16);
    EXPECT_EQ(song_time_signatures(builder.build()), (std::vector<SongTimeSignature>{
                                                         {0, 4, 4}, {7680, 3, 4}, {10560, 3, 8}, {13440, 4, 4}}));
    EXPECT_EQ(song_time_signatures(SongBuilder().build()), (std::vector<SongTimeSignature>{{0, 4, 4}}));
}

void expect_times(const std::vector<double>& got, const std::vector<double>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
}

TEST(PlayedTimesNear, MovesTicksJustBelowABoundaryIntoTheNextSegment) {
    const RealPlayOrder order{{0, 3840, 0}, {0, 7680, 3840}};
    EXPECT_EQ(played_times_near(order, 0), (std::vector<double>{0, 3840}));
    EXPECT_EQ(played_times_near(order, 3840), (std::vector<double>{7680}));
    expect_times(played_times_near(order, 3840 - 5e-7), {7680 - 5e-7});
    EXPECT_EQ(played_times_near(order, -5e-7), (std::vector<double>{-5e-7, 3840 - 5e-7}));
    EXPECT_TRUE(played_times_near(order, -2e-6).empty());
    EXPECT_TRUE(played_times_near(order, 7680).empty());
    EXPECT_TRUE(played_times_near(RealPlayOrder{{0, 0, 0}}, 0).empty());
}

TEST(PlayedTimeSignatures, SignaturesRecurWhereverTheirTickIsHeard) {
    const RealPlayOrder order{{0, 7680, 0}, {3840, 11520, 7680}};
    const std::vector<SongTimeSignature> signatures{{0, 4, 4}, {3840, 3, 4}, {7680, 6, 8}};
    EXPECT_EQ(played_time_signatures(order, signatures),
              (std::vector<TimeSignatureChange>{{0, 4, 4}, {3840, 3, 4}, {7680, 3, 4}, {11520, 6, 8}}));
}

// The played time signatures agree with the plain segment-by-segment conversion on play
// orders with overlapping and repeated segments.
TEST(PlayedTimeSignatures, AgreesWithPlayedTimesNearOnRandomOrders) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        RealPlayOrder order;
        double played = 0;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            const double from = 240.0 * static_cast<double>(random() % 64);
            const double to = from + 240.0 * static_cast<double>(1 + random() % 32);
            order.push_back({from, to, played});
            played += to - from;
        }
        std::vector<SongTimeSignature> signatures;
        for (int i = 0; i < 30; ++i) {
            double time = 240.0 * static_cast<double>(random() % 100);
            if (random() % 4 == 0) time -= 4e-7;
            signatures.push_back({time, static_cast<std::uint8_t>(i), 4});
        }
        std::stable_sort(signatures.begin(), signatures.end(),
                         [](const SongTimeSignature& a, const SongTimeSignature& b) { return a.time < b.time; });
        std::vector<TimeSignatureChange> expected;
        for (const SongTimeSignature& signature : signatures) {
            for (double time : played_times_near(order, signature.time)) {
                expected.push_back({whole_tick(time), signature.numerator, signature.denominator});
            }
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const TimeSignatureChange& a, const TimeSignatureChange& b) { return a.tick < b.tick; });
        ASSERT_EQ(played_time_signatures(order, signatures), expected) << "round " << round;
    }
}

TEST(SongToPlayedTimes, EveryMomentASongTickIsHeard) {
    const Song song = bars_song(2).bar_marks(0, kBarCloseRepeat, 1).build();
    const PlayOrder order = stored_play_order(segments_of(song));
    EXPECT_EQ(order, (PlayOrder{{0, 3840, 0}, {0, 7680, 3840}}));
    EXPECT_EQ(song_to_played_times(order, 0), (std::vector<double>{0, 3840}));
    EXPECT_EQ(song_to_played_times(order, 100.5), (std::vector<double>{100.5, 3940.5}));
    EXPECT_EQ(song_to_played_times(order, 3840), (std::vector<double>{7680}));
    // No tolerance here: just below a segment's start is outside it.
    expect_times(song_to_played_times(order, 3840 - 5e-7), {3840 - 5e-7, 7680 - 5e-7});
    EXPECT_TRUE(song_to_played_times(order, 7680).empty());
    EXPECT_TRUE(song_to_played_times(order, -1).empty());
}

TEST(FirstPlayedTime, IsTheFirstOfTheList) {
    const PlayOrder order{{3840, 7680, 0}, {0, 7680, 3840}, {0, 3840, 11520}};
    for (double t : {0.0, 100.5, 3839.9, 3840.0, 5000.0, 7679.0, 7680.0, -1.0, 1e12}) {
        const std::vector<double> all = song_to_played_times(order, t);
        const std::optional<double> first = first_played_time(order, t);
        ASSERT_EQ(first.has_value(), !all.empty()) << t;
        if (first) {
            EXPECT_EQ(*first, all.front()) << t;
        }
    }
    EXPECT_EQ(first_played_time(order, 100), 3940.0);  // not the earliest tick: the first in play order
    EXPECT_FALSE(first_played_time(PlayOrder{}, 0));
}

TEST(PlayedToSongPosition, PassAndSongTick) {
    const PlayOrder order{{0, 3840, 0}, {0, 7680, 3840}};
    struct Case {
        double x;
        std::uint32_t pass;
        double tick;
    };
    const Case cases[] = {
        {0, 1, 0},         {100, 1, 100},   {3840, 2, 0},         {3900, 2, 60},  {7679.5, 2, 3839.5},
        {7680, 1, 3840},   {9000, 1, 5160}, {1e9, 1, 7680},      {-5, 1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(played_to_song_position(order, c.x), (SongPosition{c.pass, c.tick})) << c.x;
    }
    EXPECT_EQ(played_to_song_position(PlayOrder{}, 50), (SongPosition{1, 0}));
    // A pass counts the earlier segments whose range holds the song tick.
    const PlayOrder thrice{{0, 3840, 0}, {0, 3840, 3840}, {0, 3840, 7680}};
    EXPECT_EQ(played_to_song_position(thrice, 7690), (SongPosition{3, 10}));
}

// Notes, events and pitch-curve points of a rendering, over every track.
std::uint64_t rendered_items(const RenderedSong& rendered) {
    std::uint64_t items = 0;
    for (const RenderedTrack& track : rendered.tracks) {
        items += track.notes.size() + track.events.size();
        for (const BendCurve& curve : track.bends) items += curve.size();
    }
    return items;
}

// Whether a song tick lies on one of the song's bar lines.
bool ends_on_a_bar_line(const Song& song, double tick) {
    const std::vector<BarLine> lines = bar_line_map(song);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const BarLine& line) { return static_cast<double>(line.space) * kGridSpaceTicks == tick; });
}

// Songs of a few bars whose repeats would unroll into gigabytes: the walk stops where the played
// form reaches its bounds, each closing with as much of one pass to the song's end as keeps within
// them, and the rendering holds no more than the bound allows.
TEST(BuildPlayOrder, StopsBeforeThePlayedFormPassesItsBounds) {
    struct Case {
        const char* name;
        Song song;
        bool by_length;  // the played length is the bound reached, not the items
    };
    // Three bars of chords on six strings of four tracks, nested repeats of 255 passes each.
    SongBuilder dense = bars_song(3);
    for (std::size_t t = 0; t < 4; ++t) {
        dense.guitar();
        for (std::uint32_t space = 0; space < 48; ++space)
            for (std::uint8_t string = 0; string < 6; ++string) dense.fret(t, space, string, 3);
    }
    dense.bar_marks(1, kBarOpenRepeat | kBarCloseRepeat, 255).bar_marks(2, kBarCloseRepeat, 255);
    // One bar of 200,000 spaces played 255 times.
    SongBuilder long_bar = bars_song(1, 200000);
    long_bar.guitar().fret(0, 0, 0, 5).bar_marks(0, kBarCloseRepeat, 255);
    // A note with vibrato held through a bar of 4,000 spaces, the bar played 255 times.
    SongBuilder vibrato = bars_song(2, 4000);
    vibrato.guitar().fret(0, 0, 0, 7).letter(0, 0, 0, '~').bar_marks(0, kBarCloseRepeat, 255);
    // A bend carried on through every space of a bar, so its curve is drawn from the note's start.
    SongBuilder bends = bars_song(2, 4000);
    bends.guitar().fret(0, 0, 1, 7);
    for (std::uint32_t space = 1; space < 4000; space += 2) bends.letter(0, space, 1, space % 4 == 1 ? 'b' : 'r');
    bends.bar_marks(0, kBarCloseRepeat, 255);
    // An effect change on every space of a bar of 2,000, within nested repeats.
    SongBuilder changes = bars_song(3, 2000);
    changes.guitar().fret(0, 2000, 0, 3);
    for (std::uint32_t space = 0; space < 2000; ++space) {
        changes.effect(0, 2000 + space, EffectKind::Pan, static_cast<std::uint16_t>(space % 128));
    }
    changes.bar_marks(1, kBarOpenRepeat | kBarCloseRepeat, 255).bar_marks(2, kBarCloseRepeat, 255);
    const Case cases[] = {{"nested repeats of dense chords", dense.build(), false},
                          {"a long bar's many passes", long_bar.build(), true},
                          {"vibrato held through long bars", vibrato.build(), false},
                          {"bends carried through a bar", bends.build(), false},
                          {"an effect change on every space", changes.build(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltPlayOrder built = build_play_order(c.song, false);
        ASSERT_GE(built.segments.size(), 2u);
        EXPECT_LT(built.segments.size(), kMaxPlaySegments);  // the played form stopped the walk first
        const double song_ticks = static_cast<double>(song_space_count(c.song)) * kGridSpaceTicks;
        // The closing pass keeps within the bounds too, ending at a bar line.
        EXPECT_LE(static_cast<double>(built.length), static_cast<double>(kMaxPlayedSpaces) * kGridSpaceTicks);
        EXPECT_TRUE(ends_on_a_bar_line(c.song, built.segments.back().to));
        if (c.by_length) {
            EXPECT_GT(static_cast<double>(built.length), static_cast<double>(kMaxPlayedSpaces) * kGridSpaceTicks - song_ticks);
            continue;
        }
        const std::uint64_t items = rendered_items(render_song_events(c.song, RenderOptions{}));
        EXPECT_LE(items, kMaxPlayedItems);
        // It plays on up to the bound rather than stopping at the first repeat.
        EXPECT_GT(items, kMaxPlayedItems / 4);
    }
}

// Songs whose one pass is itself past the bounds: played straight through (no line closes a
// repeat, or repeats are ignored) or after a repeat, the closing segment ends at the last bar
// line within the bounds, and the rendering holds no more than they allow.
TEST(BuildPlayOrder, TheClosingPassStopsWithinTheBounds) {
    struct Case {
        const char* name;
        Song song;
        bool ignore_repeats;
        bool by_length;  // the played length is the bound reached, not the items
    };
    // 6,000 bars of six-note chords on every space: 576,000 notes.
    Song dense = bars_song(6000).guitar().build();
    for (std::size_t at = 0; at < dense.tracks[0].notes.size(); at += kSpaceBytes)
        for (std::size_t k = 0; k < 6; ++k) dense.tracks[0].notes[at + k] = kCellFret + 3;
    Song repeated = dense;
    std::get<BarList>(repeated.bars).bars[0].flags = kBarCloseRepeat;
    // 2,048 bars of 1,024 spaces: twice the longest played length, over a short track.
    Song long_bars = bars_song(1).guitar().build();
    std::get<BarList>(long_bars.bars).bars.assign(2048, Bar{1024, 0, 0});
    const Case cases[] = {{"dense, without repeats", dense, false, false},
                          {"dense, repeats ignored", repeated, true, false},
                          {"dense, after a repeat", repeated, false, false},
                          {"long bars, without repeats", long_bars, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltPlayOrder built = build_play_order(c.song, c.ignore_repeats);
        ASSERT_FALSE(built.segments.empty());
        const double song_ticks = static_cast<double>(song_space_count(c.song)) * kGridSpaceTicks;
        EXPECT_LT(built.segments.back().to, song_ticks);
        EXPECT_TRUE(ends_on_a_bar_line(c.song, built.segments.back().to));
        const double most = static_cast<double>(kMaxPlayedSpaces) * kGridSpaceTicks;
        EXPECT_LE(static_cast<double>(built.length), most);
        if (c.by_length) {
            // It plays on to the last bar line before the bound.
            EXPECT_GT(static_cast<double>(built.length), most - 1024 * kGridSpaceTicks);
            continue;
        }
        RenderOptions options;
        options.ignore_repeats = c.ignore_repeats;
        const std::uint64_t items = rendered_items(render_song_events(c.song, options));
        EXPECT_LE(items, kMaxPlayedItems);
        // It plays on up to the bound, which also counts a time signature at every bar line.
        EXPECT_GT(items, kMaxPlayedItems / 50 * 49);
    }
}

}  // namespace
}  // namespace ortle::core
