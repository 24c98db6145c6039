#include "ortle/audio/dsp/modulation.hpp"
#include "ortle/audio/dsp/tremolo.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kNaN;
using testing::noise;
constexpr std::array<ModulationVariant, 4> kVariants = {ModulationVariant::chorus, ModulationVariant::flanger,
                                                        ModulationVariant::phaser, ModulationVariant::vibe};

// Left and right outputs of a processor for the inputs, in 64-frame blocks.
template <class Fx>
std::pair<std::vector<float>, std::vector<float>> run(Fx& fx, std::vector<float> left, std::vector<float> right) {
    for (std::size_t at = 0; at < left.size(); at += 64) {
        const std::size_t n = std::min<std::size_t>(64, left.size() - at);
        fx.process(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    return {left, right};
}

TEST(Modulation, MixZeroPassesTheInput) {
    for (const ModulationVariant v : kVariants) {
        SCOPED_TRACE(static_cast<int>(v));
        Modulation m(v, 48000);
        set_param_by_name(m, "mix", 0);
        set_param_by_name(m, "feedback", 0.9f);
        const auto l = noise(9600, 1), r = noise(9600, 2);
        const auto [yl, yr] = run(m, l, r);
        EXPECT_EQ(yl, l);
        EXPECT_EQ(yr, r);
    }
}

// At depth 0 the chorus is a fixed 12 ms delay and the flanger a fixed 2.5 ms one; mix 1 hears
// only the delayed signal, mix 0.5 blends the two evenly.
TEST(Modulation, FixedDelays) {
    struct Case {
        ModulationVariant variant;
        float mix;
        std::uint32_t rate;
        std::size_t delay;
    };
    for (const Case c : {Case{ModulationVariant::chorus, 1, 48000, 576}, Case{ModulationVariant::chorus, 0.5f, 48000, 576},
                         Case{ModulationVariant::flanger, 1, 48000, 120}, Case{ModulationVariant::flanger, 1, 96000, 240}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.variant)) + " at " + std::to_string(c.rate));
        Modulation m(c.variant, c.rate);
        set_param_by_name(m, "depth", 0);
        set_param_by_name(m, "feedback", 0);
        set_param_by_name(m, "mix", c.mix);
        const auto x = noise(4000, 3);
        const auto [y, yr] = run(m, x, x);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float delayed = i >= c.delay ? x[i - c.delay] : 0.0f;
            ASSERT_NEAR(y[i], c.mix * delayed + (1 - c.mix) * x[i], 2e-6f) << i;
        }
    }
}

// However deep the sweep, the flanger never reads less than one sample back: at 1 kHz its sweep
// would reach half a sample, and an impulse there comes out whole one sample later.
TEST(Modulation, FlangerShortestDelayIsOneSample) {
    Modulation m(ModulationVariant::flanger, 1000);
    set_param_by_name(m, "depth", 1);
    set_param_by_name(m, "feedback", 0);
    set_param_by_name(m, "mix", 1);
    set_param_by_name(m, "rate", 0.25f);
    // The left LFO is at its trough (phase 0.75) around frame 3000.
    std::vector<float> x(3100, 0.0f);
    x[3000] = 1.0f;
    const auto [y, yr] = run(m, x, std::vector<float>(x.size(), 0.0f));
    EXPECT_EQ(y[3000], 0.0f);
    EXPECT_EQ(y[3001], 1.0f);
}

TEST(Modulation, VibeIgnoresFeedbackPhaserUsesIt) {
    const auto x = noise(4800, 4);
    Modulation a(ModulationVariant::vibe, 48000), b(ModulationVariant::vibe, 48000);
    set_param_by_name(b, "feedback", 0.9f);
    EXPECT_EQ(run(a, x, x), run(b, x, x));
    Modulation c(ModulationVariant::phaser, 48000), d(ModulationVariant::phaser, 48000);
    set_param_by_name(d, "feedback", -0.9f);
    EXPECT_NE(run(c, x, x), run(d, x, x));
}

// The right channel's LFO runs a quarter cycle ahead: a phaser fed the same signal on both sides
// gives different sides.
TEST(Modulation, ChannelsInQuadrature) {
    for (const ModulationVariant v : kVariants) {
        Modulation m(v, 48000);
        const auto x = noise(9600, 5);
        const auto [l, r] = run(m, x, x);
        EXPECT_NE(l, r) << static_cast<int>(v);
    }
}

TEST(Modulation, ResetClearsMemoryButNotTheSweep) {
    for (const ModulationVariant v : kVariants) {
        SCOPED_TRACE(static_cast<int>(v));
        Modulation m(v, 48000);
        set_param_by_name(m, "mix", 1);
        run(m, noise(5000, 6), noise(5000, 7));
        m.reset();
        const auto [l, r] = run(m, std::vector<float>(4000, 0.0f), std::vector<float>(4000, 0.0f));
        EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0f);
        EXPECT_EQ(*std::min_element(r.begin(), r.end()), 0.0f);
    }
}

