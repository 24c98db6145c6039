/*
 * Checks the partitioned Convolver and the pieces it rests on, the real FFT and the splitting of
 * an impulse into spectra. Signals go through run one sample at a time and are compared with a
 * direct sum in double precision, with the input itself for single taps, or with scipy. Impulse
 * lengths sit on both sides of the points where a further part of the convolver takes over, as
 * errors at a seam would show there. Other tests cover reset, empty impulses and allocations.
 */
#include "alloc_counter.hpp"
#include "dsp_oracles.hpp"
#include "ortle/audio/dsp/convolver.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <cmath>
#include <complex>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace ortle::audio {
namespace {

using testing::noise;

// The convolver keeps its history between calls, so a second run on the same object continues the
// stream unless convolver_reset comes first.
std::vector<float> run(Convolver& c, const std::vector<float>& x) {
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = c.process(x[i]);
    return y;
}

// y[t] = Σ h[k]·x[t − k] in double precision, for t < count.
std::vector<double> direct(const std::vector<float>& h, const std::vector<float>& x, std::size_t count) {
    std::vector<double> y(count, 0.0);
    for (std::size_t t = 0; t < count; ++t) {
        double s = 0;
        // Stops the sum at k = t, as t - k is unsigned and would wrap round. With 300 taps and t =
        // 2, only three terms count.
        const std::size_t most = std::min(h.size(), t + 1);
        for (std::size_t k = 0; k < most; ++k) s += static_cast<double>(h[k]) * x[t - k];
        y[t] = s;
    }
    return y;
}

// The sum of absolute taps bounds the gain from input peak to output peak, so the tests scale
// their error limit by it: long impulses may be off by more than short ones.
double l1(const std::vector<float>& h) {
    double s = 0;
    for (float v : h) s += std::abs(v);
    return s;
}

TEST(RealFft, MatchesTheDiscreteTransformAndScalesByNOnTheWayBack) {
    for (std::size_t n : {8u, 512u}) {
        const RealFft& fft = RealFft::of_size(n);
        // Asking for the same size twice must give the same object, not an equal copy.
        EXPECT_EQ(&fft, &RealFft::of_size(n));
        AlignedFloats in(n), re(fft.bins()), im(fft.bins()), out(n);
        const auto x = noise(n, 3);
        for (std::size_t i = 0; i < n; ++i) in[i] = x[i];
        fft.forward(in.data(), re.data(), im.data());
        for (std::size_t k = 0; k < fft.bins(); ++k) {
            std::complex<double> want = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // The plain definition of the transform, with a negative exponent, which fixes the
                // sign expected of the imaginary parts.
                want += static_cast<double>(x[i]) *
                        std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * i) / static_cast<double>(n));
            }
            EXPECT_NEAR(re[k], want.real(), 1e-4) << n << " bin " << k;
            EXPECT_NEAR(im[k], want.imag(), 1e-4) << n << " bin " << k;
        }
        EXPECT_EQ(in[1], x[1]);  // the input is kept
        fft.inverse(re.data(), im.data(), out.data());
        // The inverse doesn't divide by n, so going there and back with 512 samples returns 512
        // times the input. Callers have to scale it themselves.
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(out[i], static_cast<float>(n) * x[i], 1e-3) << n << " at " << i;
    }
}

TEST(PartitionImpulse, CountsAndTheLastShortBlock) {
    const RealFft& fft = RealFft::of_size(512);
    // Work buffer of the FFT's size, twice the block of 256: each block is padded with zeros to
    // 512 before its transform.
    AlignedFloats input(512);
    EXPECT_EQ(partition_impulse({}, 256, fft, input).count(), 0u);
    const auto two = noise(512, 1);
    // An exact multiple of the block adds no empty block at the end: 512 samples give 2, and the
    // 513 below give 3.
    EXPECT_EQ(partition_impulse(two, 256, fft, input).count(), 2u);

    std::vector<float> three = two;
    three.push_back(0.75f);
    const SpectrumList spectra = partition_impulse(three, 256, fft, input);
    ASSERT_EQ(spectra.count(), 3u);
    EXPECT_EQ(spectra.bins(), 257u);
    // One sample of 0.75 followed by 511 zeros: every bin is 0.75.
    for (std::size_t k = 0; k < spectra.bins(); ++k) {
        EXPECT_FLOAT_EQ(spectra.re(2)[k], 0.75f) << k;
        EXPECT_FLOAT_EQ(spectra.im(2)[k], 0.0f) << k;
    }
}

TEST(Convolver, PartsUsedByImpulseLength) {
    struct Case {
        std::size_t length, first, tail;
    };
    // The first 256 taps need no partition. Taps up to 8192 go into blocks of 256, at most (8192 -
    // 256) / 256 = 31 of them, and the rest into tail blocks of 4096. So 257 taps need one
    // first-stage block, 8193 add a tail block and 12289 a second one.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{256, 0, 0}, Case{257, 1, 0}, Case{8192, 31, 0},
                         Case{8193, 31, 1}, Case{8192 + 4096, 31, 1}, Case{8192 + 4097, 31, 2}}) {
        const Convolver conv(std::vector<float>(c.length, 0.5f));
        EXPECT_EQ(conv.first_stage_partitions(), c.first) << c.length;
        EXPECT_EQ(conv.tail_partitions(), c.tail) << c.length;
    }
}

