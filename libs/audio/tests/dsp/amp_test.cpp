/*
 * Drives the amp with parameter values and short signals, and checks its filter coefficients, tone
 * curve, output samples and heap use. Parameter tests read the coefficients back and compare them
 * with cookbook_biquad() called with the expected settings. Sound tests pass one signal through
 * several amps that differ in a single respect and compare the results, so they need no stored
 * reference audio. An amp carries its signal memory from one run() to the next until reset().
 */
#include "alloc_counter.hpp"
#include "ortle/audio/dsp/amp.hpp"
#include "ortle/audio/dsp/response_curve.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kNaN;

// Processes in place, in blocks of 64 with a shorter last one: 3000 samples make 46 full blocks
// and one of 56. Both sides get the same signal, and the check expects identical output, so
// callers must load the same impulse left and right.
std::vector<float> run(Amp& amp, std::vector<float> left) {
    std::vector<float> right = left;
    for (std::size_t at = 0; at < left.size(); at += 64) {
        const std::size_t n = std::min<std::size_t>(64, left.size() - at);
        amp.process(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    EXPECT_EQ(left, right);
    return left;
}

TEST(Amp, CabinetChoice) {
    struct Case {
        float value;
        int cab;
        std::size_t sections;
    };
    // Fractions go to the nearest cabinet (0.4 to 0, 2.5 to 3), numbers outside 0 to 3, infinity
    // included, give cabinet 2, and NaN gives 0.
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 4}, Case{2, 2, 5}, Case{3, 3, 6}, Case{5, 2, 5}, Case{-1, 2, 5},
                         Case{0.4f, 0, 0}, Case{2.5f, 3, 6}, Case{kNaN, 0, 0},
                         Case{std::numeric_limits<float>::infinity(), 2, 5}}) {
        SCOPED_TRACE(c.value);
        Amp amp(48000);
        // Starting from cabinet 1 shows that the second call takes effect: an ignored value would
        // leave 1, which only the case for 1 expects.
        set_param_by_name(amp, "cab", 1);
        set_param_by_name(amp, "cab", c.value);
        EXPECT_EQ(amp.cab(), c.cab);
        EXPECT_EQ(amp.cabinet_coefficients().size(), c.sections);
    }
    // The 4x12's sections: high-pass, three peaks, two low-passes.
    Amp amp(48000);
    set_param_by_name(amp, "cab", 3);
    const auto sections = amp.cabinet_coefficients();
    EXPECT_EQ(sections[0], cookbook_biquad(BiquadKind::high_pass, 70, 0, 0.7f, 48000));
    EXPECT_EQ(sections[2], cookbook_biquad(BiquadKind::peak, 1800, -3, 1, 48000));
    EXPECT_EQ(sections[5], cookbook_biquad(BiquadKind::low_pass, 5500, 0, 0.6f, 48000));
}

TEST(Amp, Parameters) {
    struct Case {
        std::string name;
        float value;
        float gain, master;
        std::array<float, 4> tone;  // bass, mid, treble, presence
    };
    // The empty name sets nothing and so shows the defaults. The others show the limits: gain 60
    // stops at 50, master stays within -40 to 6, the tone controls within -12 to 12, and presence
    // can't go below 0. NaN leaves a fresh amp at its default, and "Bass" with a capital letter
    // matches no parameter.
    const std::vector<Case> cases = {
        {"", 0, 20, -12, {0, 0, 0, 3}},
        {"gain", 60, 50, -12, {0, 0, 0, 3}},
        {"gain", kNaN, 20, -12, {0, 0, 0, 3}},
        {"master", -50, 20, -40, {0, 0, 0, 3}},
        {"master", 10, 20, 6, {0, 0, 0, 3}},
        {"bass", -20, 20, -12, {-12, 0, 0, 3}},
        {"mid", 5, 20, -12, {0, 5, 0, 3}},
        {"treble", 13, 20, -12, {0, 0, 12, 3}},
        {"presence", -1, 20, -12, {0, 0, 0, 0}},
        {"presence", kNaN, 20, -12, {0, 0, 0, 3}},
        {"Bass", 6, 20, -12, {0, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.value));
        Amp amp(44100);
        set_param_by_name(amp, c.name, c.value);
        EXPECT_EQ(amp.gain(), c.gain);
        EXPECT_EQ(amp.master(), c.master);
        // All four sections are compared in each case, so a parameter that disturbed a
        // neighbouring filter would be noticed. The rate is 44100 on both sides, since
        // coefficients depend on it.
        const std::array<Biquad, 4> want = {
            cookbook_biquad(BiquadKind::low_shelf, 120, c.tone[0], 0.7f, 44100),
            cookbook_biquad(BiquadKind::peak, 650, c.tone[1], 0.7f, 44100),
            cookbook_biquad(BiquadKind::high_shelf, 2500, c.tone[2], 0.7f, 44100),
            cookbook_biquad(BiquadKind::high_shelf, 5000, c.tone[3], 0.7f, 44100),
        };
        EXPECT_EQ(amp.tone_coefficients(), want);
    }
}

