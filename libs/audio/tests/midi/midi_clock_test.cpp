/*
 * Checks the bytes and instants a clock puts in its queue, with no MIDI port involved. In the
 * queue tests a ClockTap makes the clock and takes out what was queued since the last take. The
 * timecode tests call mtc_follow on a bare MidiClock over spans of seconds; each call goes on from
 * the mtc_mode and quarter_frame the one before left, so the order of calls within a test matters.
 */
#include "ortle/audio/midi/midi_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "alloc_counter.hpp"
#include "clock_tap.hpp"

namespace ortle::audio {
namespace {

using testing::ClockTap;

// Only the first length bytes belong to the message; what follows them in the array is not
// compared.
std::vector<std::uint8_t> bytes_of(const TimedMidiMessage& m) {
    return {m.bytes.begin(), m.bytes.begin() + static_cast<long>(m.length)};
}
std::vector<std::uint8_t> bytes_of(const TimecodeMessage& m) {
    return {m.bytes.begin(), m.bytes.begin() + m.length};
}

TEST(MidiClockQueue, MessageBytes) {
    struct Case {
        std::uint8_t kind;
        std::uint16_t value;
        std::vector<std::uint8_t> bytes;
    };
    // A song position travels as two 7-bit halves, the low one first: 300 = 2 * 128 + 44 gives 2C
    // 02, and 16383 = 127 * 128 + 127 is the largest value that fits.
    const Case cases[] = {
        {kClockStart, 0, {0xFA}},       {kClockContinue, 0, {0xFB}}, {kClockStop, 0, {0xFC}},
        {kClockTick, 0, {0xF8}},        {kClockSongPosition, 300, {0xF2, 0x2C, 0x02}},
        {kClockSongPosition, 16383, {0xF2, 0x7F, 0x7F}},
    };
    ClockTap tap;
    Owned<MidiClock> clock = tap.make_clock(25, false, true);
    for (const Case& c : cases) {
        midi_clock_tick(*clock, c.kind, c.value, {1, 5});
        // Taking empties the queue, so each round sees only its own message.
        const auto sent = tap.take();
        ASSERT_EQ(sent.size(), 1u) << int(c.kind);
        EXPECT_EQ(bytes_of(sent[0]), c.bytes) << int(c.kind);
        EXPECT_EQ(sent[0].at, (ClockInstant{1, 5}));
    }
    midi_clock_tick(*clock, 9, 0, {});
    EXPECT_TRUE(tap.take().empty());
}

TEST(MidiClockQueue, RawBytesOffsetAndWake) {
    ClockTap tap;
    Owned<MidiClock> clock = tap.make_clock(25, false, true);
    int wakes = 0;
    // The lambda captures nothing; the counter reaches it through wake_context, which must stay
    // valid as long as the clock may call wake.
    clock->wake = [](void* count) { ++*static_cast<int*>(count); };
    clock->wake_context = &wakes;
    clock->offset_us = std::make_shared<std::atomic<std::uint32_t>>(5000);

    const std::vector<std::uint8_t> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    queue_clock_bytes(*clock, twelve, {3, 999'000'000});
    midi_clock_tick(*clock, kClockTick, 0, {3, 0});
    const auto sent = tap.take();
    ASSERT_EQ(sent.size(), 2u);
    // A queued message holds ten bytes at most; the last two of the twelve are cut off.
    EXPECT_EQ(bytes_of(sent[0]), std::vector<std::uint8_t>(twelve.begin(), twelve.begin() + 10));
    EXPECT_EQ(sent[0].at, (ClockInstant{4, 4'000'000}));  // 5 ms later, carried into the next second
    EXPECT_EQ(sent[1].at, (ClockInstant{3, 5'000'000}));
    // One wake for each message queued, whether raw bytes or a tick.
    EXPECT_EQ(wakes, 2);

    // A full ring drops the message but still wakes the sender.
    for (std::size_t i = 0; i < kClockRingEntries + 3; ++i) midi_clock_tick(*clock, kClockTick, 0, {});
    // The ring was emptied by the take above, so exactly its capacity fits and the last three
    // ticks are lost.
    EXPECT_EQ(tap.take().size(), kClockRingEntries);
    EXPECT_EQ(wakes, 2 + static_cast<int>(kClockRingEntries) + 3);
}

TEST(MidiClockQueue, Instants) {
    EXPECT_EQ(instant_after({1, 500'000'000}, 0.75), (ClockInstant{2, 250'000'000}));
    // A negative or NaN delay adds nothing, and a delay too large for the seconds counter stops at
    // its largest value instead of wrapping round.
    EXPECT_EQ(instant_after({1, 5}, -3.0), (ClockInstant{1, 5}));
    EXPECT_EQ(instant_after({1, 5}, std::numeric_limits<double>::quiet_NaN()), (ClockInstant{1, 5}));
    EXPECT_EQ(instant_after({1, 5}, 1e300).seconds, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(instant_from_nanos(3'000'000'007ull), (ClockInstant{3, 7}));
}

TEST(MidiClockQueue, ResetSendsStopOnlyWhenTheBeatClockRan) {
    struct Case {
        const char* name;
        bool running;
        bool beats;
        std::uint32_t mode;
        std::size_t stops;
        std::uint32_t mode_after;
    };
    // A Stop needs both a running clock and beat messages switched on. Timecode is handled apart
    // from that: any mode but off goes back to needing a full frame, so the next mtc_follow tells
    // receivers the position anew.
    const Case cases[] = {
        {"running beat clock", true, true, kTimecodeRunning, 1, kTimecodeNeedsFullFrame},
        {"stopped beat clock", false, true, kTimecodeRunning, 0, kTimecodeNeedsFullFrame},
        {"timecode alone", true, false, kTimecodeRunning, 0, kTimecodeNeedsFullFrame},
        {"timecode off stays off", true, true, kTimecodeOff, 1, kTimecodeOff},
    };
    for (const Case& c : cases) {
        ClockTap tap;
        Owned<MidiClock> clock = tap.make_clock(30, true, c.beats);
        clock->clock_running = c.running;
        clock->mtc_mode = c.mode;
        reset_midi_clock(*clock, {7, 0});
        const auto sent = tap.take();
        EXPECT_EQ(sent.size(), c.stops) << c.name;
        if (!sent.empty()) {
            EXPECT_EQ(bytes_of(sent[0]), std::vector<std::uint8_t>{0xFC}) << c.name;
        }
        // Cleared in every case, so a second reset would find the clock stopped and send no second
        // Stop.
        EXPECT_FALSE(clock->clock_running) << c.name;
        EXPECT_EQ(clock->mtc_mode, c.mode_after) << c.name;
    }
}

// A copy of one mtc_follow result in vectors: bytes[i] is due at seconds[i], and next is the
// position the call returned.
struct Follow {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<double> seconds;
    double next = 0;
};

Follow follow(MidiClock& clock, double from, double to) {
    // The list is new for each call, while the clock is the caller's and carries the count from
    // one call to the next.
    TimecodeList list;
    Follow result;
    result.next = mtc_follow(clock, from, to, list);
    for (std::size_t i = 0; i < list.count; ++i) {
        result.bytes.push_back(bytes_of(list.items[i]));
        result.seconds.push_back(list.items[i].seconds);
    }
    return result;
}

TEST(Timecode, FullFrameThenQuarterFrames) {
    MidiClock clock;
    clock.fps = 25;
    clock.mtc_mode = kTimecodeNeedsFullFrame;
    // 25 fps makes 100 quarter frames a second, so this span holds numbers 1000 and 1001. As 1000
    // is a multiple of 8, the pieces start at 0.
    const Follow first = follow(clock, 10.0, 10.02);
    ASSERT_EQ(first.bytes.size(), 3u);
    EXPECT_EQ(first.bytes[0], (std::vector<std::uint8_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x0A, 0x00, 0xF7}));
    EXPECT_EQ(first.bytes[1], (std::vector<std::uint8_t>{0xF1, 0x00}));
    EXPECT_EQ(first.bytes[2], (std::vector<std::uint8_t>{0xF1, 0x10}));
    ASSERT_EQ(first.seconds.size(), 3u);
    EXPECT_EQ(first.seconds[0], 10.0);
    EXPECT_DOUBLE_EQ(first.seconds[1], 10.0);
    EXPECT_DOUBLE_EQ(first.seconds[2], 10.01);
    // The number of the next quarter frame to send, not of the last one sent.
    EXPECT_EQ(clock.quarter_frame, 1002);
    EXPECT_EQ(clock.mtc_mode, kTimecodeRunning);
    EXPECT_DOUBLE_EQ(first.next, 10.02);

    // Going on from there: the next pieces, no full frame.
    const Follow second = follow(clock, 10.02, 10.06);
    // Numbers 1002 to 1005, which are pieces 2 to 5. The high half of the second byte is the
    // piece, the low half its value.
    ASSERT_EQ(second.bytes.size(), 4u);
    EXPECT_EQ(second.bytes[0], (std::vector<std::uint8_t>{0xF1, 0x2A}));  // seconds low nibble: 10
    EXPECT_EQ(second.bytes[1], (std::vector<std::uint8_t>{0xF1, 0x30}));
    EXPECT_EQ(second.bytes[2], (std::vector<std::uint8_t>{0xF1, 0x40}));
    EXPECT_EQ(second.bytes[3], (std::vector<std::uint8_t>{0xF1, 0x50}));
}

TEST(Timecode, FullFramesAtEachRate) {
    struct Case {
        std::uint8_t fps;
        double from;
        std::vector<std::uint8_t> full;
    };
    // The sixth byte holds the rate together with the hour: 0x20 is added at 25 fps, 0x60 at 30
    // and nothing at 24, so 1 h at 24 fps reads 0x01. Frames are rounded up to an even one because
    // the eight quarter-frame pieces take two frames to send. A position before zero counts as
    // zero.
    const Case cases[] = {
        // 31.5 frames rounded up to 32, already even: second 1, frame 2.
        {30, 1.05, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x60, 0x00, 0x01, 0x02, 0xF7}},
        // 1 h 2 min 3.2 s at 24 fps: frame 89356.8 rounds up to 89357, then to the even 89358.
        {24, 3723.2, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x03, 0x06, 0xF7}},
        {25, 0.0, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x00, 0x00, 0xF7}},
        {25, -3.0, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x00, 0x00, 0xF7}},
        // Another rate counts as 30.
        {0, 1.05, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x60, 0x00, 0x01, 0x02, 0xF7}},
    };
    for (const Case& c : cases) {
        MidiClock clock;
        clock.fps = c.fps;
        clock.mtc_mode = kTimecodeNeedsFullFrame;
        // The span is shorter than a quarter frame, yet the full frame comes at once: in the first
        // case frame 32 lies at 1.0667 s, past the end at 1.051 s.
        const Follow f = follow(clock, c.from, c.from + 0.001);
        ASSERT_FALSE(f.bytes.empty()) << int(c.fps);
        EXPECT_EQ(f.bytes[0], c.full) << int(c.fps);
    }
}

