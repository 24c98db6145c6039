/*
 * Tests the reverb's three modes through its public face: the lengths of its delay lines, the
 * timing of the first echo, the mix ramp, the reset and the spring's output filter. Most tests run
 * short signals through process, which works in place, and look at the samples that come back. The
 * filter test instead sends the section coefficients to a scipy script and is skipped without it.
 * The last test ties the spring's grouped processing to its frame-by-frame result.
 */
#include "ortle/audio/dsp/reverb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp_oracles.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

// The spread is added before scaling and the result is cut, not rounded: tuning 1116 with spread
// 23 and scale 1.5 is 1708.5, so 1708.
std::vector<std::size_t> scaled(const std::vector<double>& tunings, double spread, double scale) {
    std::vector<std::size_t> out;
    for (double t : tunings) out.push_back(static_cast<std::size_t>((t + spread) * scale));
    return out;
}

// Comb and all-pass lengths of plate and hall at 44.1 and 48 kHz; the spring's lines and stride.
TEST(Reverb, NetworkLengths) {
    const std::vector<double> combs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const std::vector<double> passes = {556, 441, 341, 225};
    ReverbEffect plate(ReverbMode::plate, 44100);
    // At 44.1 kHz the plate's scale is 1 and the left lengths are the tunings themselves; each
    // right length is 23 longer.
    EXPECT_EQ(plate.comb_lengths(0), (std::vector<std::size_t>{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}));
    EXPECT_EQ(plate.comb_lengths(1), (std::vector<std::size_t>{1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}));
    EXPECT_EQ(plate.allpass_lengths(0), (std::vector<std::size_t>{556, 441, 341, 225}));
    EXPECT_EQ(plate.allpass_lengths(1), (std::vector<std::size_t>{579, 464, 364, 248}));
    ReverbEffect hall(ReverbMode::hall, 44100);
    // The hall is the plate stretched by 1.5: 1116 becomes 1674, and 1617 becomes 2425.5, cut to
    // 2425.
    EXPECT_EQ(hall.comb_lengths(0).front(), 1674u);
    EXPECT_EQ(hall.comb_lengths(0).back(), 2425u);
    for (const std::uint32_t rate : {44100u, 48000u}) {
        for (const ReverbMode mode : {ReverbMode::plate, ReverbMode::hall}) {
            // Rate and mode both stretch the lengths, so a hall at 48 kHz has a scale of about
            // 1.633.
            const double scale = rate / 44100.0 * (mode == ReverbMode::hall ? 1.5 : 1.0);
            ReverbEffect fx(mode, rate);
            EXPECT_EQ(fx.comb_lengths(0), scaled(combs, 0, scale));
            EXPECT_EQ(fx.comb_lengths(1), scaled(combs, 23, scale));
            EXPECT_EQ(fx.allpass_lengths(0), scaled(passes, 0, scale));
            EXPECT_EQ(fx.allpass_lengths(1), scaled(passes, 23, scale));
            EXPECT_TRUE(fx.spring_line_lengths().empty());
        }
    }
    ReverbEffect spring(ReverbMode::spring, 48000);
    EXPECT_EQ(spring.spring_line_lengths(), (std::vector<std::size_t>{2342, 3062, 2414, 2990}));
    EXPECT_EQ(spring.spring_stride(), 5u);
    EXPECT_TRUE(spring.comb_lengths(0).empty());
    ReverbEffect spring44(ReverbMode::spring, 44100);
    EXPECT_EQ(spring44.spring_line_lengths(), (std::vector<std::size_t>{2152, 2813, 2218, 2747}));
    EXPECT_EQ(spring44.spring_stride(), 5u);  // 4.59 rounds to 5
    // The stride follows the rate: twice 48 kHz gives twice the stride.
    EXPECT_EQ(ReverbEffect(ReverbMode::spring, 96000).spring_stride(), 10u);
}

