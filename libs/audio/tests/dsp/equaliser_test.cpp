/*
 * Checks the eight-band equaliser from its stored settings through to the sound. Settings go in by
 * name; the stored values are read back from the bands, and the filters are compared exactly with
 * cookbook_biquad called on the values expected. The later tests run audio in place to check the
 * flat default, the output-gain ramp and reset. Several of them feed a constant 1, so that with
 * flat bands each output sample is the gain itself.
 */
#include "ortle/audio/dsp/equaliser.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::noise;

// The comparison is exact, without a tolerance. A NaN that found its way into a band would also
// fail it, since NaN equals nothing.
bool same_band(const EqBand& a, const EqBand& b) {
    return a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.type == b.type && a.on == b.on;
}

TEST(ParametricEq, Defaults) {
    const ParametricEq eq(48000);
    // The fields are frequency, gain, Q, type and on. Bands 1 and 8 start switched off, yet their
    // coefficients are expected to be designed like the others'.
    const std::vector<EqBand> want = {
        {40, 0, 0.71f, 0, false}, {100, 0, 0.71f, 1, true}, {250, 0, 1, 2, true},   {700, 0, 1, 2, true},
        {1800, 0, 1, 2, true},    {4000, 0, 1, 2, true},    {8000, 0, 0.71f, 4, true}, {16000, 0, 0.71f, 5, false},
    };
    for (std::size_t b = 0; b < 8; ++b) {
        EXPECT_TRUE(same_band(eq.band(b), want[b])) << b;
        EXPECT_EQ(eq.band_coefficients(b), cookbook_biquad(static_cast<BiquadKind>(want[b].type), want[b].freq, 0,
                                                           want[b].q, 48000.0f));
    }
    EXPECT_EQ(eq.output_db(), 0.0f);
}

