/*
 * Checks the conversions between ticks, seconds, spaces and bars, the choice of the next launch
 * tick, and the transport's readings of position and rate, mostly through tables of worked cases.
 * Timelines of a chosen shape are filled in by hand; where a repeat or a song's tempo matters, a
 * built song gives a pair with the played and the written order. At 960 ticks a quarter a 4/4 bar
 * is 3840 ticks and a 3/4 bar 2880, and 120 BPM passes 1920 ticks a second.
 */
#include "ortle/audio/timeline/lookups.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ortle/audio/player/transport.hpp"
#include "ortle/audio/timeline/bar_starts.hpp"
#include "song_builder.hpp"

namespace ortle::audio {
namespace {

using core::EffectKind;
using core::kBarCloseRepeat;
using core::testing::SongBuilder;

// A Timeline made by hand: bar starts, the end tick and a tempo map.
Timeline timeline_with(std::vector<std::uint64_t> bar_starts, std::uint64_t end, TempoMap tempo_map = {{0, 120, 0}}) {
    // Sets only these fields and leaves the rest at their defaults. The end tick matters as much
    // as the starts, because the last bar's length is normally the distance from its start to the
    // end.
    Timeline timeline;
    timeline.render.ticks_per_quarter = 960;
    timeline.render.length = end;
    timeline.bar_starts = std::move(bar_starts);
    timeline.tempo_map = std::move(tempo_map);
    return timeline;
}

// 120 BPM up to 1920, 60 BPM up to 3840, then 240 BPM.
const TempoMap kThreeTempi = {{0, 120, 0}, {1920, 60, 1.0}, {3840, 240, 3.0}};

TEST(TimelineLookups, SecondsAndTicks) {
    const Timeline timeline = timeline_with({}, 10000, kThreeTempi);
    struct Case {
        double tick;
        double seconds;
    };
    // Each row adds the time since the last tempo change to the seconds stored with it: 4800 is
    // 960 ticks past 3840, a quarter second at 240 BPM, so 3.25. Before tick 0 the first tempo
    // extends backwards.
    const Case cases[] = {
        {0, 0}, {960, 0.5}, {1920, 1.0}, {2880, 2.0}, {3840, 3.0}, {4800, 3.25}, {-960, -0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ticks_to_seconds(timeline, c.tick), c.seconds) << c.tick;
        // Negative ticks have no way back: seconds below zero, like NaN, give tick 0, as checked
        // after the loop.
        if (c.tick >= 0) {
            EXPECT_DOUBLE_EQ(seconds_to_ticks(timeline, c.seconds), c.tick) << c.seconds;
        }
    }
    EXPECT_EQ(seconds_to_ticks(timeline, -1.0), 0.0);
    EXPECT_EQ(seconds_to_ticks(timeline, std::numeric_limits<double>::quiet_NaN()), 0.0);
    // A change counts from its own tick on, and the next change is looked for strictly after the
    // given tick, so 1920 gives 3840.
    EXPECT_EQ(tempo_at(timeline, 1919.5), 120.0);
    EXPECT_EQ(tempo_at(timeline, 1920), 60.0);
    EXPECT_EQ(tempo_at(timeline, -5), 120.0);
    EXPECT_EQ(tempo_at(timeline, 1e9), 240.0);
    EXPECT_EQ(next_tempo_change(timeline, 0), 1920.0);
    EXPECT_EQ(next_tempo_change(timeline, 1920), 3840.0);
    EXPECT_EQ(next_tempo_change(timeline, 3840), std::nullopt);
}

TEST(TimelineLookups, SecondsToSpacesFollowsThePlayOrder) {
    // Bar 0 plays twice at 120 BPM: second 2 is the start of the second pass, space 0 again.
    const TimelinePair pair = build_timeline(1, SongBuilder().bars(2, 16).bar_marks(0, kBarCloseRepeat, 1).build());
    // A space lasts 0.125 s here, so a pass of bar 0 takes 2 s. At 5 s both passes are over and 1
    // s of bar 1 has gone: 16 + 8 = 24. The written order has no repeat, so 2.25 s is space 18.
    EXPECT_DOUBLE_EQ(seconds_to_spaces(pair.main, 0.5), 4.0);
    EXPECT_DOUBLE_EQ(seconds_to_spaces(pair.main, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(seconds_to_spaces(pair.main, 2.25), 2.0);
    EXPECT_DOUBLE_EQ(seconds_to_spaces(pair.main, 5.0), 24.0);
    EXPECT_DOUBLE_EQ(seconds_to_spaces(pair.written, 2.25), 18.0);
}

TEST(TimelineLookups, BarAt) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> starts;
        std::uint64_t end;
        double tick;
        BarPosition expected;
    };
    // Past the song the last bar's length repeats: with a 3/4 bar from 3840 to 6720, tick 9700 is
    // 5860 past that start, two whole lengths of 2880, hence bar 3 at 9600. A tick a tiny distance
    // below a start counts as on it. An end one tick after a single start is not taken as a bar
    // length; four beats are used instead.
    const Case cases[] = {
        {"no bar starts: bars of four beats", {}, 0, 8000, {2, 7680}},
        {"no bar starts, before 0", {}, 0, -100, {0, 0}},
        {"inside the song", {0, 3840}, 7680, 3839, {0, 0}},
        {"just below a bar start", {0, 3840}, 7680, 3840 - 5e-7, {1, 3840}},
        {"the last bar", {0, 3840}, 7680, 5000, {1, 3840}},
        {"past the song the last bar repeats", {0, 3840}, 7680, 12000, {3, 11520}},
        {"at the song's end", {0, 3840}, 7680, 7680, {2, 7680}},
        {"before the first bar", {960, 3840}, 7680, 100, {0, 960}},
        {"a 3/4 bar last", {0, 3840}, 6720, 9700, {3, 9600}},
        {"one bar start, end just after it", {0}, 1, 5000, {1, 3840}},
        {"one bar start, a long end", {0}, 5000, 6000, {1, 5000}},
        {"no end after the last start: the bar before repeats", {0, 2880, 5760}, 5760, 9000, {3, 8640}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bar_at(timeline_with(c.starts, c.end), c.tick), c.expected) << c.name;
    }
    // A bar number too large for 64 bits stops at the largest value instead of wrapping.
    const BarPosition far = bar_at(timeline_with({0, 3840}, 7680), 1e300);
    EXPECT_EQ(far.index, std::numeric_limits<std::uint64_t>::max());
}

// Bar starts by index agree with bar_at: the song's own, then the last bar's length repeated.
TEST(TimelineLookups, BarStartOf) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> starts;
        std::uint64_t end;
        std::uint64_t index;
        double expected;
    };
    // In the 9600 cases the last bar is 1920 long, so index 5 lies two more lengths past the end:
    // 9600 + 2 * 1920 = 13440.
    const Case cases[] = {
        {"no bar starts: bars of four beats", {}, 0, 3, 11520},
        {"a bar of the song", {0, 3840, 7680}, 9600, 2, 7680},
        {"the bar after the last: the song's end", {0, 3840, 7680}, 9600, 3, 9600},
        {"past the song the short last bar repeats", {0, 3840, 7680}, 9600, 5, 13440},
        {"one bar start, end just after it", {0}, 1, 2, 7680},
    };
    for (const Case& c : cases) {
        const Timeline timeline = timeline_with(c.starts, c.end);
        EXPECT_EQ(bar_start_of(timeline, c.index), c.expected) << c.name;
        EXPECT_EQ(bar_at(timeline, c.expected).start, c.expected) << c.name;
    }
}