TEST(Amp, TonePoints) {
    Amp amp(48000);
    // The four middle points are the corner or centre frequencies of the tone sections, so index 2
    // is the mid control's 650 Hz. The last point stays below 24000 Hz, half the sample rate.
    const std::vector<float> f = {20, 120, 650, 2500, 5000, 23000};
    // Presence +3 dB is a high shelf at 5 kHz: half of it at its corner, all of it at the top.
    const auto fresh = amp.amp_tone_points(f);
    EXPECT_NEAR(fresh[4], 1.5f, 0.1f);
    EXPECT_NEAR(fresh[5], 3.0f, 0.1f);
    EXPECT_NEAR(fresh[0], 0.0f, 0.01f);
    set_param_by_name(amp, "mid", -9);
    EXPECT_NEAR(amp.amp_tone_points(f)[2], -9.0f, 0.1f);
    // Gain, master and cabinet are not part of the curve.
    const auto shaped = amp.amp_tone_points(f);
    set_param_by_name(amp, "gain", 0);
    set_param_by_name(amp, "master", 6);
    set_param_by_name(amp, "cab", 0);
    EXPECT_EQ(amp.amp_tone_points(f), shaped);
}

// Silence stays silence once the bias has settled: the start-up of the first stage's memory
// at input 0 passes a short tick that the DC stage removes.
TEST(Amp, SilenceSettlesToSilence) {
    for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
        SCOPED_TRACE(rate);
        Amp amp(rate);
        // One second of silence: the first half is time to settle, and the second half must be
        // practically zero.
        const std::vector<float> y = run(amp, std::vector<float>(rate, 0.0f));
        for (std::size_t i = rate / 2; i < y.size(); ++i) ASSERT_LT(std::fabs(y[i]), 1e-7f) << i;
        float start = 0.0f;
        for (std::size_t i = 0; i < 64; ++i) start = std::max(start, std::fabs(y[i]));
        EXPECT_LT(start, 0.01f);
    }
}

// With cab 0 the output is the tone stack's; a cabinet changes it; the level follows master.
TEST(Amp, CabinetAndMasterShapeTheOutput) {
    std::vector<float> x(4800);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * i / 48000.0f);
    // `closed` differs from `open` only in its cabinet and `quiet` only in its master, so each
    // comparison has a single cause.
    Amp open(48000), closed(48000), quiet(48000);
    set_param_by_name(open, "cab", 0);
    set_param_by_name(closed, "cab", 3);
    set_param_by_name(quiet, "cab", 0);
    set_param_by_name(quiet, "master", -32);
    const auto a = run(open, x), b = run(closed, x), c = run(quiet, x);
    EXPECT_NE(a, b);
    // Master is a plain gain after the tone stack: −20 dB relative to the −12 dB default.
    for (std::size_t i = 2400; i < a.size(); ++i) EXPECT_NEAR(c[i], a[i] * 0.1f, 1e-6f) << i;
}

