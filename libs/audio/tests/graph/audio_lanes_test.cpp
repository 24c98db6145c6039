/*
 * Checks how clips on a lane are mixed into a window of left and right samples: which take frame
 * each output frame reads, how gain and fades shape it, and what stays silent. Starts, lengths and
 * fades are in seconds, while a clip's offset counts take frames. Rendering adds to the buffers,
 * so tests clear them first or fill them on purpose to show it. The later tests read the same
 * lanes through a callback, pass them through a time stretcher, and check that rendering allocates
 * no memory.
 */
#include "ortle/audio/graph/audio_lanes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "alloc_counter.hpp"

namespace ortle::audio {
namespace {

// A take whose frame k holds k + 1 on the left and −(k + 1) on the right (further channels 100 + k).
std::shared_ptr<const std::vector<float>> take(std::size_t frames, std::uint32_t channels) {
    // Samples are interleaved frame by frame. The ramp makes an expected value name its source: a
    // 5 on the left came from frame 4.
    auto samples = std::make_shared<std::vector<float>>();
    // With channels 0 one channel is still stored, so that the clip has something to play although
    // its own count says 0.
    const std::uint32_t stored = std::max<std::uint32_t>(channels, 1);
    for (std::size_t k = 0; k < frames; ++k) {
        for (std::uint32_t c = 0; c < stored; ++c) {
            samples->push_back(c == 0 ? static_cast<float>(k + 1) : c == 1 ? -static_cast<float>(k + 1) : 100.0f + k);
        }
    }
    return samples;
}

// The span's length and the take's frame count are independent, so a clip can outlast its take.
AudioLaneClip lane_clip(double start, double length, std::uint32_t channels = 1, std::size_t frames = 100) {
    AudioLaneClip c;
    c.take = take(frames, channels);
    c.start = start;
    c.length = length;
    c.channels = channels;
    return c;
}

TEST(AudioLanes, ClipsPlayAtTheNearestSample) {
    struct Case {
        std::string name;
        std::vector<AudioLaneClip> clips;
        double t0;
        std::vector<float> left;
        std::vector<float> right;  // empty: as the left
    };
    // 4 frames per second, windows of 8 frames; the take is a ramp starting at 1.
    AudioLaneClip reversed = lane_clip(0.5, 1.0);
    // The four frames of the span read take frames 3, 2, 1, 0: reversal is within the span, not
    // from the end of the 100-frame take.
    reversed.reversed = true;
    AudioLaneClip reversed_late = lane_clip(0.375, 1.0);
    // Starting 1.5 frames in, the output frames lie 0.5, 1.5, 2.5 and 3.5 into the clip, which
    // round to 1, 2, 3 and 4. Counted back from the last index, 3, that gives 2, 1, 0 and then 0
    // again instead of -1, hence the expected 3, 2, 1, 1.
    reversed_late.reversed = true;
    AudioLaneClip offset = lane_clip(0.0, 1.0);
    // Playing starts at take frame 10, which holds 11, and half gain makes it 5.5.
    offset.offset = 10;
    offset.gain = 0.5f;
    AudioLaneClip short_take = lane_clip(0.0, 2.0, 1, 3);
    AudioLaneClip stereo = lane_clip(0.0, 1.0, 2);
    AudioLaneClip wide = lane_clip(0.0, 1.0, 3);
    AudioLaneClip no_channels = lane_clip(0.0, 1.0, 0);
    AudioLaneClip odd_end = lane_clip(0.0, 1.0, 2, 3);
    // Five values in two channels: the third frame has a left sample, 3, but no right one.
    odd_end.take = std::make_shared<const std::vector<float>>(std::vector<float>{1, -1, 2, -2, 3});
    // For the window inside a clip, 1.5 s is output frame 6. The second clip covers frames 4 to 9,
    // so it is two frames in and gives 3, 4, 5, 6; frames 10 and 11 fall in the gap, and the third
    // clip starts at frame 12.
    const std::vector<Case> cases = {
        // Starts 1.5 frames in: first frame 2 (ceil); halves round away from zero (0.5 → 1 …).
        {"first frame by ceil, halves away from zero",
         {lane_clip(0.375, 1.0, 2)},
         0.0,
         {0, 0, 2, 3, 4, 5, 0, 0},
         {0, 0, -2, -3, -4, -5, 0, 0}},
        {"reversed from the span's end", {reversed}, 0.0, {0, 0, 4, 3, 2, 1, 0, 0}, {}},
        {"reversed between frames", {reversed_late}, 0.0, {0, 0, 3, 2, 1, 1, 0, 0}, {}},
        {"offset into the take, with gain", {offset}, 0.0, {5.5f, 6, 6.5f, 7, 0, 0, 0, 0}, {}},
        {"the take ends early", {short_take}, 0.0, {1, 2, 3, 0, 0, 0, 0, 0}, {}},
        {"a mono take plays on both sides",
         {lane_clip(0.0, 1.0)},
         0.0,
         {1, 2, 3, 4, 0, 0, 0, 0},
         {1, 2, 3, 4, 0, 0, 0, 0}},
        {"of three channels the first two play",
         {wide},
         0.0,
         {1, 2, 3, 4, 0, 0, 0, 0},
         {-1, -2, -3, -4, 0, 0, 0, 0}},
        {"channels 0 reads as 1", {no_channels}, 0.0, {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 3, 4, 0, 0, 0, 0}},
        {"a right sample past the take's end repeats the left",
         {odd_end},
         0.0,
         {1, 2, 3, 0, 0, 0, 0, 0},
         {-1, -2, 3, 0, 0, 0, 0, 0}},
        {"a window inside a clip",
         {lane_clip(0.0, 1.0), lane_clip(1.0, 1.5), lane_clip(3.0, 1.0)},
         1.5,
         {3, 4, 5, 6, 0, 0, 1, 2},
         {}},
        {"a clip ending at the window's start is over",
         {lane_clip(0.0, 1.5)},
         1.5,
         {0, 0, 0, 0, 0, 0, 0, 0},
         {}},
        {"a window before everything", {lane_clip(5.0, 1.0)}, -1.0, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        // The clips sit on lane 1 behind an empty lane 0, so reading the wrong lane gives silence
        // and fails.
        const AudioLanes lanes = {{}, c.clips};
        std::vector<float> left(8, 0.0f);
        std::vector<float> right(8, 0.0f);
        lane_render(lanes, 1, c.t0, 4.0, left, right);
        // Exact comparison works because the values are small whole numbers and halves, which a
        // float holds exactly.
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(right, c.right.empty() ? c.left : c.right) << c.name;
    }
}

TEST(AudioLanes, FadesMultiplyAndTheSoundIsAdded) {
    AudioLaneClip c = lane_clip(0.0, 1.0);
    // A take of ones makes the output equal to the gain curve itself.
    c.take = std::make_shared<const std::vector<float>>(std::vector<float>(8, 1.0f));
    c.fade_in = 1.0;
    c.fade_out = 1.0;
    const AudioLanes lanes = {{c}};
    // The left starts at 1 and the right at 0, so overwriting instead of adding shows up on the
    // left.
    std::vector<float> left(4, 1.0f), right(4, 0.0f);
    lane_render(lanes, 0, 0.0, 4.0, left, right);
    // The expected fade is a quarter sine. Both fades span the whole clip, so at 0.5 s each is
    // about 0.707 and their product is 0.5.
    const auto q = [](double x) { return std::sin(x * std::numbers::pi / 2); };
    for (std::size_t i = 0; i < 4; ++i) {
        const double t = i / 4.0;
        EXPECT_NEAR(right[i], q(t) * q(1.0 - t), 1e-6) << i;
        EXPECT_NEAR(left[i], 1.0 + q(t) * q(1.0 - t), 1e-6) << i;
    }
    // A fade only at the start, and only at the end.
    c.fade_out = 0.0;
    // Frame 1 lies at 0.25 s, halfway up the fade; frame 2 lies at 0.5 s, where the fade has ended
    // and the level is exactly 1.
    c.fade_in = 0.5;
    std::vector<float> in_l(4, 0.0f), in_r(4, 0.0f);
    // The lanes are built anew from c, because the ones above hold a copy with the earlier fades.
    lane_render({{c}}, 0, 0.0, 4.0, in_l, in_r);
    EXPECT_NEAR(in_l[1], q(0.5), 1e-6);
    EXPECT_EQ(in_l[2], 1.0f);
    c.fade_in = 0.0;
    c.fade_out = 0.5;
    std::vector<float> out_l(4, 0.0f), out_r(4, 0.0f);
    lane_render({{c}}, 0, 0.0, 4.0, out_l, out_r);
    EXPECT_EQ(out_l[2], 1.0f);  // 0.5 s left: not yet fading
    EXPECT_NEAR(out_l[3], q(0.5), 1e-6);
}

TEST(AudioLanes, NothingForMissingLanesOrRates) {
    const AudioLanes lanes = {{lane_clip(0.0, 1.0)}};
    std::vector<float> left(4, 0.0f), right(4, 0.0f);
    // Lane 1 does not exist, and rates of zero and NaN give no usable frame times; each call must
    // leave the buffers untouched.
    lane_render(lanes, 1, 0.0, 4.0, left, right);
    lane_render(lanes, 0, 0.0, 0.0, left, right);
    lane_render(lanes, 0, 0.0, std::nan(""), left, right);
    EXPECT_EQ(left, std::vector<float>(4, 0.0f));
    // The shorter buffer bounds the window.
    std::vector<float> two(2, 0.0f);
    lane_render(lanes, 0, 0.0, 4.0, left, two);
    EXPECT_EQ(left, (std::vector<float>{1, 2, 0, 0}));
    // An offset past the end of any take plays nothing.
    AudioLaneClip far = lane_clip(0.0, 1.0);
    // This is two below 2^64, so adding the positions 2 and 3 with plain unsigned arithmetic would
    // wrap to 0 and 1 and play the take's start.
    far.offset = ~std::uint64_t{0} - 1;
    std::vector<float> l(4, 0.0f), r(4, 0.0f);
    lane_render({{far}}, 0, 0.0, 4.0, l, r);
    EXPECT_EQ(l, std::vector<float>(4, 0.0f));
}

// A lane in callback form reads what lane_render adds; a stretcher at rate 1 pulls the lane
// through it and gives it back unchanged once its first window has risen.
TEST(AudioLanes, CallbackFeedsTheTimeStretcher) {
    constexpr double rate = 8000;
    auto samples = std::make_shared<std::vector<float>>();
    std::uint32_t state = 1;
    for (int i = 0; i < 2 * 40000; ++i) {
        // A fixed seed makes the noise the same on each run, and unsigned overflow simply wraps.
        // The shift keeps 24 bits, which a float holds exactly, so values lie from -0.5 up to but
        // not including 0.5.
        state = state * 1664525u + 1013904223u;
        samples->push_back(static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f);
    }
    AudioLaneClip noise;
    noise.take = samples;
    noise.start = 0.25;
    noise.length = 4.0;
    noise.channels = 2;
    noise.offset = 100;
    noise.gain = 0.5f;
    const AudioLanes lanes = {{}, {noise}};

    LaneStretchSource source = lane_render_callback(lanes, 1, rate);
    std::vector<float> l(300, 0.0f), r(300, 0.0f), want_l(300, 0.0f), want_r(300, 0.0f);
    // The window opens 0.01 s, or 80 frames, before the clip starts, so it covers both silence and
    // sound.
    source.read(0.24, l, r);
    lane_render(lanes, 1, 0.24, rate, want_l, want_r);
    EXPECT_EQ(l, want_l);
    EXPECT_EQ(r, want_r);
    // Guards against the two reads agreeing only because both were silent.
    EXPECT_NE(l, std::vector<float>(300, 0.0f));
    // There are two lanes, so index 2 is past the end; the callback can still be made and called,
    // and it adds nothing.
    LaneStretchSource beyond = lane_render_callback(lanes, 2, rate);
    std::vector<float> none_l(64, 0.0f), none_r(64, 0.0f);
    beyond.read(1.0, none_l, none_r);
    EXPECT_EQ(none_l, std::vector<float>(64, 0.0f));

    WsolaStretcher stretcher = wsola_new(StretchQuality::fast, rate);
    const std::size_t total = 8000;
    std::vector<float> out_l(total, 0.0f), out_r(total, 0.0f), plain_l(total, 0.0f), plain_r(total, 0.0f);
    // 8000 is 125 blocks of 64, so the last slice ends exactly at the buffer's end.
    for (std::size_t from = 0; from < total; from += 64) {
        // The time is worked out from the sample index, not summed block by block, so rounding
        // errors do not build up.
        const double t = 0.5 + static_cast<double>(from) / rate;
        wsola_stretch(stretcher, source, t, 1.0, rate, std::span(out_l).subspan(from, 64), std::span(out_r).subspan(from, 64));
    }
    lane_render(lanes, 1, 0.5, rate, plain_l, plain_r);
    double worst = 0;
    for (std::size_t i = stretcher.hop(); i < total; ++i) {
        worst = std::max(worst, static_cast<double>(std::abs(out_l[i] - plain_l[i])));
        worst = std::max(worst, static_cast<double>(std::abs(out_r[i] - plain_r[i])));
    }
    EXPECT_LE(worst, 1e-6);
}

TEST(AudioLanes, RenderingAllocatesNothing) {
    AudioLanes lanes(2);
    // Clips of 9 ms start every 10 ms, so the 133 ms rendered below cross many clip edges and
    // gaps.
    for (int i = 0; i < 50; ++i)
        lanes[1].push_back(lane_clip(i * 0.01, 0.009, 2, 1000));
    std::vector<float> left(64), right(64);
    // Counting starts after the lanes and buffers are built, so only what rendering does is
    // measured.
    base::testing::AllocationCounter counter;
    for (int chunk = 0; chunk < 100; ++chunk) lane_render(lanes, 1, chunk * 64 / 48000.0, 48000.0, left, right);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
