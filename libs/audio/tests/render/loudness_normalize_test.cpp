#include "ebur128_reference.hpp"
#include "ortle/audio/dsp/inter_sample_peak.hpp"
#include "ortle/audio/render/loudness_normalize.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kRate;

// Ten seconds of a steady 440 Hz tone with, every second, 20 ms of a louder 3 kHz burst in its
// place: about −18.6 LUFS with its true peak near −10 dBTP, so a few dB more gain needs the limiter.
std::vector<float> tone_with_bursts() {
    std::vector<float> out(2 * kRate * 10);
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const bool burst = std::fmod(t, 1.0) < 0.02;
        const double v = burst ? 0.316 * std::sin(2.0 * std::numbers::pi * 3000.0 * t)
                               : 0.1083 * std::sin(2.0 * std::numbers::pi * 440.0 * t);
        out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
    return out;
}

struct Reference {
    double integrated;
    double true_peak;
};

Reference ebur128_of(const std::vector<float>& render) {
    testing::Ebur128Meter meter = testing::ebur128_stereo_meter(kRate);
    ebur128_add_frames_float(meter.get(), render.data(), render.size() / 2);
    double integrated = 0.0;
    ebur128_loudness_global(meter.get(), &integrated);
    return {integrated, testing::ebur128_true_peak_db(meter.get())};
}

TEST(NormalizeLoudness, ReachesATargetBelowTheCeilingByGainAlone) {
    const std::vector<float> input = tone_with_bursts();
    std::vector<float> render = input;
    const NormalizeResult r = normalize_loudness(render, kRate, -14.0, -1.0);
    const Reference in = ebur128_of(input);
    const Reference out = ebur128_of(render);
    ASSERT_NEAR(in.integrated, -18.6, 0.3);
    ASSERT_NEAR(in.true_peak, -10.0, 0.3);
    EXPECT_NEAR(r.before.integrated, in.integrated, 0.05);
    EXPECT_FALSE(r.limited);
    EXPECT_NEAR(r.gain_db, -14.0 - r.before.integrated, 1e-12);
    EXPECT_NEAR(out.integrated, -14.0, 0.1);
    EXPECT_LE(out.true_peak, -1.0 + 0.2);
    EXPECT_NEAR(r.after.integrated, -14.0, 0.05);
    // One pass of plain scaling, by a factor worked out in single precision.
    const auto factor = static_cast<float>(std::pow(10.0, r.gain_db / 20.0));
    ASSERT_EQ(render.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_EQ(render[i], input[i] * factor) << i;
}

TEST(NormalizeLoudness, ALouderTargetRunsTheLimiterAndCorrectsTheShortfall) {
    const std::vector<float> input = tone_with_bursts();
    std::vector<float> render = input;
    const NormalizeResult r = normalize_loudness(render, kRate, -8.0, -1.0);
    const Reference out = ebur128_of(render);
    EXPECT_TRUE(r.limited);
    EXPECT_NEAR(r.after.integrated, -8.0, 0.2);
    EXPECT_NEAR(out.integrated, -8.0, 0.25);
    EXPECT_LE(out.true_peak, -1.0 + 0.2);
    // Limiting the bursts cost loudness, so a later pass added the shortfall to the first
    // pass's gain.
    EXPECT_GT(r.gain_db, -8.0 - r.before.integrated + 0.2);
    // Long after each burst the limiter gives the tone back at (nearly) full gain and in line with
    // the input: its look-ahead was taken off (72 samples late, the tone would be off by its
    // whole amplitude of about 0.4).
    const auto factor = static_cast<float>(std::pow(10.0, r.gain_db / 20.0));
    for (std::size_t second = 1; second < 10; ++second) {
        for (std::size_t i = kRate * second + kRate * 9 / 10; i < kRate * second + kRate * 9 / 10 + 200; ++i) {
            ASSERT_NEAR(render[2 * i], input[2 * i] * factor, 2e-3) << i;
        }
    }
}

TEST(NormalizeLoudness, TheCeilingIsClampedToTheLimitersRange) {
    struct Case {
        double target, ceiling;
        double lowest_peak, highest_peak;  // dBTP the output's true peak lands between
    };
    const Case cases[] = {
        {-2.0, 3.0, -0.6, 0.2},      // +3 dBTP limits at 0 dBFS
        // −20 dBTP limits at −12 dBFS, and then the whole output comes down to the ceiling.
        {-14.0, -20.0, -20.6, -20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ceiling);
        std::vector<float> render = tone_with_bursts();
        const NormalizeResult r = normalize_loudness(render, kRate, c.target, c.ceiling);
        EXPECT_TRUE(r.limited);
        const Reference out = ebur128_of(render);
        EXPECT_GT(out.true_peak, c.lowest_peak);
        EXPECT_LE(out.true_peak, c.highest_peak);
    }
}

// A dense mix: a bass line, chords of saw-like partials with sharp attacks, noise hits and
// 12 kHz shimmer, so that true peaks fall between samples all the time.
std::vector<float> dense_mix() {
    std::vector<float> out(2 * kRate * 12);
    std::uint32_t noise = 0x1234567u;
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double beat = std::fmod(t, 0.25);
        const double attack = std::exp(-beat * 30.0);
        double v = 0.2 * std::sin(2.0 * std::numbers::pi * 55.0 * t);
        for (int k = 1; k <= 12; ++k)
            v += attack * 0.06 / k * std::sin(2.0 * std::numbers::pi * 220.0 * 1.5 * k * t + k);
        noise = noise * 1664525u + 1013904223u;
        v += attack * attack * 0.25 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
        const double shimmer = 0.05 * std::sin(2.0 * std::numbers::pi * 12000.0 * t + 0.8);
        out[2 * i] = static_cast<float>(v + shimmer);
        out[2 * i + 1] = static_cast<float>(0.9 * v - shimmer);
    }
    return out;
}