// Which band and field a name reaches, and what value is stored.
TEST(ParametricEq, Names) {
    struct Case {
        std::string name;
        float value;
        int band;  // 0 when nothing may change
        EqBand want;
    };
    const EqBand b3{250, 0, 1, 2, true};
    // Types are rounded with halves away from zero and then checked against the range: 4.5 gives 5
    // and 4.49 gives 4, while -0.5 becomes -1, which is outside and falls back to 2, as do 7 and
    // infinity. NaN gives type 0, but leaves a frequency or Q as it was. The long row of nines
    // does not fit in 64 bits and must not wrap round to a band that exists.
    const std::vector<Case> cases = {
        {"b3gain", 6, 3, {250, 6, 1, 2, true}},
        {"b03gain", 6, 3, {250, 6, 1, 2, true}},
        {"b000000000003q", 4, 3, {250, 0, 4, 2, true}},
        {"b3freq", 5, 3, {20, 0, 1, 2, true}},
        {"b3freq", 30000, 3, {20000, 0, 1, 2, true}},
        {"b3freq", kNaN, 3, b3},
        {"b3gain", -kInf, 3, {250, -24, 1, 2, true}},
        {"b3gain", 25, 3, {250, 24, 1, 2, true}},
        {"b3q", 0, 3, {250, 0, 0.1f, 2, true}},
        {"b3q", 100, 3, {250, 0, 18, 2, true}},
        {"b3q", kNaN, 3, b3},
        {"b2type", 7, 2, {100, 0, 0.71f, 2, true}},
        {"b2type", -1, 2, {100, 0, 0.71f, 2, true}},
        {"b2type", 4.5f, 2, {100, 0, 0.71f, 5, true}},
        {"b2type", 4.49f, 2, {100, 0, 0.71f, 4, true}},
        {"b2type", -0.5f, 2, {100, 0, 0.71f, 2, true}},
        {"b2type", kNaN, 2, {100, 0, 0.71f, 0, true}},
        {"b2type", kInf, 2, {100, 0, 0.71f, 2, true}},
        {"b2type", 0.4f, 2, {100, 0, 0.71f, 0, true}},
        {"b3on", 0.49f, 3, {250, 0, 1, 2, false}},
        {"b3on", 0.5f, 3, b3},
        {"b3on", kNaN, 3, {250, 0, 1, 2, false}},
        {"b8on", 1, 8, {16000, 0, 0.71f, 5, true}},
        {"b0gain", 6, 0, {}},
        {"b9gain", 6, 0, {}},
        {"b10gain", 6, 0, {}},
        {"b99999999999999999999999gain", 6, 0, {}},
        {"bgain", 6, 0, {}},
        {"b3", 6, 0, {}},
        {"b3Gain", 6, 0, {}},
        {"b3gainx", 6, 0, {}},
        {"b3gai", 6, 0, {}},
        {"b+3gain", 6, 0, {}},
        {"b 3gain", 6, 0, {}},
        {"B3gain", 6, 0, {}},
        {"3gain", 6, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.value));
        // Each case gets its own equaliser, so that no setting carries over into the next.
        ParametricEq eq(48000);
        const ParametricEq fresh(48000);
        set_param_by_name(eq, c.name, c.value);
        for (std::size_t b = 0; b < 8; ++b) {
            // Names count bands from 1 and the accessors from 0. A case with band 0 never matches
            // here, so all eight bands are then compared with the untouched equaliser.
            if (static_cast<int>(b) + 1 == c.band) {
                EXPECT_TRUE(same_band(eq.band(b), c.want)) << "band " << b + 1;
                const EqBand& w = c.want;
                // No block has been processed, so the coefficients must already be up to date when
                // the parameter call returns.
                EXPECT_EQ(eq.band_coefficients(b), cookbook_biquad(static_cast<BiquadKind>(w.type), w.freq, w.gain, w.q, 48000.0f));
            } else {
                EXPECT_TRUE(same_band(eq.band(b), fresh.band(b))) << "band " << b + 1;
                EXPECT_EQ(eq.band_coefficients(b), fresh.band_coefficients(b));
            }
        }
        EXPECT_EQ(eq.output_db(), 0.0f);
    }
    ParametricEq eq(48000);
    set_param_by_name(eq, "output", -30);
    // -30 is clamped to -24. The value then has to survive a NaN and two names that are almost
    // right.
    EXPECT_EQ(eq.output_db(), -24.0f);
    set_param_by_name(eq, "output", kNaN);
    EXPECT_EQ(eq.output_db(), -24.0f);
    set_param_by_name(eq, "outpu", 3);
    set_param_by_name(eq, "output ", 3);
    EXPECT_EQ(eq.output_db(), -24.0f);
}

// A band above 0.49 × the rate keeps its value but is designed at 0.49 × the rate.
TEST(ParametricEq, FrequencyAboveTheLimit) {
    ParametricEq eq(32000);
    set_param_by_name(eq, "b5freq", 20000);
    set_param_by_name(eq, "b5gain", 6);
    EXPECT_EQ(eq.band(4).freq, 20000.0f);
    // The limit is 0.49 × 32000 = 15680 Hz, just under half the rate. 20000 Hz lies above that
    // half, where the design formulas no longer describe the wanted filter.
    EXPECT_EQ(eq.band_coefficients(4), cookbook_biquad(BiquadKind::peak, 0.49f * 32000.0f, 6, 1, 32000.0f));
}

TEST(ParametricEq, FreshPassesTheSignal) {
    ParametricEq eq(48000);
    std::vector<float> l = noise(4800, 1), r = noise(4800, 2);
    // Copies are needed because process overwrites its input.
    const std::vector<float> l0 = l, r0 = r;
    eq.process(l, r);
    for (std::size_t i = 0; i < l.size(); ++i) {
        // With every gain at 0 dB the bands that are on are flat, but the samples still pass
        // through their arithmetic, so a small rounding error is allowed.
        EXPECT_NEAR(l[i], l0[i], 1e-5f);
        EXPECT_NEAR(r[i], r0[i], 1e-5f);
    }
}

