/*
 * Runs the drive and boost effects over synthetic sines, impulses and constants, and compares the
 * output with closed-form curves, with a freshly built effect or with an external Python check.
 * The helper `run` feeds one signal to both channels in place, so most tests also confirm that
 * left and right stay identical. Settings go in by name before the first block, because a gain
 * change made once audio is flowing is ramped. Exact comparisons are used where state must match
 * bit for bit, and tolerances where filters or ramps are measured.
 */
#include "dsp_oracles.hpp"
#include "ortle/audio/dsp/boost.hpp"
#include "ortle/audio/dsp/drive.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kNaN;

// Processes a mono signal on both channels in 64-frame blocks and returns the left output.
template <class Fx>
std::vector<float> run(Fx& fx, std::vector<float> left, std::size_t block = 64) {
    // Both channels start from the same samples, so the equality check at the end fails if one
    // channel's state leaks into the other.
    std::vector<float> right = left;
    for (std::size_t at = 0; at < left.size(); at += block) {
        // The last block may be short: 3000 frames in blocks of 64 give 46 whole blocks and one of
        // 56.
        const std::size_t n = std::min(block, left.size() - at);
        fx.process(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    EXPECT_EQ(left, right);
    return left;
}

std::vector<float> sine_at(float freq, float rate, std::size_t frames, float amplitude) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
    }
    return x;
}

// The fuzz's output lags its input by 15 samples, as its latency says: an impulse comes out
// largest 15 samples later. The others answer on the impulse's own sample (their filters and
// shapers smear it over the next two at most).
TEST(Drive, LagOfAnImpulse) {
    struct Case {
        DriveVariant variant;
        int mode;
        std::uint32_t latency;
    };
    for (const Case c : {Case{DriveVariant::fuzz, 0, 15}, Case{DriveVariant::overdrive, 0, 0},
                         Case{DriveVariant::overdrive, 1, 0}, Case{DriveVariant::distortion, 1, 0},
                         Case{DriveVariant::distortion, 3, 0}}) {
        for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.variant)) + " mode " + std::to_string(c.mode) + " at " +
                         std::to_string(rate));
            Drive d(c.variant, rate);
            set_param_by_name(d, "mode", static_cast<float>(c.mode));
            set_param_by_name(d, "gain", 0);
            set_param_by_name(d, "tone", 12000);
            EXPECT_EQ(d.latency(), c.latency);
            // Let the start-up settle, then send a small impulse.
            std::vector<float> x(rate + 256, 0.0f);
            // One second of silence comes first, at any rate, and 255 frames follow the impulse,
            // far more than the 15 of the largest lag.
            x[rate] = 0.01f;
            const std::vector<float> y = run(d, x);
            EXPECT_LT(std::fabs(y[rate - 1]), 1e-7f) << "the output before the impulse has settled";
            std::size_t peak = rate;
            for (std::size_t i = rate; i < y.size(); ++i) {
                // The strict comparison keeps the earliest of equal peaks, so a tie cannot make
                // the lag look longer.
                if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
            }
            if (c.latency > 0) {
                EXPECT_EQ(peak - rate, c.latency);
            } else {
                EXPECT_LE(peak - rate, 2u);
                // A late peak alone would also fit a delayed output, so the impulse's own frame
                // must already carry over a tenth of the peak.
                EXPECT_GT(std::fabs(y[rate]), 0.1f * std::fabs(y[peak]));
            }
        }
    }
}