TEST(TimelineLookups, NextLaunchTick) {
    // 4/4 bars at 0 and 3840, a 3/4 bar at 7680, the song ending at 10560.
    const Timeline song = timeline_with({0, 3840, 7680}, 10560);
    const Timeline three_four = timeline_with({0, 2880, 5760}, 8640);
    const Timeline bars_of_3840 = timeline_with({0, 3840, 7680, 11520, 15360, 19200, 23040, 26880}, 30720);
    const Timeline no_bars = timeline_with({}, 0);
    struct Case {
        const char* name;
        const Timeline* timeline;
        std::optional<BarGrid> grid;
        double tick;
        std::uint8_t code;
        double expected;
    };
    // The expected tick is the first grid point at or after the given one. Codes 1 to 4 step 240,
    // 480, 960 and 1920 ticks from the current bar's start and stop at the next bar; codes 5 to 8
    // step 1, 2, 4 and 8 bars, counted from bar 0 or from the grid's anchor. In the 3/4 bars a
    // half-note step from tick 2000 would reach 3840, but the bar at 2880 comes first.
    const Case cases[] = {
        {"none", &song, std::nullopt, 1234.5, 0, 1234.5},
        {"1/4 in a 4/4 bar", &song, std::nullopt, 1000, 3, 1920},
        {"1/16", &song, std::nullopt, 1000, 1, 1200},
        {"1/8 on its grid point", &song, std::nullopt, 1440, 2, 1440},
        {"1/2 capped by the next bar of a 3/4 bar", &three_four, std::nullopt, 2000, 4, 2880},
        {"1/2 inside a 4/4 bar", &song, std::nullopt, 2000, 4, 3840},
        {"1/4 in the 3/4 bar", &song, std::nullopt, 8000, 3, 8640},
        {"1/2 past the song", &song, std::nullopt, 11000, 4, 12480},
        {"1 bar", &song, std::nullopt, 100, 5, 3840},
        {"1 bar on a bar start", &song, std::nullopt, 3840, 5, 3840},
        {"2 bars in bar 3", &bars_of_3840, std::nullopt, 3 * 3840 + 100, 6, 4 * 3840},
        {"2 bars on the start of bar 4", &bars_of_3840, std::nullopt, 4 * 3840, 6, 4 * 3840},
        {"2 bars after the start of bar 4", &bars_of_3840, std::nullopt, 4 * 3840 + 1, 6, 6 * 3840},
        {"4 bars", &bars_of_3840, std::nullopt, 3840, 7, 4 * 3840},
        {"8 bars past the bar starts", &bars_of_3840, std::nullopt, 3840, 8, 8 * 3840},
        {"code 200 is one bar", &song, std::nullopt, 100, 200, 3840},
        {"1 bar past the song repeats the 3/4 bar", &song, std::nullopt, 10600, 5, 13440},
        {"1 bar without bar starts", &no_bars, std::nullopt, 100, 5, 3840},
        {"1/2 without bar starts", &no_bars, std::nullopt, 3000, 4, 3840},
        {"grid: 1 bar", &song, BarGrid{1000, 2880}, 1500, 5, 3880},
        {"grid: 2 bars", &song, BarGrid{1000, 2880}, 4000, 6, 6760},
        {"grid: 1/2 capped by the grid's bar", &song, BarGrid{1000, 1200}, 1100, 4, 2200},
        {"grid: before its anchor uses the bars", &song, BarGrid{5000, 2880}, 1000, 5, 3840},
        {"grid: bar length 0 uses the bars", &song, BarGrid{0, 0}, 1000, 5, 3840},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(next_launch_tick(*c.timeline, c.grid, c.tick, c.code), c.expected) << c.name;
    }
}

