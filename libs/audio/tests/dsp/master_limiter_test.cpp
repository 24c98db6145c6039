#include "ebur128_reference.hpp"
#include "ortle/audio/dsp/master_limiter.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::Stereo;

constexpr float kMinusOneDb = 0.8912509f;

// Runs the signal through the limiter in blocks of `block` frames.
Stereo run(MasterLimiter& limiter, Stereo signal, std::size_t block = 64) {
    const std::size_t frames = signal.left.size();
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        limiter.process(std::span(signal.left).subspan(at, n), std::span(signal.right).subspan(at, n));
    }
    return signal;
}

Stereo make(std::size_t frames, const std::function<float(std::size_t)>& left,
            const std::function<float(std::size_t)>& right) {
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = left(i);
        s.right[i] = right(i);
    }
    return s;
}

float sine_sample(double hz, double rate, double amplitude, std::size_t i, double phase = 0.0) {
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase));
}

TEST(MasterLimiter, LookAheadIsOneAndAHalfMillisecondsAndAtLeastFour) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {48000, 72}, {44100, 66}, {96000, 144}, {192000, 288}, {3334, 5}, {3333, 4}, {1000, 4}, {1, 4},
    };
    for (const auto& [rate, length] : cases) {
        EXPECT_EQ(MasterLimiter(rate).latency(), length) << rate;
    }
}

TEST(MasterLimiter, ParametersAreClampedAndStoredAsGains) {
    const auto release_of = [](double ms, double rate) { return static_cast<float>(1.0 - std::exp(-1.0 / (ms * 0.001 * rate))); };
    MasterLimiter limiter(48000);
    EXPECT_EQ(limiter.input_gain(), 1.0f);
    EXPECT_NEAR(limiter.ceiling(), kMinusOneDb, 1e-7);
    EXPECT_NEAR(limiter.release_coefficient(), release_of(100, 48000), 1e-7);

    struct Case {
        std::string name;
        float value;
        float input, ceiling, release;  // expected, after the change
    };
    const float top_input = std::pow(10.0f, 24.0f / 20.0f);
    const std::vector<Case> cases = {
        {"ceiling", 3, 1, 1, release_of(100, 48000)},
        {"ceiling", -20, 1, std::pow(10.0f, -12.0f / 20.0f), release_of(100, 48000)},
        {"release", 5, 1, kMinusOneDb, release_of(10, 48000)},
        {"release", 5000, 1, kMinusOneDb, release_of(1000, 48000)},
        {"release", 250, 1, kMinusOneDb, release_of(250, 48000)},
        {"input", -6, 1, kMinusOneDb, release_of(100, 48000)},
        {"input", 30, top_input, kMinusOneDb, release_of(100, 48000)},
        {"input", 6, std::pow(10.0f, 6.0f / 20.0f), kMinusOneDb, release_of(100, 48000)},
        {"input", std::nanf(""), 1, kMinusOneDb, release_of(100, 48000)},
        {"Input", 6, 1, kMinusOneDb, release_of(100, 48000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.value));
        MasterLimiter fresh(48000);
        set_param_by_name(fresh, c.name, c.value);
        EXPECT_NEAR(fresh.input_gain(), c.input, 1e-5);
        EXPECT_NEAR(fresh.ceiling(), c.ceiling, 1e-6);
        EXPECT_NEAR(fresh.release_coefficient(), c.release, 1e-7);
    }
}

// Under the ceiling nothing changes but the delay of exactly the look-ahead, at any block size.
TEST(MasterLimiter, SignalUnderTheCeilingIsOnlyDelayed) {
    for (const std::uint32_t rate : {44100u, 48000u}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{64}, std::size_t{1000}}) {
            SCOPED_TRACE(std::to_string(rate) + " in blocks of " + std::to_string(block));
            MasterLimiter limiter(rate);
            const std::size_t c = limiter.latency();
            const Stereo in = make(
                20000, [&](std::size_t i) { return sine_sample(440, rate, 0.5, i); },
                [&](std::size_t i) { return sine_sample(1234, rate, 0.7, i); });
            const Stereo out = run(limiter, in, block);
            for (std::size_t i = 0; i < in.left.size(); ++i) {
                ASSERT_EQ(out.left[i], i < c ? 0.0f : in.left[i - c]) << i;
                ASSERT_EQ(out.right[i], i < c ? 0.0f : in.right[i - c]) << i;
            }
            EXPECT_EQ(limiter.shared_meter()->load(), 0.0f);
            EXPECT_EQ(limiter.current_gain(), 1.0f);
        }
    }
}