// "predelay" 0 still delays the network by one sample; 200 ms by 9600 samples at 48 kHz. The
// first echo of a comb comes back after predelay + the comb's length.
TEST(Reverb, PredelayOfTheNetwork) {
    // The second number only sizes the buffer. The effect runs at 44.1 kHz, where 200 ms is 8820
    // samples; the first echo is then due at frame 9936, well inside the 9600 + 1200 frames.
    for (const auto& [ms, samples] : {std::pair{0.0f, 1u}, std::pair{10.0f, 480u}, std::pair{200.0f, 9600u}}) {
        ReverbEffect fx(ReverbMode::plate, 44100);
        // Fully wet, since any dry signal would show the impulse at frame 0 and hide the arrival
        // of the echo.
        set_param_by_name(fx, "mix", 1.0f);
        set_param_by_name(fx, "predelay", ms);
        const std::size_t frames = samples + 1200;
        std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
        left[0] = 1.0f;
        right[0] = 1.0f;
        fx.process(left, right);
        // Cut to whole samples: 10 ms gives 441. At 0 ms the expected delay is raised to 1 below.
        const std::uint64_t expected = static_cast<std::uint64_t>(ms * 44100.0f / 1000.0f);
        EXPECT_EQ(fx.predelay_samples(), expected == 0 ? 1 : expected);
        // Nothing reaches the output before the shortest comb has gone round once.
        std::size_t first = frames;
        for (std::size_t i = 0; i < frames; ++i) {
            if (left[i] != 0.0f) {
                first = i;
                break;
            }
        }
        EXPECT_EQ(first, fx.predelay_samples() + 1116) << ms;
    }
}

// Mix 0 gives back the dry input exactly once the ramp has finished, for every mode; the network
// keeps running, so its tail is there when the mix rises again.
TEST(Reverb, MixZeroIsTheDryInputAfterTheRamp) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (const ReverbMode mode : {ReverbMode::plate, ReverbMode::hall, ReverbMode::spring}) {
        ReverbEffect fx(mode, 48000);
        std::vector<float> left(4800), right(4800);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = sample(random);
            right[i] = sample(random);
        }
        // Fills the network with noise at the default mix, so there is something left to ring
        // later.
        fx.process(left, right);
        set_param_by_name(fx, "mix", 0.0f);
        // These 480 frames, 10 ms at 48 kHz, have to be enough for the mix to arrive at 0. Their
        // output is not looked at, as it is still part wet.
        std::vector<float> ramp_l(480, 0.3f), ramp_r(480, 0.3f);
        fx.process(ramp_l, ramp_r);
        EXPECT_EQ(fx.mix_smoother().current(), 0.0f);
        std::vector<float> dry_l(1000), dry_r(1000);
        for (std::size_t i = 0; i < dry_l.size(); ++i) {
            dry_l[i] = sample(random);
            dry_r[i] = sample(random);
        }
        // Copies, because process overwrites its buffers and the dry input is needed for the
        // comparison.
        auto l = dry_l, r = dry_r;
        fx.process(l, r);
        EXPECT_EQ(l, dry_l);
        EXPECT_EQ(r, dry_r);
        set_param_by_name(fx, "mix", 1.0f);
        std::vector<float> silent_l(1000, 0.0f), silent_r(1000, 0.0f);
        // The input is silent now, so whatever comes out was already in the network while the mix
        // stood at 0.
        fx.process(silent_l, silent_r);
        float tail = 0.0f;
        for (float v : silent_l) tail = std::max(tail, std::fabs(v));
        EXPECT_GT(tail, 1e-4f) << static_cast<int>(mode);
    }
}

// Reset silences every mode's network.
TEST(Reverb, ResetSilences) {
    for (const ReverbMode mode : {ReverbMode::plate, ReverbMode::hall, ReverbMode::spring}) {
        ReverbEffect fx(mode, 48000);
        set_param_by_name(fx, "mix", 1.0f);
        std::vector<float> left(4800, 0.5f), right(4800, -0.5f);
        fx.process(left, right);
        fx.reset();
        std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
        fx.process(l, r);
        for (std::size_t i = 0; i < l.size(); ++i) {
            // An assertion that stops the test, so a failure is reported once and not for
            // thousands of samples.
            ASSERT_EQ(l[i], 0.0f) << static_cast<int>(mode) << " " << i;
            ASSERT_EQ(r[i], 0.0f);
        }
    }
}