TEST(Timecode, JumpsOfMoreThanTwoFramesResync) {
    // Jumps show as a gap in quarter frames, four to a frame. The second call starts at number 108
    // where 104 was due, one frame on; the third starts at 122 where 110 was due, which is twelve
    // quarter frames or three frames.
    MidiClock clock;
    clock.fps = 25;
    clock.mtc_mode = kTimecodeNeedsFullFrame;
    (void)follow(clock, 1.0, 1.04);  // quarter frames up to 104
    // One frame later than expected: no full frame, the count goes on.
    const Follow one = follow(clock, 1.08, 1.1);
    ASSERT_FALSE(one.bytes.empty());
    EXPECT_EQ(one.bytes[0][0], 0xF1);
    // Three frames away: a full frame first.
    const Follow three = follow(clock, 1.1 + 0.12, 1.25);
    ASSERT_FALSE(three.bytes.empty());
    EXPECT_EQ(three.bytes[0][0], 0xF0);
}

TEST(Timecode, SixteenMessagesAtMost) {
    MidiClock clock;
    clock.fps = 30;
    clock.mtc_mode = kTimecodeNeedsFullFrame;
    const Follow f = follow(clock, 0.0, 1.0);  // a full frame and 120 quarter frames
    // 121 messages are due but the list keeps only the first ones, up to its capacity.
    EXPECT_EQ(f.bytes.size(), TimecodeList::capacity);
    EXPECT_EQ(clock.quarter_frame, 120);  // the dropped ones are still counted
    // An endless span is counted, not walked.
    MidiClock endless;
    endless.fps = 30;
    endless.mtc_mode = kTimecodeNeedsFullFrame;
    TimecodeList list;
    base::testing::AllocationCounter counter;
    (void)mtc_follow(endless, 0.0, std::numeric_limits<double>::infinity(), list);
    // The list is a fixed-size local and the counter starts after it, so this covers mtc_follow
    // alone.
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(list.count, TimecodeList::capacity);
    // Only a lower bound, as an infinite end has no exact count to compare with.
    EXPECT_GT(endless.quarter_frame, 120);
}

}  // namespace
}  // namespace ortle::audio