// The crush mode holds a multiple of 1/6 for round(rate / 6000) samples at a time.
TEST(Drive, CrushSteps) {
    struct Case {
        std::uint32_t rate;
        std::size_t hold;
    };
    // 44100 / 6000 is 7.35 and gives 7; 8000 gives 1.33 and so 1; 3000 gives 0.5, where the hold
    // must still be one sample and not zero.
    for (const Case c : {Case{48000, 8}, Case{44100, 7}, Case{96000, 16}, Case{8000, 1}, Case{3000, 1}}) {
        SCOPED_TRACE(c.rate);
        Drive d(DriveVariant::distortion, c.rate);
        set_param_by_name(d, "mode", 4);
        std::vector<float> x = sine_at(110.0f, static_cast<float>(c.rate), 4000, 0.5f);
        std::vector<float> right = x;
        std::vector<float> held;
        for (std::size_t i = 0; i < x.size(); ++i) {
            // One frame per call lets the held value be read after each sample, and makes the hold
            // counter carry over from call to call.
            d.process(std::span(x).subspan(i, 1), std::span(right).subspan(i, 1));
            held.push_back(d.crush_hold(0));
            EXPECT_EQ(d.crush_hold(1), held.back());
        }
        std::size_t changes = 0;
        for (std::size_t i = 0; i < held.size(); ++i) {
            const float sixths = held[i] * 6.0f;
            EXPECT_NEAR(sixths, std::round(sixths), 1e-5f) << i;
            // Neighbouring holds may round to the same sixth, so a change is not required at each
            // boundary, only forbidden elsewhere: at 44100 Hz it may fall on frames 7, 14, 21 and
            // so on.
            if (i > 0 && held[i] != held[i - 1]) {
                ++changes;
                EXPECT_EQ(i % c.hold, 0u) << "changed at " << i;
            }
        }
        // Without this a held value that stays constant would pass every check above.
        EXPECT_GT(changes, 10u);
    }
}

// A 5 kHz sine through the fuzz at 48 kHz aliases at least 6 dB less than a plain tanh.
TEST(Drive, FuzzAliasesLessThanPlainTanh) {
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    base::testing::TempFolder dir("alias");
    constexpr std::size_t kFrames = 48000;
    Drive fuzz(DriveVariant::fuzz, 48000);
    set_param_by_name(fuzz, "tone", 12000);
    set_param_by_name(fuzz, "level", 0);
    const std::vector<float> x = sine_at(5000.0f, 48000.0f, 2 * kFrames, 0.5f);
    std::vector<float> y = run(fuzz, x);
    y.erase(y.begin(), y.begin() + kFrames);  // whole periods once the filters have settled

    // The reference takes the fuzz's own gain, converted from decibels to a factor, so both curves
    // are driven equally hard. Subtracting tanh(0.35) brings silence back to zero despite the
    // offset inside the curve.
    const float g = std::pow(10.0f, fuzz.gain() / 20.0f);
    std::vector<float> plain(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) plain[i] = std::tanh(g * x[kFrames + i] + 0.35f) - std::tanh(0.35f);
    ASSERT_TRUE(testing::write_floats(dir.path / "fuzz.f32", y));
    ASSERT_TRUE(testing::write_floats(dir.path / "tanh.f32", plain));
    // The script receives just the folder, so the two file names must match what it reads; its
    // exit code of 0 is the verdict.
    EXPECT_EQ(testing::run_dsp_check("alias_check.py", {dir.path}), 0);
}

TEST(Drive, ResetReturnsToAFreshState) {
    for (const DriveVariant v : {DriveVariant::overdrive, DriveVariant::distortion, DriveVariant::fuzz}) {
        for (int mode = 0; mode <= 4; ++mode) {
            SCOPED_TRACE(std::to_string(static_cast<int>(v)) + " mode " + std::to_string(mode));
            Drive fresh(v, 48000), used(v, 48000);
            set_param_by_name(fresh, "mode", static_cast<float>(mode));
            set_param_by_name(used, "mode", static_cast<float>(mode));
            const std::vector<float> x = sine_at(220.0f, 48000.0f, 3000, 0.7f);
            run(used, x);
            // This leaves the used drive with a different level and with filters and shapers full
            // of signal, which the reset must clear.
            set_param_by_name(used, "level", -20);
            run(used, x);
            // The level is restored before the reset, so only leftover state could tell the two
            // apart; a level still gliding up from -20 would show in the first samples.
            set_param_by_name(used, "level", fresh.level());
            used.reset();
            EXPECT_EQ(run(used, x), run(fresh, x));
        }
    }
}

