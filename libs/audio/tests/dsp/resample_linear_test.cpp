/*
 * Checks resample_linear and resampled_length against small tables worked by hand, and
 * resample_linear also against numpy on random signals. The tables pin the exact rules: what
 * happens on empty input, past the last sample, at a zero rate and on overflow. The numpy
 * comparison passes its signals and steps through files in a temporary folder, and is skipped
 * where python3 with numpy and scipy is not found.
 */
#include "ortle/audio/dsp/resample_linear.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "dsp_oracles.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

TEST(ResampleLinear, Examples) {
    struct Case {
        std::vector<float> input;
        double step;
        std::size_t length;
        std::vector<float> expected;
    };
    // Output sample k reads the input at position k × step. In the last row the step 0.25 gives
    // positions 0, 0.25, 0.5 and 0.75 between 2 and 4, so 2, 2.5, 3 and 3.5; from position 1 on
    // there is no next sample and 4 is held. Empty input gives zeros of the asked length.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, 0.5, 8, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3}},
        {{0, 10}, 2.0, 1, {0}},
        {{4, -1, 7, 0.25f}, 1.0, 4, {4, -1, 7, 0.25f}},
        {{}, 0.5, 3, {0, 0, 0}},
        {{2, 4}, 0.25, 8, {2, 2.5f, 3, 3.5f, 4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        // Exact equality works because these steps and samples are binary fractions that a float
        // holds without rounding.
        EXPECT_EQ(resample_linear(c.input, c.step, c.length), c.expected);
    }
}

TEST(ResampledLength, WholeSecondsStayWhole) {
    struct Case {
        std::uint64_t count;
        std::uint32_t from;
        std::uint32_t to;
        std::uint64_t expected;
    };
    // The result is count × to / from rounded down: 48001 frames give 44100.9, so 44100, and a
    // single frame gives 0.92, so 0. A zero rate on either side gives 0, and a result too large
    // for 64 bits stops at the maximum instead of wrapping.
    const Case cases[] = {
        {48000, 48000, 44100, 44100},  // the quotient of doubles gives 44099 here
        {44100, 44100, 48000, 48000},
        {96000, 96000, 44100, 44100},
        {48001, 48000, 44100, 44100},
        {1, 48000, 44100, 0},
        {0, 48000, 44100, 0},
        {1000, 0, 44100, 0},
        {1000, 44100, 0, 0},
        {std::numeric_limits<std::uint64_t>::max(), 1, 2, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resampled_length(c.count, c.from, c.to), c.expected) << c.count << " " << c.from << "→" << c.to;
    }
    // Every whole second between the common rates.
    const std::uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    for (const std::uint32_t from : rates) {
        for (const std::uint32_t to : rates) {
            EXPECT_EQ(resampled_length(std::uint64_t{from} * 7, from, to), std::uint64_t{to} * 7);
        }
    }
}

// numpy.interp over random signals and steps (the last sample held past the end).
TEST(ResampleLinear, AgreesWithNumpyInterp) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    base::testing::TempFolder dir("resample_linear");
    std::mt19937 random(11230);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    const double steps[] = {0.3, 0.91875, 1.0, 1.0884353741496597, 2.0, 3.7};
    std::vector<float> input(5000);
    for (float& v : input) v = sample(random);
    ASSERT_TRUE(testing::write_floats(dir.path / "input.f32", input));
    std::vector<double> step_list;
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        // Truncated just as the script's int(len(x) / step), which asserts the same length. Step
        // 0.3 gives 16666 samples, the last at position 4999.5, past the final input sample 4999,
        // so the held end is covered too.
        const auto length = static_cast<std::size_t>(static_cast<double>(input.size()) / steps[k]);
        const std::vector<float> out = resample_linear(input, steps[k], length);
        ASSERT_TRUE(testing::write_floats(dir.path / ("out" + std::to_string(k) + ".f32"), out));
        step_list.push_back(steps[k]);
    }
    // Steps travel as doubles so that the script multiplies by the very same values.
    ASSERT_TRUE(testing::write_doubles(dir.path / "steps.f64", step_list));
    const char* script = R"(
import numpy as np
x = np.fromfile('input.f32', dtype=np.float32).astype(np.float64)
steps = np.fromfile('steps.f64', dtype=np.float64)
for k, step in enumerate(steps):
    ours = np.fromfile('out%d.f32' % k, dtype=np.float32)
    assert len(ours) == int(len(x) / step), (k, len(ours))
    expected = np.interp(np.arange(len(ours)) * step, np.arange(len(x)), x)
    err = np.max(np.abs(ours - expected))
    assert err < 1e-6, (k, err)
)";
    // A failed assert in the script ends Python with a non-zero status, which fails the test here.
    EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
}

}  // namespace
}  // namespace ortle::audio