TEST(ParametricEq, HighPassBandComesIn) {
    ParametricEq eq(48000);
    set_param_by_name(eq, "b1on", 1);
    const std::vector<float> f = {20.0f, 1000.0f};
    const auto levels = eq.eq_response_points(f);
    // Band 1 sits at 40 Hz, so 20 Hz is an octave below it and clearly cut, while 1000 Hz is far
    // enough above to be left alone. The levels are in dB.
    EXPECT_LT(levels[0], -5.0f);
    EXPECT_NEAR(levels[1], 0.0f, 0.05f);
}

// The output gain jumps on the first block after construction or reset, then moves linearly over
// 10 ms; both channels see the same values.
TEST(ParametricEq, OutputRamp) {
    ParametricEq eq(48000);
    set_param_by_name(eq, "output", -6);
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    eq.process(l, r);
    const float g6 = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(l[0], g6, 1e-5f);
    set_param_by_name(eq, "output", 0);
    std::vector<float> gains;
    // Nine blocks make 576 samples, so the 480-sample ramp crosses block borders and ends within
    // the last block.
    for (int block = 0; block < 9; ++block) {
        std::vector<float> bl(64, 1.0f), br(64, 1.0f);
        eq.process(bl, br);
        EXPECT_EQ(bl, br);
        gains.insert(gains.end(), bl.begin(), bl.end());
    }
    // The first sample is already one step along, hence i + 1: sample 0 has moved 1/480 of the way
    // and sample 479 stands at 1.
    for (std::size_t i = 0; i < 480; ++i) EXPECT_NEAR(gains[i], g6 + (1.0f - g6) * static_cast<float>(i + 1) / 480.0f, 1e-4f) << i;
    EXPECT_NEAR(gains.back(), 1.0f, 1e-5f);

    set_param_by_name(eq, "output", -6);
    // The new setting has not been processed yet, so without the reset the next block would begin
    // a ramp from 1 instead of standing at the -6 dB gain.
    eq.reset();
    std::vector<float> after(64, 1.0f), after_r(64, 1.0f);
    eq.process(after, after_r);
    EXPECT_NEAR(after[0], g6, 1e-5f);
}

TEST(ParametricEq, ResetClearsTheFilters) {
    ParametricEq used(48000), fresh(48000);
    for (ParametricEq* eq : {&used, &fresh}) {
        set_param_by_name(*eq, "b4gain", 12);
        // A narrow 12 dB boost rings on after its input, so state left over from the first noise
        // would show in the comparison.
        set_param_by_name(*eq, "b4q", 10);
    }
    std::vector<float> l = noise(2000, 3), r = noise(2000, 4);
    used.process(l, r);
    used.reset();
    std::vector<float> a = noise(2000, 5), b = a, c = a, d = a;
    used.process(a, b);
    fresh.process(c, d);
    // The equality is exact: after a reset, nothing of the earlier 2000 samples may remain, not
    // even a rounding difference.
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

// A reset in the middle of an output-gain ramp starts the next block at the setting's gain.
TEST(ParametricEq, ResetMidRampStartsAtTheTarget) {
    ParametricEq eq(48000);
    set_param_by_name(eq, "output", 0);
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    // This block uses up the jump to the first setting, so that the change to -12 dB ramps.
    eq.process(l, r);
    set_param_by_name(eq, "output", -12);
    std::vector<float> part(64, 1.0f), part_r(64, 1.0f);
    eq.process(part, part_r);  // 64 of the ramp's 480 samples
    // After 64 of 480 samples the gain is about 1 - 0.749 × 64 / 480 = 0.9. This confirms that the
    // reset below really falls inside the ramp.
    ASSERT_GT(part.back(), 0.5f);
    eq.reset();
    std::vector<float> after(64, 1.0f), after_r(64, 1.0f);
    eq.process(after, after_r);
    const float g12 = std::pow(10.0f, -12.0f / 20.0f);
    // Every sample is checked, not just the first, so a ramp that resumed after the reset would be
    // noticed.
    for (const float y : after) EXPECT_NEAR(y, g12, 1e-5f);
}

}  // namespace
}  // namespace ortle::audio
