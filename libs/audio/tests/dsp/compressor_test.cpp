#include "ortle/audio/dsp/compressor.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kNaN;

float db(float gain) { return 20.0f * std::log10(gain); }
using testing::gain_of;

// The gain change at a steady level, once the envelope has settled.
float settled_change(float level_db, std::initializer_list<std::pair<const char*, float>> params) {
    Compressor comp(48000);
    for (const auto& [name, value] : params) set_param_by_name(comp, name, value);
    const float x = gain_of(level_db);
    std::vector<float> l(48000, x), r(48000, x);
    comp.process(l, r);
    EXPECT_EQ(l, r);
    // The reading is the largest reduction of the block, reached by its end.
    EXPECT_NEAR(comp.shared_meter()->load(), -(db(l.back()) - level_db), 1e-3);
    return db(l.back()) - level_db;
}

// The knee: no change below it, the hard-knee line above it, a parabola between that meets
// both at its edges.
TEST(Compressor, StaticCurve) {
    struct Case {
        float level;
        float knee, ratio;
        float change;
    };
    const float s = 1.0f / 4.0f - 1.0f;
    const std::vector<Case> cases = {
        {-30, 6, 4, 0},
        {-21, 6, 4, 0},                 // the lower edge of the knee
        {-18, 6, 4, 9 * s / 12},        // the middle: (0 + 3)² × s / 12
        {-15, 6, 4, 3 * s},             // the upper edge, equal to the hard-knee value
        {-10, 6, 4, 8 * s},
        {-18, 0, 4, 0},                 // a hard knee changes nothing at the threshold
        {-19, 0, 4, 0},
        {-17, 0, 4, s},
        {-3, 6, 1, 0},                  // ratio 1 never changes the level
        {-6, 24, 20, (12 + 12) * (12 + 12) * (1.0f / 20 - 1) / 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " dB, knee " + std::to_string(c.knee) + ", ratio " + std::to_string(c.ratio));
        EXPECT_NEAR(settled_change(c.level, {{"knee", c.knee}, {"ratio", c.ratio}}), c.change, 2e-3);
    }
}

TEST(Compressor, AttackAndRelease) {
    Compressor comp(48000);
    set_param_by_name(comp, "knee", 0);
    set_param_by_name(comp, "attack", 1);
    set_param_by_name(comp, "release", 100);
    // A step 12 dB over the threshold: after one attack time the envelope has gone 63 % of the way.
    std::vector<float> l(48, gain_of(-6)), r(48, gain_of(-6));
    comp.process(l, r);
    const float target = 12.0f * (1.0f / 4.0f - 1.0f);
    EXPECT_NEAR(db(l.back()) + 6.0f, target * (1.0f - std::exp(-1.0f)), 0.05f);
    std::vector<float> more(48000, gain_of(-6)), more_r = more;
    comp.process(more, more_r);
    // Silence: the envelope returns with the release time (100 ms).
    std::vector<float> quiet(4800, 1e-3f), quiet_r = quiet;
    comp.process(quiet, quiet_r);
    EXPECT_NEAR(db(quiet.back() / 1e-3f), target * std::exp(-1.0f), 0.05f);
}

TEST(Compressor, MakeupRampsOverTenMilliseconds) {
    Compressor comp(48000);
    set_param_by_name(comp, "ratio", 1);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    comp.process(l, r);
    EXPECT_FLOAT_EQ(l.back(), 0.1f);
    set_param_by_name(comp, "makeup", 6);
    std::vector<float> gains;
    for (int block = 0; block < 9; ++block) {
        std::vector<float> bl(64, 0.1f), br(64, 0.1f);
        comp.process(bl, br);
        for (const float y : bl) gains.push_back(db(y / 0.1f));
    }
    for (std::size_t i = 0; i < 480; ++i) EXPECT_NEAR(gains[i], 6.0f * static_cast<float>(i + 1) / 480.0f, 1e-3f) << i;
    EXPECT_NEAR(gains.back(), 6.0f, 1e-4f);
}

// The detector listens to the key: samples past the end of a key slice count as silence.
TEST(Compressor, KeyedDetector) {
    const auto run = [](std::span<const float> key_left, std::span<const float> key_right) {
        Compressor comp(48000);
        set_param_by_name(comp, "makeup", 3);
        set_param_by_name(comp, "attack", 0.1f);
        std::vector<float> l(64, 0.01f), r(64, 0.01f);
        comp.process_sidechain(l, r, key_left, key_right);
        return l;
    };
    const std::vector<float> loud(64, 1.0f), half(32, 1.0f);
    std::vector<float> half_then_silence(64, 0.0f);
    std::fill(half_then_silence.begin(), half_then_silence.begin() + 32, 1.0f);
    EXPECT_EQ(run(half, half), run(half_then_silence, half_then_silence));
    EXPECT_NE(run(loud, loud), run(half_then_silence, half_then_silence));
    // One loud key channel is enough.
    EXPECT_EQ(run(loud, {}), run(loud, loud));
    // An empty key: the signal (at −40 dB, under the threshold anyway) gets only the makeup.
    const std::vector<float> none = run({}, {});
    for (const float y : none) EXPECT_FLOAT_EQ(y, 0.01f * gain_of(3));
    // The plain call hears the quiet signal itself.
    EXPECT_EQ(run({}, {}), run(std::vector<float>(64, 0.01f), std::vector<float>(64, 0.01f)));
}

TEST(Compressor, DetectorSkipsANanChannel) {
    Compressor a(48000), b(48000);
    std::vector<float> l(256, 0.5f), r(256, kNaN), l2(256, 0.5f), r2(256, 0.5f);
    a.process(l, r);
    b.process(l2, r2);
    EXPECT_EQ(l, l2);
}

TEST(Compressor, ReadingsAndReset) {
    Compressor comp(48000);
    std::vector<float> l(4800, 0.9f), r(4800, 0.9f);
    comp.process(l, r);
    EXPECT_GT(comp.shared_meter()->load(), 5.0f);
    comp.process({}, {});
    EXPECT_EQ(comp.shared_meter()->load(), 0.0f);
    EXPECT_FALSE(std::signbit(comp.shared_meter()->load()));
    // After a reset the envelope starts from no reduction again.
    comp.reset();
    Compressor fresh(48000);
    std::vector<float> a(512, 0.9f), b(512, 0.9f), c(512, 0.9f), d(512, 0.9f);
    comp.process(a, b);
    fresh.process(c, d);
    EXPECT_EQ(a, c);
}

}  // namespace
}  // namespace ortle::audio