// The tempo is held to 20..600 BPM; a NaN leaves it as it was.
TEST(Tremolo, TempoIsHeld) {
    Tremolo t(48000);
    EXPECT_EQ(t.tempo(), 120.0f);
    t.set_tempo(1000);
    EXPECT_EQ(t.tempo(), 600.0f);
    t.set_tempo(5);
    EXPECT_EQ(t.tempo(), 20.0f);
    t.set_tempo(kNaN);
    EXPECT_EQ(t.tempo(), 20.0f);
}

// The samples where the left gain on a steady input falls through the middle of its swing.
std::vector<std::size_t> falls(Tremolo& t, std::size_t frames) {
    const auto [l, r] = run(t, std::vector<float>(frames, 1.0f), std::vector<float>(frames, 1.0f));
    const float middle = 1.0f - t.depth() / 2.0f;
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i < l.size(); ++i) {
        if (l[i - 1] >= middle && l[i] < middle) at.push_back(i);
    }
    return at;
}

TEST(Tremolo, TempoSyncAndRate) {
    struct Case {
        float sync, tempo;
        double hz;
    };
    for (const Case c : {Case{1, 120, 2}, Case{2, 120, 1}, Case{0.5f, 90, 3}, Case{-1, 120, 5}, Case{0, 600, 5}}) {
        SCOPED_TRACE(std::to_string(c.sync) + " at " + std::to_string(c.tempo));
        Tremolo t(48000);
        set_param_by_name(t, "sync", 4);
        set_param_by_name(t, "sync", c.sync);
        t.set_tempo(c.tempo);
        EXPECT_FLOAT_EQ(t.lfo_rate(), static_cast<float>(c.hz));
        const auto at = falls(t, 3 * 48000);
        ASSERT_GE(at.size(), 2u);
        const double period = static_cast<double>(at.back() - at.front()) / static_cast<double>(at.size() - 1);
        // The phase adds up in single precision: within 0.1 %.
        EXPECT_NEAR(period, 48000.0 / c.hz, 48.0 / c.hz);
    }
}

// At depth 1 and shape 1 the trough nearly mutes; with pan on the right is the left turned
// upside down, so the left's trough is the right's peak.
TEST(Tremolo, DeepChoppyTroughAndPan) {
    for (const bool pan : {false, true}) {
        SCOPED_TRACE(pan);
        Tremolo t(48000);
        set_param_by_name(t, "depth", 1);
        set_param_by_name(t, "shape", 1);
        set_param_by_name(t, "pan", pan ? 1.0f : 0.0f);
        const auto [l, r] = run(t, std::vector<float>(48000, 1.0f), std::vector<float>(48000, 1.0f));
        EXPECT_LT(*std::min_element(l.begin(), l.end()), 1e-4f);
        EXPECT_GT(*std::max_element(l.begin(), l.end()), 0.9999f);
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (pan) {
                ASSERT_NEAR(l[i] + r[i], 1.0f, 1e-6f) << i;
            } else {
                ASSERT_EQ(l[i], r[i]) << i;
            }
        }
        // Choppy: most of the time the gain sits near one end or the other.
        const auto ends = std::count_if(l.begin(), l.end(), [](float g) { return g < 0.05f || g > 0.95f; });
        EXPECT_GT(ends, 40000);
    }
}

TEST(Tremolo, ResetRestartsTheCycle) {
    Tremolo used(48000), fresh(48000);
    run(used, noise(3333, 8), noise(3333, 9));
    used.reset();
    const auto x = noise(4800, 10);
    EXPECT_EQ(run(used, x, x), run(fresh, x, x));
}

// A sync so small that the rate overflows leaves the LFO standing instead of the output NaN.
TEST(Tremolo, OverflowingSyncStaysFinite) {
    Tremolo t(48000);
    set_param_by_name(t, "sync", 1e-40f);
    const auto [l, r] = run(t, noise(480, 11), noise(480, 12));
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
}

// A tremolo that ran for a long while, its depth changed mid-ramp, matches a fresh one with the
// same settings from the block after its reset on.
TEST(Tremolo, LongRunThenResetMatchesFresh) {
    Tremolo used(48000), fresh(48000);
    for (Tremolo* t : {&used, &fresh}) {
        set_param_by_name(*t, "rate", 7.5f);
        set_param_by_name(*t, "shape", 0.4f);
    }
    set_param_by_name(used, "depth", 0.2f);
    for (int i = 0; i < 40; ++i) run(used, noise(4800, 20 + i), noise(4800, 60 + i));
    set_param_by_name(used, "depth", 0.9f);
    run(used, noise(100, 3), noise(100, 4));  // part of the depth ramp
    set_param_by_name(fresh, "depth", 0.9f);
    used.reset();
    const auto x = noise(9600, 13);
    EXPECT_EQ(run(used, x, x), run(fresh, x, x));
}

}  // namespace
}  // namespace ortle::audio
