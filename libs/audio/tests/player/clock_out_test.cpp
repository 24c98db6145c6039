#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "clock_tap.hpp"
#include "dsp_oracles.hpp"
#include "ortle/audio/player/locate.hpp"
#include "player_rig.hpp"
#include "song_builder.hpp"

namespace ortle::audio::clock_out_test {
namespace {

using core::testing::SongBuilder;
using testing::ClockTap;
using testing::nanos_of;
using testing::PlayerRig;

constexpr ClockInstant kBlockStart{100, 0};
constexpr std::uint64_t kBlockStartNanos = 100'000'000'000ull;

// Forty bars of 4/4 at 120 BPM (80 s): 1920 ticks a second, 0.04 ticks a frame at 48 kHz.
core::Song long_tab_song() {
    SongBuilder builder;
    builder.bars(40, 16).guitar().tempo(120);
    return builder.build();
}

// Plays `frames` in blocks of (at most) 256 frames, each block's callback instant as far after
// the first as its frames say.
void play_blocks(PlayerRig& rig, std::uint64_t frames) {
    for (std::uint64_t block = 0; block < frames; block += 256) {
        begin_player_block(rig.player, instant_after(kBlockStart, double(block) / 48000));
        const std::uint64_t size = std::min<std::uint64_t>(256, frames - block);
        std::uint64_t done = 0;
        while (done < size) {
            done += play_segment(rig.player, rig.rack, static_cast<std::uint32_t>(std::min<std::uint64_t>(64, size - done)));
        }
    }
}

struct Line {
    double ms;  // after the first block's instant
    std::string text;
};

std::vector<Line> decoded(const std::vector<TimedMidiMessage>& messages) {
    const auto lines = testing::decode_clock_messages(messages);
    EXPECT_TRUE(lines);
    std::vector<Line> out;
    if (!lines) return out;
    for (const std::string& line : *lines) {
        std::istringstream in(line);
        std::uint64_t nanos = 0;
        in >> nanos;
        std::string rest;
        std::getline(in, rest);
        out.push_back({(double(nanos) - double(kBlockStartNanos)) / 1e6, rest.substr(1)});
    }
    return out;
}

std::vector<Line> only(const std::vector<Line>& lines, const std::string& prefix) {
    std::vector<Line> out;
    for (const Line& l : lines) {
        if (l.text.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
}

#define SKIP_WITHOUT_MIDO() \
    if (!testing::python_with_mido()) GTEST_SKIP() << "no python3 with numpy and mido"

TEST(ClockOut, StartAtTheSongsStart) {
    SKIP_WITHOUT_MIDO();
    PlayerRig rig(long_tab_song());
    ClockTap tap;
    rig.player.midi_clock = tap.make_clock(25, false, true);
    start_playback(rig.player, 0, {}, rig.rack);
    play_blocks(rig, 48000);
    const std::vector<Line> lines = decoded(tap.take());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "start");
    EXPECT_EQ(lines[0].ms, 0.0);
    const std::vector<Line> clocks = only(lines, "clock");
    // 24 clocks a quarter note: a second at 120 BPM holds 48, 1000/48 ms apart from 0 on.
    ASSERT_EQ(clocks.size(), 48u);
    for (std::size_t i = 0; i < clocks.size(); ++i) EXPECT_NEAR(clocks[i].ms, i * 1000.0 / 48, 0.001) << i;
    EXPECT_EQ(lines.size(), 49u);
}

TEST(ClockOut, SongPositionAndContinueMidSong) {
    SKIP_WITHOUT_MIDO();
    PlayerRig rig(long_tab_song());
    ClockTap tap;
    rig.player.midi_clock = tap.make_clock(25, false, true);
    start_playback(rig.player, 1000, {}, rig.rack);
    play_blocks(rig, 12800);
    const std::vector<Line> lines = decoded(tap.take());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "songpos 5");  // ceil(1000 / 240) sixteenths
    EXPECT_EQ(lines[1].text, "continue");
    EXPECT_EQ(lines[0].ms, 0.0);
    EXPECT_EQ(lines[1].ms, 0.0);
    // The first Clock falls on the next sixteenth, 200 ticks later: 200 / 1920 s.
    EXPECT_EQ(lines[2].text, "clock");
    EXPECT_NEAR(lines[2].ms, 200.0 / 1.92, 0.001);
}

TEST(ClockOut, TimecodeAtEachRate) {
    SKIP_WITHOUT_MIDO();
    struct Case {
        std::uint8_t fps;
        const char* full;
        std::uint64_t frame;  // of the full frame
    };
    // 61.5 s: 1476 frames at 24 fps, 1537.5 → 1538 at 25 fps, 1845 → 1846 at 30 fps.
    const Case cases[] = {{24, "01:01:12", 1476}, {25, "01:01:13", 1538}, {30, "01:01:16", 1846}};
    for (const Case& c : cases) {
        PlayerRig rig(long_tab_song());
        ClockTap tap;
        rig.player.midi_clock = tap.make_clock(c.fps, true, false);
        start_playback(rig.player, 61.5 * 1920, {}, rig.rack);
        play_blocks(rig, 48000);
        const std::vector<Line> lines = decoded(tap.take());
        const auto fulls = only(lines, "full");
        ASSERT_EQ(fulls.size(), 1u) << int(c.fps);
        EXPECT_EQ(fulls[0].text, "full 00:" + std::string(c.full) + " " + std::to_string(c.fps)) << int(c.fps);
        EXPECT_EQ(fulls[0].ms, 0.0);
        EXPECT_TRUE(only(lines, "clock").empty());
        // Quarter-frame sets: each names the frame two after the last, sent at its own time.
        const auto times = only(lines, "time");
        ASSERT_GE(times.size(), std::size_t(c.fps) / 2 - 1) << int(c.fps);
        for (std::size_t k = 0; k < times.size(); ++k) {
            const std::uint64_t frame = c.frame + 2 * k;
            const std::uint64_t s = frame / c.fps;
            char text[64];
            std::snprintf(text, sizeof text, "time 00:%02u:%02u:%02u %u", unsigned(s / 60 % 60), unsigned(s % 60),
                          unsigned(frame % c.fps), unsigned(c.fps));
            EXPECT_EQ(times[k].text, text) << int(c.fps) << " " << k;
            EXPECT_NEAR(times[k].ms, (double(frame) / c.fps - 61.5) * 1000, 0.001) << int(c.fps) << " " << k;
        }
    }
}

TEST(ClockOut, NoTimecodeAtHalfSpeed) {
    SKIP_WITHOUT_MIDO();
    PlayerRig rig(long_tab_song());
    ClockTap tap;
    rig.player.midi_clock = tap.make_clock(25, true, true);
    rig.player.transport.speed = 0.5;
    start_playback(rig.player, 0, {}, rig.rack);
    play_blocks(rig, 48000);
    const std::vector<Line> lines = decoded(tap.take());
    EXPECT_TRUE(only(lines, "full").empty());
    EXPECT_TRUE(only(lines, "qf").empty());
    // The beat clock follows the ticks: half as many clocks.
    const auto clocks = only(lines, "clock");
    ASSERT_EQ(clocks.size(), 24u);
    EXPECT_NEAR(clocks[1].ms, 2000.0 / 48, 0.001);
}

std::vector<std::uint8_t> first_bytes(const std::vector<TimedMidiMessage>& messages) {
    std::vector<std::uint8_t> out;
    for (const TimedMidiMessage& m : messages) out.push_back(m.bytes[0]);
    return out;
}

TEST(ClockOut, LoopWrapStopsTheClock) {
    PlayerRig rig(long_tab_song());
    ClockTap tap;
    rig.player.midi_clock = tap.make_clock(25, true, true);
    rig.player.transport.loop_active = true;
    rig.player.transport.loop_start = 960;
    rig.player.transport.loop_end = 960 + 200 * 0.04;  // 200 frames
    begin_player_block(rig.player, kBlockStart);
    start_playback(rig.player, 960, {}, rig.rack);
    for (int i = 0; i < 5; ++i) play_segment(rig.player, rig.rack, 64);  // 64, 64, 64, 8, then 64 frames
    const auto sent = tap.take();
    const std::vector<std::uint8_t> kinds = first_bytes(sent);
    // Song position and Continue, clocks, the timecode; at the wrap a Stop at the segment's end;
    // then Song Position and Continue again from the loop start.
    const auto stop = std::find(kinds.begin(), kinds.end(), 0xFC);
    ASSERT_NE(stop, kinds.end());
    const auto at_stop = sent[static_cast<std::size_t>(stop - kinds.begin())].at;
    EXPECT_EQ(nanos_of(at_stop) - kBlockStartNanos, 200'000'000'000ull / 48000);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0xF2), 2);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0xFB), 2);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0xF0), 2);  // a full frame after the jump back
    EXPECT_GT(std::find(stop, kinds.end(), 0xF2), stop);
    EXPECT_EQ(rig.status->loop_count.load(), 1u);
}

TEST(ClockOut, SongEndStopsTheClock) {
    PlayerRig rig(long_tab_song());
    ClockTap tap;
    rig.player.midi_clock = tap.make_clock(25, false, true);
    begin_player_block(rig.player, kBlockStart);
    start_playback(rig.player, 40 * 3840 - 100 * 0.04, {}, rig.rack);
    play_segment(rig.player, rig.rack, 64);
    play_segment(rig.player, rig.rack, 64);
    EXPECT_FALSE(rig.player.transport.playing);
    const auto kinds = first_bytes(tap.take());
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), 0xFC);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0xFC), 1);
}