std::shared_ptr<const TimelinePair> shared_pair(const core::Song& song) {
    return std::make_shared<const TimelinePair>(build_timeline(1, song));
}

TEST(TransportReadings, MainSecondsAt) {
    // Bar 0 plays twice at 120 BPM: played tick 3840 is song tick 0 again.
    Transport transport;
    EXPECT_EQ(main_seconds_at(transport, 0), std::nullopt);  // no pair
    transport.timeline = shared_pair(SongBuilder().bars(2, 16).bar_marks(0, kBarCloseRepeat, 1).build());
    EXPECT_EQ(main_seconds_at(transport, 960), 0.5);
    EXPECT_EQ(main_seconds_at(transport, 4800), 2.5);
    transport.start_tick = 1920;
    // Ticks before the start tick have no song time, so the same 960 that gave 0.5 above now gives
    // nothing.
    EXPECT_EQ(main_seconds_at(transport, 960), std::nullopt);  // counting in
    EXPECT_EQ(main_seconds_at(transport, 1920), 1.0);
    // Written order: tick 4800 is bar 1's song tick 4800, first played at 8640.
    transport.written_order = true;
    EXPECT_EQ(main_seconds_at(transport, 4800), 4.5);
    EXPECT_EQ(main_seconds_at(transport, 2000), 2000.0 / 1920);
}

TEST(TransportReadings, PlaybackRate) {
    const auto fast = shared_pair(SongBuilder().bars(1, 16).tempo(240).build());
    const auto slow = shared_pair(SongBuilder().bars(1, 16).tempo(20).build());
    struct Case {
        const char* name;
        std::shared_ptr<const TimelinePair> pair;
        std::optional<double> link;
        std::optional<double> override_bpm;
        std::optional<double> fixed;
        double speed;
        double expected;
    };
    // The link rate comes first, then the tempo override, the fixed rate and last the speed. An
    // override is divided by the passage's tempo: 60 / 240 = 0.25 and 60 / 20 = 3, while 200 / 20
    // = 10 is held at 4. Without a pair there is no tempo to divide by, and the speed is used.
    const Case cases[] = {
        {"speed", fast, std::nullopt, std::nullopt, std::nullopt, 0.5, 0.5},
        {"the link rate wins", fast, 1.25, 60.0, 2.0, 0.5, 1.25},
        {"60 BPM over a 240 BPM passage", fast, std::nullopt, 60.0, 2.0, 0.5, 0.25},
        {"60 BPM over a 20 BPM passage", slow, std::nullopt, 60.0, std::nullopt, 1.0, 3.0},
        {"at most 4", slow, std::nullopt, 200.0, std::nullopt, 1.0, 4.0},
        {"an override needs a pair", nullptr, std::nullopt, 60.0, std::nullopt, 1.5, 1.5},
        {"the fixed rate", fast, std::nullopt, std::nullopt, 0.8, 1.0, 0.8},
    };
    for (const Case& c : cases) {
        Transport transport;
        transport.timeline = c.pair;
        transport.link_rate = c.link;
        transport.tempo_override = c.override_bpm;
        transport.fixed_rate = c.fixed;
        transport.speed = c.speed;
        EXPECT_DOUBLE_EQ(playback_rate(transport), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ortle::audio
