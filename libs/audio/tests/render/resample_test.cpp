/*
 * Two resamplers are held to their output lengths, edge cases and accuracy: resample_to, which
 * draws straight lines between samples, and kaiser_resample, which filters interleaved stereo with
 * a windowed sinc. The filter is checked by three routes: against kaiser_resample_exact in the
 * same process, against a numpy script that computes the formula by itself, and by the spectral
 * peak a resampled sine leaves. noise_and_sweep makes the input for the first two. The numpy
 * routes pass float32 files through a temporary folder, take the script's exit code as the
 * verdict, and are skipped when no interpreter is found.
 */
#include "ortle/audio/render/resample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp_oracles.hpp"
#include "ortle/audio/dsp/resample_linear.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

// Interleaved stereo test material: noise on the left, a rising sweep on the right.
std::vector<float> noise_and_sweep(std::size_t frames, double rate, unsigned seed) {
    // std::mt19937 yields the same sequence for the same seed, so a failing case can be repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    std::vector<float> out(2 * frames);
    const double f0 = 20.0, f1 = rate / 2.0;
    // With zero frames this is 0, but then the loop that divides by it never runs.
    const double seconds = static_cast<double>(frames) / rate;
    for (std::size_t i = 0; i < frames; ++i) {
        // The sine's argument is 2π times the integral of the frequency f0 + (f1 - f0) × t /
        // seconds, hence 2 × seconds under t². At 44100 Hz the sweep climbs from 20 Hz towards
        // 22050 Hz, the highest frequency that rate can hold.
        const double t = static_cast<double>(i) / rate;
        out[2 * i] = noise(random);
        // Instantaneous frequency from f0 to f1 across the material.
        out[2 * i + 1] = 0.8f * static_cast<float>(std::sin(2.0 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2.0 * seconds))));
    }
    return out;
}

