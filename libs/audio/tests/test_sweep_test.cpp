/*
 * Checks the generated sweep's length and envelope, the search that finds it in a recording, and
 * the peak reading in decibels. The search first gets clean copies at a known offset and inputs
 * with nothing to find, then noisy recordings, where its answer must equal both the delay put in
 * and numpy's correlation peak. That last test hands its data to Python as raw float files in a
 * temporary folder.
 */
#include "ortle/audio/engine/test_sweep.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dsp_oracles.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace ortle::audio {
namespace {

TEST(TestSweep, IsFourTenthsOfASecondWithFadesAndAQuarterPeak) {
    const std::vector<float> sweep = test_sweep_samples(48000);
    ASSERT_EQ(sweep.size(), 19200u);
    EXPECT_EQ(sweep[0], 0.0f);
    float largest = 0.0f;
    for (float x : sweep) largest = std::max(largest, std::fabs(x));
    EXPECT_LE(largest, 0.25f);
    EXPECT_GT(largest, 0.249f);
    // The fade in must stay under a straight line over 240 samples, 5 ms at 48 kHz: sample 120 may
    // reach 0.125 at most. The 1e-7 allows for float rounding.
    for (std::size_t i = 1; i < 240; ++i) EXPECT_LE(std::fabs(sweep[i]), 0.25f * static_cast<float>(i) / 240.0f + 1e-7f);
    EXPECT_EQ(test_sweep_samples(44100).size(), 17640u);
}

TEST(TestSweep, IsFoundWhereItStartsAndNotInSilence) {
    const std::vector<float> sweep = test_sweep_samples(48000);
    auto recording_with = [&](float gain) {
        std::vector<float> recording(1000, 0.0f);
        for (float x : sweep) recording.push_back(x * gain);
        recording.insert(recording.end(), 5000, 0.0f);
        return recording;
    };
    // The negative gain is a recording with its polarity inverted and at half level; the
    // correlation must still come out near +1, so neither sign nor level may count.
    for (float gain : {1.0f, -0.5f}) {
        auto match = analyse_test_sweep(sweep, recording_with(gain));
        ASSERT_TRUE(match) << gain;
        EXPECT_EQ(match->offset, 1000u) << gain;
        EXPECT_NEAR(match->correlation, 1.0f, 1e-5f) << gain;
        EXPECT_GT(match->ratio, 1.5f) << gain;
    }
    // No match when either side is silent, when the recording is one sample shorter than the sweep
    // so that no position fits, or when the sweep is empty.
    EXPECT_FALSE(analyse_test_sweep(sweep, std::vector<float>(40000, 0.0f)));
    EXPECT_FALSE(analyse_test_sweep(sweep, std::vector<float>(sweep.begin(), sweep.end() - 1)));
    EXPECT_FALSE(analyse_test_sweep(std::vector<float>(100, 0.0f), std::vector<float>(1000, 0.1f)));
    EXPECT_FALSE(analyse_test_sweep({}, std::vector<float>(1000, 0.1f)));
}

TEST(TestSweep, PeakInDecibelsFullScale) {
    EXPECT_EQ(peak_dbfs(std::vector<float>{0.5f, -1.0f}), 0.0);
    EXPECT_NEAR(peak_dbfs(std::vector<float>{0.25f}), -12.0412, 1e-4);
    EXPECT_EQ(peak_dbfs({}), -std::numeric_limits<double>::infinity());
    // The NaN is passed over, so the reading is that of silence and not NaN.
    EXPECT_EQ(peak_dbfs(std::vector<float>{0.0f, std::numeric_limits<float>::quiet_NaN()}),
              -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace ortle::audio

namespace ortle::audio {
namespace {

// Random delays and gains in noise: the offset found is where numpy.correlate peaks.
TEST(TestSweep, AgreesWithNumpysCorrelationPeakInNoise) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    base::testing::TempFolder folder("sweep");
    const std::vector<float> sweep = test_sweep_samples(48000);
    ASSERT_TRUE(testing::write_floats(folder.path / "sweep.f32", sweep));
    std::mt19937 random(38);
    std::string offsets;
    for (int i = 0; i < 6; ++i) {
        const std::size_t delay = std::uniform_int_distribution<std::size_t>(0, 20000)(random);
        // Odd rounds invert the sweep. At the lowest gain its peak of 0.25 shrinks to 0.0125,
        // close to the noise's deviation of 0.01, so the match has to come from the whole length.
        const float gain = std::uniform_real_distribution<float>(0.05f, 1.0f)(random) * (i % 2 == 0 ? 1.0f : -1.0f);
        std::normal_distribution<float> noise(0.0f, 0.01f);
        std::vector<float> recording(delay + sweep.size() + 3000);
        for (float& s : recording) s = noise(random);
        for (std::size_t k = 0; k < sweep.size(); ++k) recording[delay + k] += gain * sweep[k];
        auto match = analyse_test_sweep(sweep, recording);
        ASSERT_TRUE(match) << delay;
        EXPECT_EQ(match->offset, delay);
        ASSERT_TRUE(testing::write_floats(folder.path / ("recording" + std::to_string(i) + ".f32"), recording));
        offsets += std::to_string(match->offset) + " ";
    }
    // The offsets are listed in the order of the recording numbers, which the script relies on. In
    // 'valid' mode the index of the peak is the offset itself, and the absolute value lets
    // inverted sweeps count.
    const int status = testing::run_python_script(*python, folder.path, "import numpy as np\n"
        "ref = np.fromfile('sweep.f32', dtype=np.float32).astype(np.float64)\n"
        "ours = [int(x) for x in '" + offsets + "'.split()]\n"
        "for i, offset in enumerate(ours):\n"
        "    rec = np.fromfile('recording%d.f32' % i, dtype=np.float32).astype(np.float64)\n"
        "    theirs = int(np.argmax(np.abs(np.correlate(rec, ref, 'valid'))))\n"
        "    if theirs != offset:\n"
        "        print(i, offset, theirs)\n"
        "        sys.exit(1)\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ortle::audio
