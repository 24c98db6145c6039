/*
 * Drives the capture callbacks by hand, one block per call, and checks what reaches the monitoring
 * ring, the capture ring, the mark ring, the peak meters and the frame counter. A rig keeps the
 * consumer ends and hands the producer ends to the callback state, so a test plays both sides in
 * turn on one thread. Monitoring, metering and frame counting run with nothing armed, while
 * samples and marks for a take appear only after arming. Rings keep their contents between calls,
 * so a test drains them whenever it needs a fresh start or free room.
 */
#include "ortle/audio/engine/capture_callbacks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "alloc_counter.hpp"

namespace ortle::audio {
namespace {

// A capture state over small rings, with the consumer ends kept for the test.
struct CaptureRig {
    // Sizes are in ring elements, not frames: a block of 3 frames on 2 channels takes 6 slots in
    // the input ring but one in the mark ring.
    explicit CaptureRig(std::uint64_t channels, std::uint64_t input = 1024, std::uint64_t capture = 1024,
                        std::uint64_t marks = 16) {
        auto in = *SpscRing<float>::make(input);
        auto cap = *SpscRing<float>::make(capture);
        auto bm = *SpscRing<BlockMark>::make(marks);
        state = CaptureState{std::move(in.producer), std::move(cap.producer), std::move(bm.producer), shared,
                             channels, 0};
        monitored = std::move(in.consumer);
        captured = std::move(cap.consumer);
        block_marks = std::move(bm.consumer);
    }
    // Bit n of the mask arms channel n. Capturing stays on afterwards, so a later call only swaps
    // the mask.
    void arm(std::uint64_t mask) {
        shared->armed_channels.store(mask);
        shared->capturing.store(1);
    }
    // Pops until the ring is empty, so a second call returns only what was written in between.
    template <class T>
    static std::vector<float> drain(RingConsumer<T>& ring) {
        std::vector<float> out;
        while (auto v = ring.pop()) out.push_back(*v);
        return out;
    }
    std::vector<BlockMark> marks() {
        std::vector<BlockMark> out;
        while (auto m = block_marks.pop()) out.push_back(*m);
        return out;
    }