// A target far louder than a ceiling allows: the output stays under the ceiling as the export's
// own meter reads it (and under it by the outside meter too), and the result says the target was
// missed when it was.
TEST(NormalizeLoudness, ALoudTargetKeepsTheCeilingAndSaysWhetherItWasReached) {
    struct Case {
        double target, ceiling;
    };
    for (const Case c : {Case{-5.0, 0.0}, Case{-5.0, -1.0}, Case{-9.0, -1.0}}) {
        SCOPED_TRACE(::testing::Message() << c.target << " LUFS under " << c.ceiling << " dBTP");
        std::vector<float> render = dense_mix();
        const NormalizeResult r = normalize_loudness(render, kRate, c.target, c.ceiling);
        EXPECT_TRUE(r.limited);
        const LoudnessReadings written = measure_loudness(render, kRate);
        EXPECT_LE(written.true_peak, c.ceiling);
        EXPECT_EQ(written.true_peak, r.after.true_peak);
        EXPECT_EQ(written.integrated, r.after.integrated);
        // libebur128 interpolates with a shorter filter whose ripple reads these mixes up to
        // about 0.15 dB higher (ffmpeg's ebur128 filter agrees with ours to 0.1 dB).
        EXPECT_LE(ebur128_of(render).true_peak, c.ceiling + 0.2);
        EXPECT_EQ(r.reached, std::fabs(r.after.integrated - c.target) <= 0.2);
    }
}

// A 12 kHz sine whose samples fall so that the quarter-sample grid reads its crest 0.13 dB low,
// brought to a loudness that puts that grid reading 0.03 dB under the ceiling: its crest would
// pass the ceiling by 0.1 dB, so the normalised output is kept at least the room under it as read
// between the samples, whether the limiter or the final lowering does it.
TEST(NormalizeLoudness, ThePeakBetweenTheSamplesKeepsTheCeiling) {
    constexpr std::size_t frames = 4 * kRate;
    std::vector<float> render(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double fade = std::min({1.0, static_cast<double>(i) / 1000.0, static_cast<double>(frames - 1 - i) / 1000.0});
        const double v = 0.5 * fade * std::sin(2.0 * std::numbers::pi * 12000.0 * static_cast<double>(i) / kRate +
                                              80.0 * std::numbers::pi / 180.0);
        render[2 * i] = render[2 * i + 1] = static_cast<float>(v);
    }
    LoudnessMeter grid = new_loudness_meter(kRate);
    std::vector<float> left(frames);
    for (std::size_t i = 0; i < frames; ++i) left[i] = render[2 * i];
    loudness_meter_push(grid, left, left);
    const double grid_db = loudness_readings(grid).true_peak;
    const double crest_db = 20.0 * std::log10(inter_sample_peak(render));
    ASSERT_GT(crest_db - grid_db, 0.1);
    for (const double ceiling : {-1.0, 0.0}) {
        std::vector<float> out = render;
        const double lufs = measure_loudness(render, kRate).integrated;
        const double target = lufs + (ceiling - 0.03 - grid_db);
        const NormalizeResult r = normalize_loudness(out, kRate, target, ceiling);
        EXPECT_LE(20.0 * std::log10(inter_sample_peak(out)), ceiling - kCeilingRoom + 1e-6) << ceiling;
        EXPECT_LE(r.after.true_peak, ceiling - kCeilingRoom + 1e-6) << ceiling;
    }
}

TEST(NormalizeLoudness, SilenceIsLeftAsItIs) {
    for (const std::size_t frames : {std::size_t{0}, std::size_t{kRate * 3}}) {
        std::vector<float> render(2 * frames, 0.0f);
        const NormalizeResult r = normalize_loudness(render, kRate, -14.0, -1.0);
        EXPECT_EQ(r.gain_db, 0.0);
        EXPECT_FALSE(r.limited);
        EXPECT_TRUE(std::isinf(r.before.integrated) && r.before.integrated < 0);
        EXPECT_EQ(r.after.integrated, r.before.integrated);
        EXPECT_EQ(render, std::vector<float>(2 * frames, 0.0f));
    }
}

}  // namespace
}  // namespace ortle::audio