// A full-scale click under half-scale DC: the gain falls in a straight line over the
// c − kTruePeakDelay samples after the click comes in (the detector sees a peak between samples
// that much later) and holds until the click has left the delay line, the click comes out at the
// ceiling, and the gain recovers with the release time.
TEST(MasterLimiter, ClickIsHeldAtTheCeilingWithGainFallingAheadOfIt) {
    constexpr std::uint32_t rate = 48000;
    MasterLimiter limiter(rate);
    const std::size_t c = limiter.latency();
    const std::size_t click = 1000;
    const std::size_t frames = click + 20000;
    const Stereo in = make(
        frames, [&](std::size_t i) { return i == click ? 1.0f : 0.25f; },
        [&](std::size_t i) { return i == click ? -1.0f : 0.25f; });
    const Stereo out = run(limiter, in);

    // The output gain at frame i is out / in(i − c) away from the click.
    const auto gain_at = [&](std::size_t i) { return out.left[i] / 0.25f; };
    EXPECT_EQ(gain_at(click - 1), 1.0f);
    EXPECT_LT(gain_at(click), 1.0f);
    const std::size_t ramp = c - kTruePeakDelay;
    for (std::size_t i = click + 1; i < click + ramp; ++i) {
        // The same step down every sample.
        EXPECT_NEAR(gain_at(i - 1) - gain_at(i), gain_at(click - 1) - gain_at(click), 2e-5) << i;
    }
    const float floor_gain = gain_at(click + c - 1);
    for (std::size_t i = click + ramp; i < click + c; ++i) EXPECT_NEAR(gain_at(i), floor_gain, 1e-6) << i;
    EXPECT_LE(floor_gain, kMinusOneDb);
    EXPECT_GT(floor_gain, 0.8f);
    EXPECT_LE(std::abs(out.left[click + c]), kMinusOneDb);
    EXPECT_LE(std::abs(out.right[click + c]), kMinusOneDb);
    EXPECT_GE(std::abs(out.left[click + c]), 0.85f);

    // 100 ms later about e^−1 of the reduction is left, 400 ms later about e^−4.
    const float reduction = 1.0f - floor_gain;
    const float later = 1.0f - gain_at(click + c + 4800);
    EXPECT_GT(later, 0.3f * reduction);
    EXPECT_LT(later, 0.45f * reduction);
    EXPECT_LT(1.0f - gain_at(frames - 1), 0.025f * reduction);
    EXPECT_GT(1.0f - gain_at(frames - 1), 0.01f * reduction);
}

// The reading is the block's largest gain reduction in dB.
TEST(MasterLimiter, ReadingIsTheBlocksDeepestReduction) {
    MasterLimiter limiter(48000);
    set_param_by_name(limiter, "ceiling", -6);
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    left[10] = 1.0f;
    limiter.process(left, right);
    // The gain has only begun to fall; its deepest point comes in the next block.
    const float first = limiter.shared_meter()->load();
    EXPECT_GT(first, 0.0f);
    std::fill(left.begin(), left.end(), 0.0f);
    limiter.process(left, right);
    const float second = limiter.shared_meter()->load();
    EXPECT_GT(second, first);
    EXPECT_NEAR(second, -20.0f * std::log10(limiter.ceiling() / 1.0f), 0.5f);
    limiter.process({}, {});
    EXPECT_EQ(limiter.shared_meter()->load(), 0.0f);
}