    // Passed to the callback state as well, so a mask stored here steers the callbacks and the
    // peaks they raise can be read back here.
    std::shared_ptr<InputShared> shared = std::make_shared<InputShared>();
    CaptureState state;
    RingConsumer<float> monitored;
    RingConsumer<float> captured;
    RingConsumer<BlockMark> block_marks;
};

TEST(CaptureCallbacks, EachFormatConvertsToFullScaleFloats) {
    CaptureRig rig(1);
    const std::int16_t i16[] = {-32768, 16384, 32767};
    capture_input_i16(rig.state, i16, 3, 0);
    // Only the low 24 bits count, with bit 23 as the sign: 0xFF800000 gives -1.0, and 0x7F400000
    // reduces to 0x400000, which is 4194304 / 8388608 = 0.5.
    const std::int32_t i24[] = {8388607, -8388608, static_cast<std::int32_t>(0xFF800000u) /* −2^23 */,
                                0x00400000 /* top byte ignored */ | static_cast<std::int32_t>(0x7F000000u)};
    capture_input_i24(rig.state, i24, 4, 0);
    const std::int32_t i32[] = {std::numeric_limits<std::int32_t>::min(), 1 << 30};
    capture_input_i32(rig.state, i32, 2, 0);
    // Unsigned samples are centred on 32768, so that value is silence and 0 is -1.0.
    const std::uint16_t u16[] = {32768, 0, 65535};
    capture_input_u16(rig.state, u16, 3, 0);
    // Float input beyond full scale passes through unclamped, as -1.5 here and -2.0 below show.
    const float f32[] = {0.25f, -1.5f};
    capture_input_f32(rig.state, f32, 2, 0);
    const double f64[] = {0.1, -2.0};
    capture_input_f64(rig.state, f64, 2, 0);
    const std::vector<float> expected = {-1.0f, 0.5f, 32767.0f / 32768.0f,
                                         8388607.0f / 8388608.0f, -1.0f, -1.0f, 0.5f,
                                         -1.0f, 0.5f,
                                         0.0f, -1.0f, 32767.0f / 32768.0f,
                                         0.25f, -1.5f,
                                         0.1f, -2.0f};
    EXPECT_EQ(CaptureRig::drain(rig.monitored), expected);
    // The largest positive 24-bit sample must stay below full scale even after rounding to float.
    EXPECT_LT(8388607.0f / 8388608.0f, 1.0f);
}

TEST(CaptureCallbacks, APartialLastFrameIsNeitherMonitoredMeteredNorCaptured) {
    CaptureRig rig(2);
    rig.arm(0b11);
    // Seven samples on 2 channels make 3 whole frames. Were the leftover 0.9 metered, channel 0
    // would peak at 0.9 instead of 0.5.
    const float block[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.9f};
    capture_input_f32(rig.state, block, 7, 5);
    EXPECT_EQ(CaptureRig::drain(rig.monitored), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(CaptureRig::drain(rig.captured), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_FLOAT_EQ(rig.shared->input_peaks[0].take(), 0.5f);
    EXPECT_FLOAT_EQ(rig.shared->input_peaks[1].take(), 0.6f);
    EXPECT_EQ(rig.state.frame_counter, 3u);
}

TEST(CaptureCallbacks, PeaksAreKeptForTheFirst32ChannelsAndIgnoreNan) {
    CaptureRig rig(40, 4096);
    std::vector<float> block(40 * 2, 0.0f);
    // Only the second frame carries signal, and it is negative, so the meters must use magnitudes:
    // channel 31 gives 0.32.
    for (std::size_t ch = 0; ch < 40; ++ch) block[40 + ch] = -0.01f * static_cast<float>(ch + 1);
    // The NaN comes first in channel 3, so the 0.02 in the next frame must still register after
    // it.
    block[3] = std::numeric_limits<float>::quiet_NaN();
    block[40 + 3] = 0.02f;
    rig.shared->input_peaks[5].raise(0.9f);  // an unread larger peak stays
    capture_input_f32(rig.state, block.data(), block.size(), 0);
    EXPECT_FLOAT_EQ(rig.shared->input_peaks[0].take(), 0.01f);
    EXPECT_FLOAT_EQ(rig.shared->input_peaks[3].take(), 0.02f);
    EXPECT_FLOAT_EQ(rig.shared->input_peaks[5].take(), 0.9f);
    EXPECT_FLOAT_EQ(rig.shared->input_peaks[31].take(), 0.32f);
    // Channel 39 has no meter but can be armed and captured.
    rig.arm(std::uint64_t{1} << 39);
    capture_input_f32(rig.state, block.data(), block.size(), 0);
    EXPECT_EQ(CaptureRig::drain(rig.captured), (std::vector<float>{block[39], block[79]}));
}

TEST(CaptureCallbacks, ArmedChannelsAreCapturedFrameByFrameAfterOneMark) {
    CaptureRig rig(4);
    const float first[] = {1, 2, 3, 4, 5, 6, 7, 8};
    capture_input_f32(rig.state, first, 8, 100);  // before the take: counted, not captured
    // Arms channels 1 and 3, so each 4-sample frame contributes its second and fourth sample.
    rig.arm(0b1010);
    const float second[] = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    capture_input_f32(rig.state, second, 12, 200);
    EXPECT_EQ(CaptureRig::drain(rig.captured), (std::vector<float>{11, 13, 21, 23, 31, 33}));
    // The mark holds the counter at the start of the block, 2 after the first call, and the last
    // argument of the call, 200.
    EXPECT_EQ(rig.marks(), (std::vector<BlockMark>{{2, 200}}));
    // Bits at or above the channel count and a take arming nothing capture nothing.
    rig.arm(0b110000);
    capture_input_f32(rig.state, second, 12, 300);
    EXPECT_TRUE(CaptureRig::drain(rig.captured).empty());
    EXPECT_TRUE(rig.marks().empty());
    EXPECT_EQ(rig.state.frame_counter, 8u);
}

TEST(CaptureCallbacks, ABlockWithoutRoomIsLostWholeAndTheNextMarkShowsTheGap) {
    struct Case {
        const char* what;
        std::uint64_t capture_room;
        std::uint64_t mark_room;
    };
    // The first case needs 6 slots and has 5. The second has ample sample room but no mark slot,
    // and must still store no samples, since they would have no mark to place them.
    for (const Case& c : {Case{"capture ring short", 5, 16}, Case{"mark ring full", 1024, 1}}) {
        CaptureRig rig(2, 1024, c.capture_room, c.mark_room);
        rig.arm(0b11);
        const float block[] = {1, 2, 3, 4, 5, 6};
        if (c.mark_room == 1) {
            capture_input_f32(rig.state, block, 6, 1);  // fills the one mark slot
            rig.marks();                                 // the spool has not drained it: put it back
            (void)rig.state.block_marks.push(BlockMark{99, 99});
            CaptureRig::drain(rig.captured);
        }
        const std::uint64_t before = rig.state.frame_counter;
        capture_input_f32(rig.state, block, 6, 2);
        EXPECT_TRUE(CaptureRig::drain(rig.captured).empty()) << c.what;
        EXPECT_EQ(rig.state.frame_counter, before + 3) << c.what;
        // Draining also frees the single mark slot, without which the next block would be lost
        // too.
        const std::vector<BlockMark> left = rig.marks();
        EXPECT_EQ(left.size(), c.mark_room == 1 ? 1u : 0u) << c.what;
        // With room again, the next block's mark counts the lost frames.
        capture_input_f32(rig.state, block, 4, 3);
        const std::vector<BlockMark> next = rig.marks();
        if (c.capture_room >= 4) {
            ASSERT_EQ(next.size(), 1u) << c.what;
            EXPECT_EQ(next[0].first_frame, before + 3) << c.what;
        }
    }
}

TEST(CaptureCallbacks, MonitoringDropsWholeBlocksWhenTheInputRingIsShort) {
    CaptureRig rig(2, 10);
    const float block[] = {1, 2, 3, 4, 5, 6, 7, 8};
    capture_input_f32(rig.state, block, 8, 0);
    // One whole frame would fit in the 2 free slots, yet the block is refused entirely. Its 4
    // frames are still counted, giving 8.
    capture_input_f32(rig.state, block, 8, 0);  // 2 slots left: none of it goes in
    EXPECT_EQ(CaptureRig::drain(rig.monitored), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(rig.state.frame_counter, 8u);
}

TEST(CaptureCallbacks, NoAllocationPerBlock) {
    // Nothing is drained in the loop, so the rings must hold all 100 blocks: 204800 monitored
    // samples, 102400 captured ones from 16 armed channels, and 100 marks. Smaller rings would
    // drop blocks and leave the write path partly untested.
    CaptureRig rig(32, 262144, 262144, 1024);
    rig.arm(0xFFFF);
    std::vector<std::int16_t> block(32 * 64, 1234);
    // Created after the rig and the block, so their own allocations are not counted.
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 100; ++i) capture_input(rig.state, SampleFormat::i16, block.data(), block.size(), i);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