TEST(Boost, Parameters) {
    Boost b(48000);
    EXPECT_EQ(b.gain(), 12.0f);
    EXPECT_EQ(b.push(), 0.5f);
    EXPECT_FALSE(b.bright());
    const Biquad half = b.push_coefficients();
    set_param_by_name(b, "push", 3);
    EXPECT_EQ(b.push(), 1.0f);
    // The filter is recomputed when push changes, and coming back to 0.5 below must give equal
    // coefficients: they depend on the value, not on the path to it.
    EXPECT_NE(b.push_coefficients(), half);
    set_param_by_name(b, "push", kNaN);
    EXPECT_EQ(b.push(), 1.0f);
    set_param_by_name(b, "push", 0.5f);
    EXPECT_EQ(b.push_coefficients(), half);
    set_param_by_name(b, "gain", 30);
    EXPECT_EQ(b.gain(), 24.0f);
    set_param_by_name(b, "bright", 0.5f);
    EXPECT_TRUE(b.bright());
    // NaN is handled differently per parameter: push keeps its last value, while bright goes off.
    set_param_by_name(b, "bright", kNaN);
    EXPECT_FALSE(b.bright());
}

// With push 0 and bright off the boost is a pure 0.9·tanh ceiling of the gained signal.
TEST(Boost, PlainCeiling) {
    Boost b(48000);
    set_param_by_name(b, "push", 0);
    const std::vector<float> x = sine_at(330.0f, 48000.0f, 4800, 2.0f);
    const std::vector<float> y = run(b, x);
    // The gain is left at its default of 12 dB, a factor of about 3.98. A peak of 2 becomes 7.96,
    // and 0.9 · tanh(7.96 / 0.9) is practically 0.9, so the loudest sample must reach the ceiling
    // without passing it.
    const float g = std::pow(10.0f, 12.0f / 20.0f);
    float most = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_FLOAT_EQ(y[i], 0.9f * std::tanh(x[i] * g / 0.9f)) << i;
        most = std::max(most, std::fabs(y[i]));
    }
    EXPECT_LE(most, 0.9f);
    EXPECT_GT(most, 0.89f);
}

// A gain change moves linearly over 10 ms, the same on both channels.
TEST(Boost, GainRamps) {
    Boost b(48000);
    set_param_by_name(b, "push", 0);
    set_param_by_name(b, "gain", 0);
    std::vector<float> one(64, 0.001f), two(64, 0.001f);
    // This block puts the gain at 0 dB before the change, so the ramp measured below starts from a
    // factor of 1.
    b.process(one, two);
    set_param_by_name(b, "gain", 6);
    std::vector<float> gains;
    for (int block = 0; block < 10; ++block) {
        std::vector<float> l(64, 0.001f), r(64, 0.001f);
        b.process(l, r);
        EXPECT_EQ(l, r);
        // Inverts the ceiling 0.9 · tanh(x · g / 0.9) to recover the gain g applied to each
        // sample.
        for (const float y : l) gains.push_back(std::atanh(y / 0.9f) * 0.9f / 0.001f);
    }
    const float target = std::pow(10.0f, 6.0f / 20.0f);
    for (std::size_t i = 0; i < 480; ++i) {
        // The first sample already moves one step, to about 1.002, and sample 479 lands on the
        // target of about 1.995. The ramp spans seven and a half blocks, so it must continue
        // across calls.
        EXPECT_NEAR(gains[i], 1.0f + (target - 1.0f) * static_cast<float>(i + 1) / 480.0f, 1e-3f) << i;
    }
    for (std::size_t i = 480; i < gains.size(); ++i) EXPECT_NEAR(gains[i], target, 1e-3f) << i;
}

// After a reset a silent block comes out silent, however hard the bright and push filters rang.
TEST(Boost, ResetSilencesRingingFilters) {
    Boost b(48000);
    set_param_by_name(b, "bright", 1);
    set_param_by_name(b, "push", 1);
    std::vector<float> hit(256, 0.0f);
    hit[0] = 1.0f;
    std::vector<float> silence(64, 0.0f);
    run(b, hit);
    const std::vector<float> ringing = run(b, silence);
    // If nothing rang on here, the silence after the reset would prove nothing.
    ASSERT_GT(std::abs(ringing[0]), 0.0f) << "the filters ring on into the silent block";
    b.reset();
    EXPECT_EQ(run(b, silence), silence);
    // Reset clears signal state only; the settings survive it.
    EXPECT_EQ(b.push(), 1.0f);
    EXPECT_TRUE(b.bright());
}

}  // namespace
}  // namespace ortle::audio