// resample_to treats its input as one flat run of samples and rounds the output count down, where
// kaiser_resample counts stereo frames and rounds to the nearest.
TEST(ResampleTo, CopiesEmptiesAndCountsLikeTheLinearResampler) {
    const std::vector<float> ramp = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    EXPECT_TRUE(resample_to({}, 48000, 44100).empty());
    EXPECT_EQ(resample_to(ramp, 44100, 44100), ramp);
    EXPECT_EQ(resample_to(std::vector<float>(48000, 0.5f), 48000, 44100).size(), 44100u);
    EXPECT_EQ(resample_to(std::vector<float>(44100, 0.5f), 44100, 48000).size(), 48000u);
    EXPECT_EQ(resample_to(std::vector<float>(7, 0.5f), 48000, 44100).size(), 6u);  // ⌊7 × 44100 ÷ 48000⌋
    // A source rate of 0 gives an empty result here, whereas kaiser_resample hands its input back.
    EXPECT_TRUE(resample_to(ramp, 0, 44100).empty());
    // Straight lines between the samples: half the rate reads every second one, double the
    // rate the points between them.
    EXPECT_EQ(resample_to(ramp, 48000, 24000), (std::vector<float>{0.0f, 2.0f, 4.0f}));
    // Output i is read at input position i / 2, so index 3 lies at 1.5, halfway between 1 and 2.
    // Index 11 lies at 5.5 with no sample 6 to draw a line to, which is why the loop stops before
    // it.
    const std::vector<float> doubled = resample_to(ramp, 24000, 48000);
    ASSERT_EQ(doubled.size(), 12u);
    for (std::size_t i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(doubled[i], 0.5f * static_cast<float>(i)) << i;
    EXPECT_FLOAT_EQ(doubled[11], 5.0f);  // past the end the last sample stands in
}

// Equal rates, a rate of 0 on either side and input without one whole stereo frame come back
// unchanged. x has five samples, so the copy keeps even the odd last one that a real conversion
// drops.
TEST(KaiserResample, PassesThroughWhatNeedsNoConversion) {
    const std::vector<float> x = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    EXPECT_EQ(kaiser_resample(x, 44100, 44100), x);
    EXPECT_EQ(kaiser_resample(x, 0, 48000), x);
    EXPECT_EQ(kaiser_resample(x, 44100, 0), x);
    EXPECT_EQ(kaiser_resample(std::vector<float>{0.7f}, 44100, 48000), std::vector<float>{0.7f});
    EXPECT_TRUE(kaiser_resample({}, 44100, 48000).empty());
}

// The cases count stereo frames, so the vectors are twice as long as the table's figures. The
// halves are there because they tell rounding from cutting: 11 frames × 1.5 = 16.5 would give 16
// if cut.
TEST(KaiserResample, OutputLengthIsTheRoundedFrameCount) {
    struct Case {
        std::size_t frames;
        std::uint32_t from, to;
        std::size_t out;
    };
    const Case cases[] = {
        {48000, 48000, 44100, 44100}, {44100, 44100, 48000, 48000}, {96000, 96000, 44100, 44100},
        {10, 48000, 44100, 9},  // 9.1875
        {11, 32000, 48000, 17}, // 16.5 rounds up
        {3, 96000, 48000, 2},   // 1.5 rounds up
    };
    for (const Case& c : cases) {
        const auto out = kaiser_resample(std::vector<float>(2 * c.frames, 0.1f), c.from, c.to);
        EXPECT_EQ(out.size(), 2 * c.out) << c.frames << " at " << c.from << " to " << c.to;
    }
    // An odd last sample is not a frame.
    EXPECT_EQ(kaiser_resample(std::vector<float>(2 * 48000 + 1, 0.1f), 48000, 44100).size(), 2u * 44100);
}

// The table form against the one with a Bessel series and a sine per tap, on noise and sweeps:
// rates whose frame positions repeat after a few phases (each worked out once), and rates whose
// positions hardly repeat (every frame on its own).
TEST(KaiserResample, TableFormMatchesTheExactFormula) {
    struct Case {
        std::uint32_t from, to;
    };
    // Reduced to lowest terms, 48000 / 44100 is 160 / 147, so frame positions repeat after 160
    // output frames, and 32000 to 48000 repeats after 3. 44100 and 48001 share no factor: the
    // cycle would be 48001 frames, but this input yields only 9600, so no position comes twice.
    const Case cases[] = {{44100, 48000}, {48000, 44100}, {96000, 44100}, {32000, 48000}, {44100, 48001}, {96001, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // A fifth of a second at the input rate, with the rate doubling as the noise seed.
        const std::vector<float> in = noise_and_sweep(c.from / 5, c.from, c.from);
        const std::vector<float> table = kaiser_resample(in, c.from, c.to);
        const std::vector<float> exact = kaiser_resample_exact(in, c.from, c.to);
        // The loop below indexes both vectors by the size of one, so unequal lengths must stop the
        // case here.
        ASSERT_EQ(table.size(), exact.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < table.size(); ++i) worst = std::max(worst, double(std::fabs(table[i] - exact[i])));
        EXPECT_LE(worst, 1e-6);
    }
}

TEST(KaiserResample, OnlyFramesNearTheEndsAreNormalised) {
    // A constant comes out exactly constant where the taps are cut (divided by their sum), and
    // only within the pass-band ripple of it in the middle, where the sum is left alone.
    const std::size_t frames = 4000;
    const std::vector<float> in(2 * frames, 0.5f);
    const std::vector<float> out = kaiser_resample(in, 96000, 48000);
    ASSERT_EQ(out.size(), 2 * 2000u);
    // The cutoff is 0.95 × 48000 / 96000 = 0.475 of the input's, and the window's 32 zero
    // crossings a side stretch by its inverse.
    const double half_width = 32.0 / 0.475;  // 67.4 input frames
    bool interior_differs = false;
    for (std::size_t j = 0; j < 2000; ++j) {
        const double t = 2.0 * static_cast<double>(j);
        // Output j sits at input frame 2j. At j = 33 the first tap is ceil(66 - 67.4) = -1, an
        // edge; at j = 34 it is ceil(68 - 67.4) = 1, the interior. The last 34 frames, from j =
        // 1966, are edges in the same way.
        const bool edge = std::ceil(t - half_width) <= 0.0 || std::floor(t + half_width) >= frames - 1;
        if (edge) {
            EXPECT_NEAR(out[2 * j], 0.5f, 1e-6f) << j;
        } else {
            EXPECT_NEAR(out[2 * j], 0.5f, 0.01f) << j;
            // Floats just above 0.5 are about 6e-8 apart, so a single rounding step doesn't count
            // as a difference.
            interior_differs = interior_differs || std::fabs(out[2 * j] - 0.5f) > 1e-7f;
        }
        EXPECT_EQ(out[2 * j], out[2 * j + 1]);
    }
    // The 0.01 tolerance alone would also pass normalised frames, so at least one interior frame
    // has to be visibly off.
    EXPECT_TRUE(interior_differs) << "the middle frames were normalised too";
}

// numpy works the resampler's formula out on its own (np.i0, np.sinc): kernel, tap range, edge
// normalisation and length.
TEST(KaiserResample, AgreesWithNumpy) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    base::testing::TempFolder dir("kaiser_resample");
    // One case for each direction, as the kernel depends on it: downwards m is 0.95 × 0.459 =
    // 0.436 and H about 73.3 input frames; upwards the ratio is capped at 1, so m is 0.95 and H
    // about 33.7.
    for (const auto& [from, to] : {std::pair<std::uint32_t, std::uint32_t>{96000, 44100}, {44100, 48000}}) {
        SCOPED_TRACE(from);
        const std::vector<float> in = noise_and_sweep(1500, from, 3);
        // The script opens both files by bare name, so they must lie in the folder it is run in.
        ASSERT_TRUE(testing::write_floats(dir.path / "in.f32", in));
        ASSERT_TRUE(testing::write_floats(dir.path / "out.f32", kaiser_resample(in, from, to)));
        // The sum is done in float64, so what remains is mainly the resampler's own float error,
        // allowed up to 2e-6. np.where evaluates both of its branches, hence the clip that keeps
        // the root's argument from going negative. A wrong length trips the assert, which also
        // ends in a nonzero exit code.
        const std::string script = "import numpy as np\n"
                                   "x = np.fromfile('in.f32', dtype=np.float32).astype(np.float64).reshape(-1, 2)\n"
                                   "got = np.fromfile('out.f32', dtype=np.float32).reshape(-1, 2)\n"
                                   "fr, to = " + std::to_string(from) + ", " + std::to_string(to) + "\n"
                                   "ratio = to / fr\n"
                                   "n = len(x)\n"
                                   "m = 0.95 * min(ratio, 1.0)\n"
                                   "H = 32.0 / m\n"
                                   "count = int(np.floor(n * ratio + 0.5))\n"
                                   "assert len(got) == count, (len(got), count)\n"
                                   "want = np.zeros((count, 2))\n"
                                   "for j in range(count):\n"
                                   "    t = j / ratio\n"
                                   "    lo, hi = int(np.ceil(t - H)), int(np.floor(t + H))\n"
                                   "    k = np.arange(max(0, lo), min(n - 1, hi) + 1)\n"
                                   "    d = k - t\n"
                                   "    q = d / H\n"
                                   "    win = np.where(np.abs(q) < 1, np.i0(9.0 * np.sqrt(np.clip(1 - q * q, 0, 1))) / np.i0(9.0), 0.0)\n"
                                   "    w = np.sinc(m * d) * win * m\n"
                                   "    acc = (w[:, None] * x[k]).sum(axis=0)\n"
                                   "    if (lo <= 0 or hi >= n - 1) and abs(w.sum()) > 1e-9:\n"
                                   "        acc = acc / w.sum()\n"
                                   "    want[j] = acc\n"
                                   "off = np.abs(got - want).max()\n"
                                   "print('largest difference from numpy', off)\n"
                                   "sys.exit(0 if off < 2e-6 else 1)\n";
        EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
    }
}

TEST(KaiserResample, ASineKeepsItsFrequency) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    base::testing::TempFolder dir("kaiser_resample");
    // Each tone lies below half of both its rates, so the filter has to let it through.
    for (const auto& [from, to, hz] : {std::tuple<std::uint32_t, std::uint32_t, int>{44100, 48000, 1000},
                                       {96000, 44100, 3000}, {48000, 44100, 12345}}) {
        // One second of input makes exactly `to` output frames, which the script asserts before it
        // reads bins as Hz.
        std::vector<float> in(2 * from);
        for (std::size_t i = 0; i < from; ++i) {
            // Both channels carry the same sine, and the script looks for the peak in each
            // separately.
            in[2 * i] = in[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i) / from));
        }
        ASSERT_TRUE(testing::write_floats(dir.path / "out.f32", kaiser_resample(in, from, to)));
        // One second at the new rate: FFT bins are 1 Hz apart.
        const std::string script = "import numpy as np\n"
                                   "y = np.fromfile('out.f32', dtype=np.float32).reshape(-1, 2)\n"
                                   "assert len(y) == " + std::to_string(to) + "\n"
                                   "for c in range(2):\n"
                                   "    spectrum = np.abs(np.fft.rfft(y[:, c] * np.hanning(len(y))))\n"
                                   "    peak = np.argmax(spectrum) * " + std::to_string(to) + " / len(y)\n"
                                   "    print('peak at', peak)\n"
                                   "    if abs(peak - " + std::to_string(hz) + ") > 0.5: sys.exit(1)\n";
        EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0) << hz;
    }
}

}  // namespace
}  // namespace ortle::audio
