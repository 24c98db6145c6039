/*
 * Checks how clip samples are added into a left and a right buffer, from a playing position given
 * in frames or in seconds. A position may be negative, inside the clip, past its end or wrapped by
 * a loop length, and frames outside the clip leave the buffers as they were. The ramp makes each
 * sample equal to its frame number, so a wrong position shows as a wrong value.
 */
#include "ortle/audio/session/clip_mix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ortle::audio {
namespace {

// 100 stereo frames: left = frame, right = −frame.
std::vector<float> interleaved_ramp(std::size_t frames) {
    std::vector<float> data;
    for (std::size_t i = 0; i < frames; ++i) {
        data.push_back(float(i));
        data.push_back(-float(i));
    }
    return data;
}

TEST(MixClipSamples, PositionsLoopsAndEnds) {
    const std::vector<float> data = interleaved_ramp(100);
    // Two channels, no offset, 100 frames and a gain of 1, so the mixed value is the frame number
    // itself.
    const ClipSamples clip{data, 2, 0, 100, 1.0f};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::int64_t position;
        double loop;
        std::size_t frames;
    };
    for (const Case c : {Case{95, std::numeric_limits<double>::infinity(), 1024}, Case{95, 100, 1024},
                         Case{95, 0.5, 1024}, Case{95, nan, 1024}, Case{-10, 100, 30}, Case{250, 100.4, 8}}) {
        // The buffers start at 0.5 rather than 0 to show that the clip is added to what is there
        // and does not replace it.
        std::vector<float> left(c.frames, 0.5f);
        std::vector<float> right(c.frames, 0.5f);
        mix_clip_samples(clip, c.position, c.loop, left, right);
        // A loop that is infinite, NaN or shorter than one frame means no loop: from 95, five
        // frames sound and the rest is silent.
        const bool loops = std::isfinite(c.loop) && c.loop >= 1;
        for (std::size_t i = 0; i < c.frames; ++i) {
            std::int64_t p = c.position + std::int64_t(i);
            // With a loop of 100, position 250 wraps to 50. Negative positions do not wrap, so a
            // start at -10 gives ten silent frames first. A loop of 100.4 acts as 100.
            if (loops && p >= 100) p %= 100;
            const float expected = p >= 0 && p < 100 ? float(p) : 0.0f;
            ASSERT_EQ(left[i], 0.5f + expected) << c.position << " " << c.loop << " frame " << i;
            ASSERT_EQ(right[i], 0.5f - expected) << c.position << " " << c.loop << " frame " << i;
        }
    }
}

TEST(MixClipSamples, MonoGainOffsetAndShortData) {
    const std::vector<float> mono = {1, 2, 3, 4};
    std::vector<float> left(4, 0);
    std::vector<float> right(4, 0);
    // Offset 1 skips the first sample, and the gain halves the rest: 2, 3, 4 become 1, 1.5, 2. The
    // clip claims 10 frames, so the data's end has to stop the read.
    mix_clip_samples({mono, 0, 1, 10, 0.5f}, 0, 0, left, right);
    // Channels 0 count as 1; the data ends after three frames from the offset, the rest stays.
    EXPECT_EQ(left, (std::vector<float>{1, 1.5f, 2, 0}));
    EXPECT_EQ(right, left);
    // A stereo clip whose last frame has no right sample plays its left on both sides.
    const std::vector<float> odd = {1, -1, 2};
    std::vector<float> l2(2, 0);
    std::vector<float> r2(2, 0);
    // Three samples in two channels are one full frame, (1, -1), and a frame with just a left
    // sample, 2.
    mix_clip_samples({odd, 2, 0, 2, 1}, 0, 0, l2, r2);
    EXPECT_EQ(l2, (std::vector<float>{1, 2}));
    EXPECT_EQ(r2, (std::vector<float>{-1, 2}));
}

TEST(ClipVoiceRender, SecondsAreRoundedAndSaturated) {
    const double inf = std::numeric_limits<double>::infinity();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        double seconds;
        std::int64_t frame;
    };
    // Halves round away from zero, so half a frame gives 1 and minus half a frame gives -1.
    // Casting NaN or a value out of range to an integer is undefined in C++, so those are caught
    // first: NaN becomes 0 and the others the nearest limit.
    for (const Case c : {Case{0.5 / 48000, 1}, Case{-0.5 / 48000, -1}, Case{1.4 / 48000, 1}, Case{1.0, 48000},
                         Case{std::numeric_limits<double>::quiet_NaN(), 0}, Case{inf, max}, Case{1e300, max},
                         Case{-inf, std::numeric_limits<std::int64_t>::min()}}) {
        EXPECT_EQ(clip_frame_at(c.seconds, 48000), c.frame) << c.seconds;
    }
    const std::vector<float> data = interleaved_ramp(100);
    std::vector<float> left(4, 0);
    std::vector<float> right(4, 0);
    // 99 / 48000 s is frame 99, the last one; the loop of 100 frames then carries on at 0, 1, 2.
    clip_voice_render({data, 2, 0, 100, 1}, 48000, 100, 99.0 / 48000, left, right);
    EXPECT_EQ(left, (std::vector<float>{99, 0, 1, 2}));
}

}  // namespace
}  // namespace ortle::audio