// The spring's output sections together are scipy's fourth-order Butterworth low-pass within
// 0.01 dB wherever it is above −60 dB.
TEST(Reverb, SpringOutputIsAButterworthLowPass) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    base::testing::TempFolder dir("reverb_butter");
    std::vector<double> rows;
    // The script caps the cutoff at 0.45 of the rate. At 8 kHz that is 3600 Hz and the cap
    // applies; the other three rates use the full 4750 Hz.
    for (const double rate : {44100.0, 48000.0, 96000.0, 8000.0}) {
        rows.push_back(rate);
        // The two sections add ten values after the rate, which makes the rows of 11 that the
        // script's reshape counts on. A change in the number of sections must be made there too.
        for (const LowPassSection& s : spring_output_sections(rate)) {
            for (double v : {s.b0, s.b1, s.b2, s.a1, s.a2}) rows.push_back(v);
        }
    }
    ASSERT_TRUE(testing::write_doubles(dir.path / "sections.f64", rows));
    const char* script = R"(
import numpy as np
import scipy.signal as sg
rows = np.fromfile('sections.f64', dtype=np.float64).reshape(-1, 11)
for row in rows:
    fs = row[0]
    fc = min(0.45 * fs, 4750.0)
    w = np.linspace(1.0, 0.49 * fs, 2000)
    h = np.ones(len(w), dtype=complex)
    for k in range(2):
        b0, b1, b2, a1, a2 = row[1 + 5 * k: 6 + 5 * k]
        _, part = sg.freqz([b0, b1, b2], [1.0, a1, a2], worN=w, fs=fs)
        h *= part
    b, a = sg.butter(4, fc, fs=fs)
    _, ref = sg.freqz(b, a, worN=w, fs=fs)
    ours = 20 * np.log10(np.abs(h))
    theirs = 20 * np.log10(np.abs(ref))
    keep = theirs > -60
    err = np.max(np.abs(ours[keep] - theirs[keep]))
    assert err < 0.01, (fs, err)
)";
    EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
}


// The spring computes four frames at a time where it can; cut into blocks of 1, 3, 64 and 67
// frames (one at a time, and groups with every remainder) it gives the same samples, bit for bit.
TEST(Reverb, SpringGroupsOfFourAreFrameByFrame) {
    std::mt19937 random(42);
    std::uniform_real_distribution<float> sample(-0.8f, 0.8f);
    std::vector<float> in_l(9000), in_r(9000);
    for (std::size_t i = 0; i < in_l.size(); ++i) {
        in_l[i] = sample(random);
        // The right channel gets 50 noisy frames in every 500 and silence between, so the two
        // channels carry clearly different signals.
        in_r[i] = i % 500 < 50 ? sample(random) : 0.0f;
    }
    std::vector<std::vector<float>> outputs;
    for (const std::size_t block : {1u, 3u, 64u, 67u}) {
        // A new effect for each block size, so that all runs start from the same state.
        ReverbEffect fx(ReverbMode::spring, 48000);
        set_param_by_name(fx, "mix", 1.0f);
        set_param_by_name(fx, "predelay", 3.0f);
        auto l = in_l, r = in_r;
        for (std::size_t at = 0; at < l.size(); at += block) {
            // The last block is shorter when the size does not divide 9000: blocks of 67 end with
            // one of 22.
            const std::size_t n = std::min(block, l.size() - at);
            fx.process(std::span(l).subspan(at, n), std::span(r).subspan(at, n));
        }
        // Right is appended to left so that one comparison covers both channels.
        l.insert(l.end(), r.begin(), r.end());
        outputs.push_back(std::move(l));
    }
    for (std::size_t k = 1; k < outputs.size(); ++k) EXPECT_EQ(outputs[k], outputs[0]) << k;
    float peak = 0.0f;
    for (const float v : outputs[0]) peak = std::max(peak, std::fabs(v));
    // Guards against outputs that agree only because they are all silent.
    EXPECT_GT(peak, 1e-3f);
}

}  // namespace
}  // namespace ortle::audio
