/*
 * Checks the capture functions that turn interleaved device samples into floats, pick one channel,
 * push it into a ring and raise a shared peak. Recorder builds a capture state over a new ring and
 * keeps the consuming end, so a test feeds blocks through the state and drains the result with
 * taken(). The recorder and the state share one peak cell, so metering shows even for a block that
 * never reached the ring.
 */
#include "ortle/audio/engine/training_capture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "alloc_counter.hpp"

namespace ortle::audio {
namespace {

struct Recorder {
    explicit Recorder(std::uint16_t channels, std::uint16_t channel, std::uint64_t room = 1024) {
        auto ring = *SpscRing<float>::make(room);
        state = TrainingCaptureState{std::move(ring.producer), peak, channels, channel};
        samples = std::move(ring.consumer);
    }
    // Popping empties the ring, so a second call returns just what was captured since the first.
    std::vector<float> taken() {
        std::vector<float> out;
        while (auto v = samples.pop()) out.push_back(*v);
        return out;
    }
    std::shared_ptr<PeakCell> peak = std::make_shared<PeakCell>();
    TrainingCaptureState state;
    RingConsumer<float> samples;
};

TEST(TrainingCapture, TakesTheChosenChannelOfEachFormat) {
    Recorder r(1, 0);
    const std::uint16_t u16[] = {32768, 0, 65535};
    training_capture_u16(r.state, u16, 3);
    const std::int32_t i32[] = {std::numeric_limits<std::int32_t>::min()};
    training_capture_i32(r.state, i32, 1);
    const std::int16_t i16[] = {16384};
    training_capture_i16(r.state, i16, 1);
    // Unsigned samples are centred on 32768 before scaling: 32768 gives 0, 0 gives -1 and 65535
    // gives 32767/32768.
    EXPECT_EQ(r.taken(), (std::vector<float>{0.0f, -1.0f, 32767.0f / 32768.0f, -1.0f, 0.5f}));

    Recorder stereo(2, 1);
    const float f32[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    training_capture_f32(stereo.state, f32, 6);
    EXPECT_EQ(stereo.taken(), (std::vector<float>{0.2f, 0.4f, 0.6f}));
}

TEST(TrainingCapture, RaisesThePeakIgnoringNanAndSilence) {
    Recorder r(1, 0);
    const float zeros[] = {0.0f, 0.0f};
    training_capture_f32(r.state, zeros, 2);
    EXPECT_EQ(r.peak->peek(), 0.0f);
    const float mixed[] = {std::numeric_limits<float>::quiet_NaN(), -0.5f, 0.25f};
    training_capture_f32(r.state, mixed, 3);
    EXPECT_EQ(r.peak->peek(), 0.5f);
}

TEST(TrainingCapture, ABlockWithoutRoomIsDroppedWholeAndNothingAllocates) {
    Recorder r(1, 0, 4);
    const float block[] = {0.1f, 0.2f, 0.3f};
    // Created after the recorder so that its setup is not counted, and checked before taken()
    // grows a vector.
    base::testing::AllocationCounter counter;
    training_capture_f32(r.state, block, 3);
    training_capture_f32(r.state, block, 3);  // one slot left: dropped, but still metered
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(r.taken(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(r.peak->peek(), 0.3f);
}

TEST(TrainingCapture, ExtractChannelReadsOnlyWholeSamplesAndTheStartText) {
    const std::int16_t buffer[] = {1, 2, 3, 4, 5, 6, 7};
    std::vector<float> out(8, -9.0f);
    // Channel 0 of two sits at indexes 0, 2, 4 and 6, channel 1 at 1, 3 and 5.
    EXPECT_EQ(extract_channel(buffer, SampleFormat::i16, 7, 2, 0, out), 4u);
    EXPECT_EQ(extract_channel(buffer, SampleFormat::i16, 7, 2, 1, out), 3u);  // no sample past the buffer
    EXPECT_EQ(out[2], 6.0f / 32768.0f);
    EXPECT_EQ(extract_channel(buffer, SampleFormat::i16, 7, 2, 0, std::span<float>(out.data(), 2)), 2u);
    EXPECT_EQ(capture_start_error("USB Mic", "device busy"), "Could not start USB Mic: device busy");
}

}  // namespace
}  // namespace ortle::audio