TEST(MasterLimiter, InputGainRaisesTheSignalBeforeTheDelay) {
    MasterLimiter limiter(48000);
    set_param_by_name(limiter, "input", 6);
    const std::size_t c = limiter.latency();
    const Stereo in = make(
        4000, [](std::size_t i) { return sine_sample(100, 48000, 0.25, i); },
        [](std::size_t i) { return sine_sample(300, 48000, 0.1, i); });
    const Stereo out = run(limiter, in);
    const float gain = std::pow(10.0f, 6.0f / 20.0f);
    for (std::size_t i = c; i < in.left.size(); ++i) {
        ASSERT_FLOAT_EQ(out.left[i], in.left[i - c] * gain) << i;
        ASSERT_FLOAT_EQ(out.right[i], in.right[i - c] * gain) << i;
    }
}

TEST(MasterLimiter, AfterResetTheFirstBlockPassesTheDelaysZeros) {
    MasterLimiter limiter(48000);
    const std::size_t c = limiter.latency();
    const Stereo loud = make(
        5000, [](std::size_t i) { return sine_sample(50, 48000, 3.0, i); },
        [](std::size_t i) { return sine_sample(70, 48000, 3.0, i); });
    run(limiter, loud);
    EXPECT_LT(limiter.current_gain(), 0.5f);
    limiter.reset();
    EXPECT_EQ(limiter.current_gain(), 1.0f);
    std::vector<float> left(200, 0.5f), right(200, -0.5f);
    limiter.process(left, right);
    for (std::size_t i = 0; i < c; ++i) {
        ASSERT_EQ(left[i], 0.0f) << i;
        ASSERT_EQ(right[i], 0.0f) << i;
    }
    for (std::size_t i = c; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.5f) << i;
        ASSERT_EQ(right[i], -0.5f) << i;
    }
    EXPECT_EQ(limiter.shared_meter()->load(), 0.0f);
}

// The limiter's window minimum against a plain scan of the last c needed gains, the smoothing
// against a plain average of the last c − kTruePeakDelay minima, on noise with bursts well over the ceiling.
TEST(MasterLimiter, AgreesWithAPlainWindowScan) {
    constexpr std::uint32_t rate = 16000;  // c = 24, a ramp of 12
    MasterLimiter limiter(rate);
    set_param_by_name(limiter, "release", 10);
    const std::size_t c = limiter.latency();
    const std::size_t ramp = c - kTruePeakDelay;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const Stereo in = make(
        8000, [&](std::size_t i) { return noise(rng) * ((i / 300) % 3 == 0 ? 2.5f : 0.3f); },
        [&](std::size_t i) { return noise(rng) * ((i / 170) % 4 == 0 ? 1.5f : 0.2f); });
    const Stereo out = run(limiter, in, 37);

    TruePeakDetector detector = new_true_peak_meter();
    std::deque<float> needed, smoothed;
    double gain = 1.0;
    const double release = limiter.release_coefficient();
    const double ceiling = limiter.ceiling();
    double largest_error = 0;
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        const float peak = true_peak_step(detector, in.left[i], in.right[i]);
        needed.push_back(peak > ceiling ? static_cast<float>(ceiling / peak) : 1.0f);
        if (needed.size() > c) needed.pop_front();
        smoothed.push_back(*std::min_element(needed.begin(), needed.end()));
        if (smoothed.size() > ramp) smoothed.pop_front();
        double sum = static_cast<double>(ramp - smoothed.size());  // the history starts at 1
        for (const float u : smoothed) sum += u;
        const double v = std::min(sum / static_cast<double>(ramp), 1.0);
        gain = v < gain ? v : gain + (v - gain) * release;
        const double delayed = i < c ? 0.0 : in.left[i - c];
        const double want = std::clamp(delayed * gain, -ceiling, ceiling);
        largest_error = std::max(largest_error, std::abs(want - out.left[i]));
    }
    EXPECT_LT(largest_error, 1e-4);
}

// A 50 ms rise to 0.999. The detector's interpolator reports a peak between samples a few samples
// after the sample that made it, so a signal that starts at once with intersample peaks overshoots
// for those few samples; a rise keeps the test on the steady state.
float fade_in(std::size_t i) { return 0.999f * std::min(1.0f, static_cast<float>(i) / 2400.0f); }

