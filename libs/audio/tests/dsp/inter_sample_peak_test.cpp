#include "ortle/audio/dsp/inter_sample_peak.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "ortle/audio/dsp/loudness.hpp"

namespace ortle::audio::inter_sample_peak_test {
namespace {

double db(double linear) { return 20.0 * std::log10(linear); }

// A sine of amplitude 0.5 on the left (and −0.25 on the right), faded in and out over 2000
// samples so that no edge rings: its crest is 0.5 wherever the samples fall.
std::vector<float> faded_sine(double hz, double rate, double phase_degrees, std::size_t frames = 24000) {
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double fade =
            std::min({1.0, static_cast<double>(i) / 2000.0, static_cast<double>(frames - 1 - i) / 2000.0});
        const double v = fade * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate +
                                         phase_degrees * std::numbers::pi / 180.0);
        samples[2 * i] = static_cast<float>(0.5 * v);
        samples[2 * i + 1] = static_cast<float>(-0.25 * v);
    }
    return samples;
}

// The crest of a sine between its samples, whatever its frequency up to 21 kHz at 48 kHz (and
// 19.5 kHz at 44.1 kHz) and wherever its samples fall: read to within 0.005 dB, where the 4× grid
// misses it by as much as 0.7 dB close to half the rate.
TEST(InterSamplePeak, ReadsTheCrestOfSinesBetweenTheirSamples) {
    const struct {
        double hz, rate, phase_degrees;
    } cases[] = {
        {997, 48000, 0},     {997, 48000, 41},   {6000, 48000, 11.25}, {12000, 48000, 80},
        {12000, 48000, 22.5}, {17000, 48000, 33}, {19000, 48000, 7},   {20000, 48000, 52},
        {21000, 48000, 19},  {18000, 44100, 64}, {19500, 44100, 3},    {23000, 96000, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hz << " Hz at " << c.rate << ", " << c.phase_degrees << "°");
        const std::vector<float> samples = faded_sine(c.hz, c.rate, c.phase_degrees);
        EXPECT_NEAR(db(inter_sample_peak(samples)), db(0.5), 0.005);
    }
}

// Pushed in pieces of any length (shorter and longer than the taps and the scan's blocks), the
// scan reads what it reads in one push.
TEST(InterSamplePeak, PiecesReadAsOnePush) {
    std::mt19937 rng(202);
    std::uniform_real_distribution<float> uniform(-0.8f, 0.8f);
    constexpr std::size_t kFrames = 9000;
    std::vector<float> left(kFrames), right(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        left[i] = uniform(rng);
        right[i] = 0.5f * uniform(rng);
    }
    right[8999] = 0.99f;
    InterSamplePeak whole;
    whole.push(left, right);
    const float want = whole.finish();
    for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u, 1023u, 1024u, 1025u, 4096u}) {
        InterSamplePeak scan;
        for (std::size_t at = 0; at < kFrames; at += piece) {
            const std::size_t n = std::min(piece, kFrames - at);
            scan.push(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
        }
        EXPECT_EQ(scan.finish(), want) << piece;
    }
}

// The interval before the first sample and the one after the last are read: a pair of full-scale
// samples at either end rises between them and the silence around, above the samples.
TEST(InterSamplePeak, ReadsTheEdgesOfTheRender) {
    for (const bool at_end : {false, true}) {
        std::vector<float> samples(2 * 4800, 0.0f);
        const std::size_t first = at_end ? 4800 - 2 : 0;
        for (std::size_t f = first; f < first + 2; ++f) samples[2 * f] = samples[2 * f + 1] = 0.9f;
        EXPECT_GT(db(inter_sample_peak(samples)), db(0.9) + 0.3) << at_end;
    }
    // Silence, nothing, and a lone sample (the sinc's own crest is the sample).
    EXPECT_EQ(inter_sample_peak(std::vector<float>(2000, 0.0f)), 0.0f);
    EXPECT_EQ(inter_sample_peak({}), 0.0f);
    std::vector<float> lone(2 * 1000, 0.0f);
    lone[2 * 500 + 1] = -0.75f;
    EXPECT_NEAR(inter_sample_peak(lone), 0.75f, 1e-6f);
}

// Never below the 4× meter on noise (its grid points are among the interpolant's values, up to
// the difference of the two filters), above it by what lies between its grid points; a NaN
// sample is skipped as the 4× meter skips it.
TEST(InterSamplePeak, NeverReadsBelowTheQuarterGridAndSkipsNaN) {
    std::mt19937 rng(7);
    std::normal_distribution<float> normal(0.0f, 0.2f);
    for (int round = 0; round < 5; ++round) {
        std::vector<float> samples(2 * 20000);
        for (float& x : samples) x = std::clamp(normal(rng), -1.0f, 1.0f);
        LoudnessMeter live = new_loudness_meter(48000);
        std::vector<float> left(20000), right(20000);
        for (std::size_t i = 0; i < 20000; ++i) {
            left[i] = samples[2 * i];
            right[i] = samples[2 * i + 1];
        }
        loudness_meter_push(live, left, right);
        const double grid = loudness_readings(live).true_peak;
        const double fine = db(inter_sample_peak(samples));
        EXPECT_GE(fine, grid - 0.02) << round;
        EXPECT_LE(fine, grid + 0.8) << round;
    }
    std::vector<float> odd = faded_sine(1000, 48000, 0, 4800);
    odd[2 * 2400] = std::numeric_limits<float>::quiet_NaN();
    const float read = inter_sample_peak(odd);
    EXPECT_NEAR(read, 0.5f, 0.01f);
}

// A whole render's true peak is the crest: the readings of measure_loudness take it, where the
// quarter-sample grid alone reads lower.
TEST(InterSamplePeak, MeasureLoudnessTakesTheCrest) {
    const std::vector<float> samples = faded_sine(21000, 48000, 19);
    EXPECT_NEAR(measure_loudness(samples, 48000).true_peak, db(0.5), 0.005);
    LoudnessReadings readings{-20.0, -20.0, -20.0, -3.0};
    EXPECT_EQ(with_inter_sample_peak(readings, 0.5f).true_peak, -3.0);
    EXPECT_NEAR(with_inter_sample_peak(readings, 0.9f).true_peak, db(0.9), 1e-6);
}

}  // namespace
}  // namespace ortle::audio::inter_sample_peak_test