// Nothing before the start tick (the count-in), and at most 32 beat-clock messages a segment.
TEST(ClockOut, CountInAndTheMessageLimit) {
    SongBuilder builder;
    builder.bars(40, 16).guitar().tempo(500);
    PlayerRig rig(builder.build(), {}, 500);  // 500 frames a second: 32 ticks a frame at speed 2
    ClockTap tap;
    rig.player.midi_clock = tap.make_clock(25, false, true);
    rig.player.transport.speed = 2;
    rig.player.transport.count_in_bars = 1;
    start_playback(rig.player, 0, {}, rig.rack);
    EXPECT_EQ(play_segment(rig.player, rig.rack, 64), 64u);  // the count-in: 3840 ticks is 120 frames
    EXPECT_TRUE(tap.take().empty());
    EXPECT_EQ(play_segment(rig.player, rig.rack, 64), 56u);
    EXPECT_TRUE(tap.take().empty());
    EXPECT_EQ(play_segment(rig.player, rig.rack, 64), 64u);  // 2048 ticks: 52 clocks wanted
    const auto sent = tap.take();
    EXPECT_EQ(sent.size(), 32u);
    EXPECT_EQ(sent[0].bytes[0], 0xFA);
    EXPECT_EQ(rig.player.midi_clock->next_tick, 2080.0);  // counted on past the dropped ones
}

TEST(ClockOut, AllocatesNothing) {
    PlayerRig rig(long_tab_song());
    ClockTap tap;
    rig.player.midi_clock = tap.make_clock(30, true, true);
    base::testing::AllocationCounter counter;
    start_playback(rig.player, 500, {}, rig.rack);
    play_blocks(rig, 48000);
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace ortle::audio::clock_out_test