// True peaks of the output measured by libebur128 stay at the ceiling, within the meter's own
// spread, for the classic hard cases.
TEST(MasterLimiter, TruePeaksStayUnderTheCeilingByAnOutsideMeter) {
    constexpr std::uint32_t rate = 48000;
    constexpr std::size_t frames = 3 * rate;
    struct Case {
        std::string name;
        std::function<float(std::size_t)> left, right;
        float input_db;
        double over;  // how far over the ceiling the outside meter may read, dB
    };
    const std::vector<Case> cases = {
        {"full-scale clicks", [](std::size_t i) { return i % 4801 == 0 ? 1.0f : 0.0f; },
         [](std::size_t i) { return i % 3001 == 7 ? -1.0f : 0.0f; }, 0, 0.05},
        {"full-scale square waves", [](std::size_t i) { return (i / 24) % 2 ? 1.0f : -1.0f; },
         [](std::size_t i) { return (i / 55) % 2 ? -1.0f : 1.0f; }, 0, 0.05},
        {"a quarter-rate sine at 45 degrees",
         [](std::size_t i) {
             return sine_sample(rate / 4.0, rate, std::numbers::sqrt2, i, std::numbers::pi / 4) * fade_in(i);
         },
         [](std::size_t i) {
             return sine_sample(rate / 4.0, rate, std::numbers::sqrt2, i, std::numbers::pi / 4) * fade_in(i);
         },
         0, 0.25},
        {"a loud mix pushed by the input gain",
         [](std::size_t i) {
             return sine_sample(220, rate, 0.4, i) + sine_sample(3100, rate, 0.3, i) +
                    sine_sample(11000, rate, 0.2, i);
         },
         [](std::size_t i) {
             return sine_sample(330, rate, 0.4, i) + sine_sample(5000, rate, 0.3, i) +
                    sine_sample(15000, rate, 0.2, i);
         },
         12, 0.05},
    };
    for (const float ceiling_db : {-1.0f, -3.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at " + std::to_string(ceiling_db) + " dBTP");
            MasterLimiter limiter(rate);
            set_param_by_name(limiter, "ceiling", ceiling_db);
            set_param_by_name(limiter, "input", c.input_db);
            const Stereo in = make(frames, c.left, c.right);
            // The input's own true peak, to show that each case goes over the ceiling.
            std::vector<float> interleaved(2 * frames);
            for (std::size_t i = 0; i < frames; ++i) {
                interleaved[2 * i] = in.left[i];
                interleaved[2 * i + 1] = in.right[i];
            }
            testing::Ebur128Meter before = testing::ebur128_stereo_meter(rate);
            ebur128_add_frames_float(before.get(), interleaved.data(), frames);
            const double peak_in = testing::ebur128_true_peak_db(before.get()) + c.input_db;

            const Stereo out = run(limiter, in);
            for (std::size_t i = 0; i < frames; ++i) {
                interleaved[2 * i] = out.left[i];
                interleaved[2 * i + 1] = out.right[i];
            }
            testing::Ebur128Meter after = testing::ebur128_stereo_meter(rate);
            ebur128_add_frames_float(after.get(), interleaved.data(), frames);
            const double peak_out = testing::ebur128_true_peak_db(after.get());
            std::printf("[ limiter ] %s, ceiling %.0f dBTP: true peak in %.2f dBTP, out %.3f dBTP\n", c.name.c_str(),
                        ceiling_db, peak_in, peak_out);
            EXPECT_GT(peak_in, ceiling_db + 0.5);
            // The detector's 48-tap interpolator reads a steady quarter-rate tone about 0.2 dB low
            // (its response falls towards the top of the band; libebur128's reads it within a few
            // hundredths), so there the limiter lets that much more through. A 4× true-peak meter
            // may under-read by up to 0.69 dB near half the rate.
            EXPECT_LE(peak_out, ceiling_db + c.over);
            EXPECT_GT(peak_out, ceiling_db - 1.0);
        }
    }
}

}  // namespace
}  // namespace ortle::audio