TEST(Convolver, SingleTapsScaleAndDelayExactly) {
    const auto x = noise(20000, 7);
    {
        Convolver c(std::vector<float>{0.5f});
        const auto y = run(c, x);
        // A tap among the first 256 is applied by plain multiplication, so the result is exact.
        for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], 0.5f * x[i]) << i;
    }
    // Delay 300 falls into the first stage and 9000 into the tail. Both pass through an FFT, hence
    // the small tolerance below.
    for (std::size_t delay : {300u, 9000u}) {
        std::vector<float> h(delay + 1, 0.0f);
        h[delay] = 1.0f;
        Convolver c(h);
        const auto y = run(c, x);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float want = i >= delay ? x[i - delay] : 0.0f;
            ASSERT_NEAR(y[i], want, 2e-6) << "delay " << delay << " at " << i;
        }
    }
}

TEST(Convolver, EmptyImpulseGivesSilence) {
    Convolver c(std::vector<float>{});
    for (float x : noise(1000, 2)) ASSERT_EQ(c.process(x), 0.0f);
}

// Random impulses around every boundary of the three parts, against a direct sum.
TEST(Convolver, MatchesDirectConvolution) {
    const auto x = noise(24000, 11);
    for (std::size_t length : {1u, 2u, 255u, 256u, 257u, 300u, 511u, 512u, 513u, 8191u, 8192u, 8193u, 12288u, 12289u, 20000u}) {
        const auto h = noise(length, static_cast<unsigned>(length));
        Convolver c(h);
        const auto y = run(c, x);
        const auto want = direct(h, x, x.size());
        // The first output already holds the first product, so the block processing adds no
        // latency.
        EXPECT_EQ(y[0], h[0] * x[0]) << length;
        double worst = 0;
        for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(y[i] - want[i]));
        EXPECT_LE(worst, 1e-5 * l1(h)) << length;
    }
}

TEST(Convolver, ResetSilencesAndStartsAfresh) {
    // 10000 taps fill the first stage and reach into the tail, so the reset has state to clear in
    // every part.
    const auto h = noise(10000, 5);
    const auto x = noise(12000, 6);
    Convolver c(h);
    run(c, x);
    convolver_reset(c);
    // 20000 zeros outlast the impulse, so anything left in a delayed block would have come out by
    // the end.
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(c.process(0.0f), 0.0f) << i;
    // 20000 is no multiple of 256, so this reset comes in the middle of a block. The output must
    // still equal that of a new convolver bit for bit.
    convolver_reset(c);
    Convolver fresh(h);
    const auto again = run(c, x);
    const auto want = run(fresh, x);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(again[i], want[i]) << i;
}

TEST(Convolver, ProcessingAllocatesNothing) {
    const auto h = noise(3 * 48000, 9);
    Convolver c(h);
    const auto x = noise(48000, 10);
    float sink = 0;
    base::testing::AllocationCounter counter;
    // Infinity or NaN in any output would persist in the sum, so the one check at the end covers
    // every sample.
    for (float v : x) sink += c.process(v);
    convolver_reset(c);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    EXPECT_TRUE(std::isfinite(sink));
}


// Random impulses around every boundary of the three parts and up to two seconds long, over 3 s
// of noise at 48 kHz, against scipy's fftconvolve in double precision.
TEST(Convolver, AgreesWithScipyFftconvolve) {
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    base::testing::TempFolder folder("convolver");
    const auto x = noise(3 * 48000, 21);
    ASSERT_TRUE(testing::write_floats(folder.path / "input.f32", x));
    std::ofstream cases(folder.path / "cases.txt");
    for (std::size_t length : {1u, 255u, 256u, 257u, 300u, 511u, 512u, 8191u, 8192u, 8193u, 12288u, 12289u, 20000u, 96000u}) {
        const auto h = noise(length, static_cast<unsigned>(length) + 7);
        Convolver c(h);
        const auto y = run(c, x);
        // Checked here because it must hold exactly, while the script compares against a
        // double-precision result.
        EXPECT_EQ(y[0], h[0] * x[0]) << length;
        const std::string name = "h" + std::to_string(length);
        ASSERT_TRUE(testing::write_floats(folder.path / (name + ".h"), h));
        ASSERT_TRUE(testing::write_floats(folder.path / (name + ".y"), y));
        // The name links the impulse in .h with the output in .y; the input is shared by all cases
        // and written once.
        cases << name << "\n";
    }
    cases.close();
    EXPECT_EQ(testing::run_dsp_check("fftconvolve_check.py", {folder.path}), 0);
}

}  // namespace
}  // namespace ortle::audio
