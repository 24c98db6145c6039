// Transforms planned from several threads at once, the resampler's table built on first use
// from several threads at once, and transpositions running side by side with their workers.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "ortle/audio/dsp/convolver.hpp"
#include "ortle/audio/dsp/pitch_shift.hpp"

namespace ortle::audio {
namespace {

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

std::vector<float> convolve(std::size_t taps, unsigned seed) {
    Convolver c(noise(taps, seed));
    const auto x = noise(20000, seed + 100);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = c.process(x[i]);
    return y;
}

// The first convolvers of the process plan their transforms while others run theirs.
TEST(DspConcurrency, ConvolversBuiltAndRunOnManyThreads) {
    const std::vector<std::size_t> taps = {300, 9000, 700, 12289, 5000, 8193};
    std::vector<std::vector<float>> got(taps.size());
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < taps.size(); ++i) {
            threads.emplace_back([&, i] { got[i] = convolve(taps[i], static_cast<unsigned>(i)); });
        }
        for (auto& t : threads) t.join();
    }
    for (std::size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(got[i], convolve(taps[i], static_cast<unsigned>(i))) << taps[i];
}

TEST(DspConcurrency, TranspositionsSideBySide) {
    const auto l = noise(24000, 1), r = noise(24000, 2);
    std::vector<base::Result<StereoSamples>> got;
    got.reserve(4);
    for (int i = 0; i < 4; ++i) got.emplace_back(StereoSamples{});
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, i] {
                got[static_cast<std::size_t>(i)] = pitch_shift_take(l, i % 2 ? l : r, 48000, 3.0 * (i + 1));
            });
        }
        for (auto& t : threads) t.join();
    }
    for (int i = 0; i < 4; ++i) {
        const auto want = pitch_shift_take(l, i % 2 ? l : r, 48000, 3.0 * (i + 1));
        ASSERT_TRUE(got[static_cast<std::size_t>(i)] && want);
        EXPECT_EQ(got[static_cast<std::size_t>(i)]->first, want->first) << i;
        EXPECT_EQ(got[static_cast<std::size_t>(i)]->second, want->second) << i;
    }
}

}  // namespace
}  // namespace ortle::audio
