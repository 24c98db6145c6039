// The GYRE effects stage: its resampling bridge to the 44100 Hz chain, the delay it adds, the
// fixed-point hand-over and the chain's on/off marks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gyre_fx_stage.hpp"
#include "qze_support.hpp"

namespace gyre_fx_stage_test {

namespace {

using fernhollow::GyreFxStage;

// Keeps the size of each call to the chain, including calls of zero frames, and the samples handed
// over as one long run of left and right values in turn.
struct ChainCalls {
    std::vector<std::uint32_t> frames;
    std::vector<std::int32_t> values;
};
// The observer is a plain function pointer, so the record travels through the untyped context,
// which must point to a ChainCalls that outlives the stage's processing.
void watch(void* context, const std::int32_t* chunk, std::uint32_t frames) {
    auto* calls = static_cast<ChainCalls*>(context);
    calls->frames.push_back(frames);
    // A chunk is 16 frames of two channels, hence 32 values. A call of zero frames is noted above,
    // but its buffer is not read.
    if (frames > 0) calls->values.insert(calls->values.end(), chunk, chunk + 32);
}

TEST(GyreFxStage, FilterSizesAndLatencies) {
    struct Case {
        double rate;
        bool same;
        int downHalf;
        int upHalf;
        int latency;
    };
    // The first four rates pass straight through: 44100.4 is close enough to the chain's rate, and
    // 0 and 1000 are treated the same way. For the others the half widths fit 32 scaled by the
    // rate ratio and rounded up: 32 * 48000 / 44100 is 34.8, which gives 35 on the way down, and
    // 32 * 44100 / 22050 gives 64 on the way up.
    const Case cases[] = {
        {44100.0, true, 0, 0, 16},   {0.0, true, 0, 0, 16},       {1000.0, true, 0, 0, 16},
        {44100.4, true, 0, 0, 16},   {48000.0, false, 35, 32, 91}, {96000.0, false, 70, 32, 179},
        {22050.0, false, 32, 64, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        GyreFxStage stage;
        stage.prepare(c.rate);
        EXPECT_EQ(stage.sameRate, c.same);
        EXPECT_EQ(stage.latencyFrames, c.latency);
        if (!c.same) {
            EXPECT_EQ(stage.down.halfTaps, c.downHalf);
            EXPECT_EQ(stage.up.halfTaps, c.upHalf);
            // The table has 513 rows, each as long as two half widths, so at 48000 it holds 513 *
            // 70 = 35910 values.
            EXPECT_EQ(stage.down.table.size(), static_cast<std::size_t>(513 * 2 * c.downHalf));
            // Every row sums to one.
            for (int p = 0; p < 513; p += 64) {
                double sum = 0.0;
                for (int k = 0; k < stage.down.taps; ++k) sum += stage.down.table[static_cast<std::size_t>(p * stage.down.taps + k)];
                EXPECT_NEAR(sum, 1.0, 1e-5);
            }
        }
    }
}

TEST(GyreFxStage, At44100TheInputComesOutSixteenFramesLaterBitForBit) {
    // No call to prepare: a new stage already works at 44100 Hz with its effects off.
    GyreFxStage stage;
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<float> inL(5000), inR(5000);
    for (std::size_t i = 0; i < inL.size(); ++i) {
        inL[i] = value(random);
        inR[i] = value(random);
    }
    std::vector<float> outL = inL, outR = inR;
    // The block sizes run 1, 4, 13, 40, 121, 364, 93 and so on. They mostly do not line up with
    // the chunks of 16 frames, so the delay must not depend on how the host cuts its blocks. The
    // added 1 keeps a block from being empty.
    for (int at = 0, block = 1; at < 5000; at += block, block = block * 3 % 1000 + 1) {
        const int n = std::min(block, 5000 - at);
        stage.process(outL.data() + at, outR.data() + at, n);
    }
    for (int i = 0; i < 5000; ++i) {
        const float l = i < 16 ? 0.0f : inL[static_cast<std::size_t>(i - 16)];
        const float r = i < 16 ? 0.0f : inR[static_cast<std::size_t>(i - 16)];
        // Compared exactly, not within a tolerance. Noise like this would not survive the rounding
        // to the chain's fixed-point format, so with the effects off the samples have to go around
        // it.
        ASSERT_EQ(outL[static_cast<std::size_t>(i)], l) << i;
        ASSERT_EQ(outR[static_cast<std::size_t>(i)], r) << i;
    }
}

TEST(GyreFxStage, At48000AnImpulsePeaksAtFrame91) {
    GyreFxStage stage;
    stage.prepare(48000.0);
    std::vector<float> l(400, 0.0f), r(400, 0.0f);
    l[0] = r[0] = 1.0f;
    stage.process(l.data(), r.data(), 400);
    int peak = 0;
    for (int i = 1; i < 400; ++i) {
        if (std::fabs(l[static_cast<std::size_t>(i)]) > std::fabs(l[static_cast<std::size_t>(peak)])) peak = i;
    }
    // The same number as the latency expected for 48000 above, so the delay the stage reports is
    // the one a signal really has.
    EXPECT_EQ(peak, 91);
    EXPECT_EQ(l, r);
    // Unity gain at DC, once the delay has passed.
    GyreFxStage dc;
    dc.prepare(48000.0);
    std::vector<float> a(2000, 0.5f), b(2000, 0.5f);
    dc.process(a.data(), b.data(), 2000);
    // Starts at frame 300, well beyond the delay of 91 frames, where the filters no longer see the
    // silence before the first input.
    for (int i = 300; i < 2000; ++i) ASSERT_NEAR(a[static_cast<std::size_t>(i)], 0.5f, 1e-3f) << i;
}

TEST(GyreFxStage, ResamplerBandsMeasuredWithNumpy) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy not found";
    struct Case {
        double rate;
        double hz;
        bool pass;
    };
    // Pass-band tones keep their level and leave no images or aliases; a tone above the chain's
    // Nyquist frequency is removed on the way down.
    const Case cases[] = {{48000.0, 1000.0, true},  {48000.0, 10000.0, true}, {48000.0, 16000.0, true},
                          {48000.0, 23000.0, false}, {96000.0, 5000.0, true},  {96000.0, 30000.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        GyreFxStage stage;
        stage.prepare(c.rate);
        // One and a half seconds, or 72000 frames at 48000. The script drops the first third,
        // which leaves a full second without the settling at the start.
        const int n = 3 * static_cast<int>(c.rate) / 2;
        std::vector<float> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
        std::vector<double> in(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            in[static_cast<std::size_t>(i)] = 0.5 * std::sin(2.0 * M_PI * c.hz * i / c.rate);
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = static_cast<float>(in[static_cast<std::size_t>(i)]);
        }
        stage.process(l.data(), r.data(), n);
        // Fits a sine and a cosine of the input frequency to the output, so the delay and its
        // phase shift do not matter. The gain is the fitted amplitude over the input's 0.5. What
        // the fit leaves over is measured against the input's RMS level and holds images, aliases
        // and noise. The floor of 1e-12 keeps the logarithm finite for silence.
        const auto result = qze_test::numpy(
            "x = loadf('x')\n"
            "y = loadf('y')\n"
            "rate = loadf('rate')[0]\n"
            "hz = loadf('hz')[0]\n"
            "seg = y[len(y) // 3:]\n"
            "t = (np.arange(len(y)) - 0)[len(y) // 3:] / rate\n"
            "basis = np.stack([np.sin(2 * np.pi * hz * t), np.cos(2 * np.pi * hz * t)], axis=1)\n"
            "coef, *_ = np.linalg.lstsq(basis, seg, rcond=None)\n"
            "gain = np.hypot(*coef) / 0.5\n"
            "rest = seg - basis @ coef\n"
            "print('gain_db', 20 * np.log10(max(gain, 1e-12)))\n"
            "print('rest_db', 20 * np.log10(max(np.sqrt(np.mean(rest ** 2)) / (0.5 / np.sqrt(2)), 1e-12)))\n",
            {},
            {{"x", in}, {"y", qze_test::doubles(l)}, {"rate", {c.rate}}, {"hz", {c.hz}}});
        ASSERT_TRUE(result.ran) << result.error;
        if (c.pass) {
            EXPECT_NEAR(result.at("gain_db"), 0.0, 0.1);
            EXPECT_LT(result.at("rest_db"), -60.0);
        } else {
            // Both values are needed. A tone of 23000 Hz that slipped through would fold to 44100
            // - 23000 = 21100 Hz, where the gain at 23000 Hz misses it but the remainder does not.
            EXPECT_LT(result.at("gain_db"), -60.0);
            EXPECT_LT(result.at("rest_db"), -60.0);
        }
    }
}

TEST(GyreFxStage, ValuesReachTheChainClampedToPlusMinus256) {
    GyreFxStage stage;
    ChainCalls calls;
    stage.chainObserver = &watch;
    stage.chainContext = &calls;
    // One effect has to be on, or the samples would not be handed to the chain and the observer
    // would record nothing.
    stage.fx.fuzz_amount = 1;
    std::vector<float> l(48, 0.0f), r(48, 0.0f);
    l[0] = 300.0f;
    r[0] = -300.0f;
    l[1] = 0.5f;
    // Scaled by 32768 this is -0.5, which becomes -1. Rounding half upwards or towards even would
    // give 0.
    r[1] = -1.0f / 65536.0f;  // rounds half away from zero
    stage.process(l.data(), r.data(), 48);
    ASSERT_GE(calls.values.size(), 4u);
    // Full scale is 32768 for 1.0, so 300 is held at 256 * 32768 = 8388608 and 0.5 becomes 16384.
    // Values alternate left and right, which puts the second frame at index 2.
    EXPECT_EQ(calls.values[0], 256 * 32768);
    EXPECT_EQ(calls.values[1], -256 * 32768);
    EXPECT_EQ(calls.values[2], 16384);
    EXPECT_EQ(calls.values[3], -1);
}

TEST(GyreFxStage, SwitchingEverythingOffMakesOneZeroFrameCall) {
    GyreFxStage stage;
    ChainCalls calls;
    stage.chainObserver = &watch;
    stage.chainContext = &calls;
    std::vector<float> l(160, 0.1f), r(160, 0.1f);
    stage.fx.rev_amount = 100;
    stage.process(l.data(), r.data(), 160);
    const std::size_t on = calls.frames.size();
    EXPECT_GT(on, 0u);
    stage.fx.rev_amount = 0;
    stage.process(l.data(), r.data(), 160);
    stage.process(l.data(), r.data(), 160);
    // Two blocks follow the switch-off but only one more call is made. It carries no frames, so it
    // tells the chain about the change without giving it sound, and the second block is not
    // reported again.
    ASSERT_EQ(calls.frames.size(), on + 1);
    for (std::size_t i = 0; i < on; ++i) EXPECT_EQ(calls.frames[i], 16u);
    EXPECT_EQ(calls.frames.back(), 0u);
    // A block of no frames changes nothing.
    const auto count = stage.inCount;
    stage.process(l.data(), r.data(), 0);
    EXPECT_EQ(stage.inCount, count);
}

TEST(GyreFxStage, ResetReturnsTheChainTo120Bpm) {
    GyreFxStage stage;
    stage.setTempo(90 * 256);
    // The tempo is held in 256ths of a beat per minute, so the 120 restored by reset reads 120 *
    // 256 = 30720.
    EXPECT_EQ(stage.fxState->tempo, 90u * 256u);
    stage.reset();
    EXPECT_EQ(stage.fxState->tempo, 30720u);
    // Reset also drops the frames waiting on both sides, so nothing played before it can come out
    // afterwards.
    EXPECT_EQ(stage.inCount, 0);
    EXPECT_EQ(stage.outCount, 0);
}

}  // namespace

}  // namespace gyre_fx_stage_test
