/*
 * Checks the records through which the engine's levels and status are read: what they hold when
 * new, how a peak cell gathers values, and how the readers pack pairs of cells. Levels are raised
 * into cells directly and then read through the take and level functions, which clear what they
 * return, so the order of reads matters and a repeated read gives zero.
 */
#include "ortle/audio/engine/shared_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace ortle::audio {
namespace {

// The readers return floats as raw bit patterns, so expected values are converted the same way and
// compared exactly. Silence, 0.0f, has the pattern 0.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(PeakCell, RisesToTheLargestPeakAndTakesItOnce) {
    struct Case {
        std::vector<float> raised;
        float peak;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The result is the largest value raised, whatever the order, and never less than the 0 a cell
    // starts from. The tiny values show that small peaks are not flushed to zero.
    const Case cases[] = {
        {{}, 0.0f},
        {{0.25f}, 0.25f},
        {{0.25f, 0.75f, 0.5f}, 0.75f},
        {{0.5f, std::nanf(""), 0.1f}, 0.5f},  // NaN samples never reach a meter
        {{-2.0f, 0.125f}, 0.125f},             // peaks are magnitudes: a negative value is no peak
        {{1e-30f, 1e-38f}, 1e-30f},
        {{3.0f, inf}, inf},
    };
    for (const Case& c : cases) {
        PeakCell cell;
        for (float p : c.raised) cell.raise(p);
        // peek leaves the cell as it is, so the take after it still finds the peak; that take
        // resets it and the second one reads 0.
        EXPECT_EQ(cell.peek(), c.peak);
        EXPECT_EQ(cell.take(), c.peak);
        EXPECT_EQ(cell.take(), 0.0f) << "a reading clears the cell";
    }
}

TEST(SharedRecords, StartingContents) {
    PlayerStatus status;
    for (const PeakCell& c : status.audio_track_meters.cells) EXPECT_EQ(c.peek(), 0.0f);
    ASSERT_NE(status.bus_meters, nullptr);
    ASSERT_NE(status.holds, nullptr);
    EXPECT_EQ(hold_count(*status.holds), 0u);
    const SessionStatusTable& s = status.session_status;
    for (std::size_t i = 0; i < kSessionTracks; ++i) {
        // Ids start at −1 because 0 can be a real clip id.
        EXPECT_EQ(s.playing_clip_id[i].load(), -1);
        EXPECT_EQ(s.pending_clip_id[i].load(), -1);
        EXPECT_EQ(s.recording_clip_id[i].load(), -1);
        EXPECT_EQ(s.pending_due_time[i].load(), 0.0);
        EXPECT_EQ(s.clip_position[i].load(), 0.0);
        EXPECT_EQ(s.clip_length[i].load(), 0.0);
        EXPECT_EQ(s.flags[i].load(), 0u);
        EXPECT_EQ(s.pass_count[i].load(), 0);
        EXPECT_EQ(s.record_pending_clip_id[i].load(), -1);
    }
    EXPECT_EQ(s.session_value.load(), 0.0);
    EXPECT_EQ(status.speed.load(), 0u);
    EXPECT_EQ(status.ping_result.load(), kPingPending);
    EXPECT_EQ(status.position.load(), 0.0);
    EXPECT_EQ(status.playing.load(), 0);

    // Two engines never share a hold table or bus meters.
    PlayerStatus other;
    EXPECT_NE(other.holds, status.holds);
    EXPECT_NE(other.bus_meters, status.bus_meters);

    DeviceStatus device;
    EXPECT_EQ(device.last_callback_ms.load(), 0u);
    EXPECT_EQ(device.device_lost.load(), 0);
    InputShared input;
    EXPECT_EQ(input.armed_channels.load(), 0u);
    EXPECT_EQ(input.input_channels.load(), 0);
    for (const PeakCell& c : input.input_peaks) EXPECT_EQ(c.peek(), 0.0f);
}

TEST(SharedRecords, MeterPairsAreReadAndCleared) {
    PlayerStatus status;
    // A track's left level is in cell 2 × track and its right level in the next one, so track 3
    // uses cells 6 and 7.
    status.audio_track_meters.cells[2 * 3].raise(0.5f);
    status.audio_track_meters.cells[2 * 3 + 1].raise(0.25f);
    status.audio_track_meters.cells[2 * 127 + 1].raise(1.5f);
    status.bus_meters->cells[0].raise(0.125f);

    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(take_audio_track_meters(status, 3, 4), (Pairs{{bits(0.5f), bits(0.25f)}}));
    EXPECT_EQ(take_audio_track_meters(status, 3, 4), (Pairs{{0, 0}}));
    // The end of a range is not included: 126 to 130 gives four pairs, with the level in the right
    // half of the second. An empty or reversed range gives no pairs.
    EXPECT_EQ(take_audio_track_meters(status, 126, 130), (Pairs{{0, 0}, {0, bits(1.5f)}, {0, 0}, {0, 0}}));
    EXPECT_EQ(take_audio_track_meters(status, 5, 5), Pairs{});
    EXPECT_EQ(take_audio_track_meters(status, 9, 2), Pairs{});
    EXPECT_EQ(take_bus_meters(status, 0, 2), (Pairs{{bits(0.125f), 0}, {0, 0}}));
}

TEST(SharedRecords, RackLevelsPackLeftLowAndRightHigh) {
    RackMeters meters;
    meters.output[10].raise(0.5f);
    meters.output[11].raise(0.25f);
    meters.output[128].raise(1.0f);
    meters.output[129].raise(0.75f);
    meters.input[126].raise(0.125f);

    // The left bits are widened before the right ones are shifted in, since shifting a 32-bit
    // value by 32 is undefined.
    const auto pair = [](float left, float right) { return std::uint64_t{bits(left)} | (std::uint64_t{bits(right)} << 32); };
    EXPECT_EQ(rack_slot_levels(meters, 5), pair(0.5f, 0.25f));
    EXPECT_EQ(rack_slot_levels(meters, 5), 0u);
    // Cells 128 and 129 were raised, yet slot 64 reads 0 and leaves them alone: they belong to
    // take_rack_counters, which still finds both levels on the next line.
    EXPECT_EQ(rack_slot_levels(meters, 64), 0u);
    EXPECT_EQ(take_rack_counters(meters), pair(1.0f, 0.75f));
    EXPECT_EQ(take_rack_counters(meters), 0u);
    // Input cell 126 is the left side of slot 63, the second of the four slots asked for.
    EXPECT_EQ(rack_input_levels(meters, 62, 66), (std::vector<std::uint64_t>{0, pair(0.125f, 0.0f), 0, 0}));
    EXPECT_TRUE(rack_input_levels(meters, 3, 3).empty());
}

}  // namespace
}  // namespace ortle::audio