TEST(Amp, ResetReturnsToAFreshState) {
    std::vector<float> x(3000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    Amp used(48000), fresh(48000);
    run(used, x);
    set_param_by_name(used, "master", 0);
    run(used, x);
    // The master goes back to its default before the reset, so both amps have the same parameters
    // and only leftover signal memory could make the outputs differ.
    set_param_by_name(used, "master", -12);
    used.reset();
    EXPECT_EQ(run(used, x), run(fresh, x));
}


// A cabinet impulse takes the model's place: a single unit tap is no cabinet at all, a delayed
// tap delays the tone stack's output, whatever "cab" says.
TEST(Amp, CabinetImpulseReplacesTheModel) {
    std::vector<float> x(4800);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * i / 48000.0f);
    Amp open(48000), unit(48000), delayed(48000);
    set_param_by_name(open, "cab", 0);
    const std::vector<float> one = {1.0f};
    unit.amp_set_ir(one, one);
    // The cabinet is chosen after the impulse is loaded, to show that this does not bring the
    // model back.
    set_param_by_name(unit, "cab", 3);
    std::vector<float> late(11, 0.0f);
    // Eleven taps with only the last one set delay the signal by 10 samples.
    late[10] = 1.0f;
    delayed.amp_set_ir(late, late);
    const auto a = run(open, x), b = run(unit, x), c = run(delayed, x);
    // A unit tap must give exactly the open amp's samples, while the delayed one below is allowed
    // a small rounding error.
    EXPECT_EQ(a, b);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(c[i], 0.0f) << i;
    for (std::size_t i = 10; i < a.size(); ++i) ASSERT_NEAR(c[i], a[i - 10], 1e-6f) << i;
    EXPECT_EQ(delayed.cabinet_impulse_taps(), (std::array<std::size_t, 2>{11, 11}));
}

TEST(Amp, CabinetImpulseIsCutToHalfASecondAndReplaced) {
    Amp amp(48000);
    EXPECT_EQ(amp.cabinet_impulse_taps(), (std::array<std::size_t, 2>{0, 0}));
    const std::vector<float> long_one(30000, 0.01f), short_one(500, 0.1f);
    amp.amp_set_ir(long_one, short_one);
    // Half a second at 48000 Hz is 24000 taps, so 30000 are cut to that. The right side's 500 fit
    // and stay as they are: each side has its own length.
    EXPECT_EQ(amp.cabinet_impulse_taps(), (std::array<std::size_t, 2>{24000, 500}));
    amp.amp_set_ir(short_one, short_one);
    // The left side falls from 24000 to 500, so a new impulse replaces the old one and nothing of
    // the longer one remains.
    EXPECT_EQ(amp.cabinet_impulse_taps(), (std::array<std::size_t, 2>{500, 500}));
}

TEST(Amp, CabinetImpulseResetsAndAllocatesNothing) {
    // 6400 samples are exactly 100 blocks of 64, so the fixed-size subspans below stay inside the
    // buffers.
    std::vector<float> x(6400);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    // The impulse is longer than the signal, so its tail is still sounding when reset() is called
    // and has to be cleared.
    std::vector<float> impulse(9000);
    for (std::size_t i = 0; i < impulse.size(); ++i) impulse[i] = std::exp(-0.001f * static_cast<float>(i)) * ((i % 7) - 3.0f) / 10.0f;
    Amp used(48000), fresh(48000);
    used.amp_set_ir(impulse, impulse);
    fresh.amp_set_ir(impulse, impulse);
    std::vector<float> left = x, right = x;
    {
        // The counter lives only in this block, after the impulses and buffers were made. Frees
        // are counted too, because giving memory back can stall an audio thread just as taking it
        // can.
        base::testing::AllocationCounter counter;
        for (std::size_t at = 0; at < x.size(); at += 64) {
            used.process(std::span(left).subspan(at, 64), std::span(right).subspan(at, 64));
        }
        used.reset();
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(counter.frees(), 0u);
    }
    EXPECT_EQ(run(used, x), run(fresh, x));
}

}  // namespace
}  // namespace ortle::audio
