#include "ortle/audio/engine/test_sweep.hpp"

#include <gtest/gtest.h>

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
    for (float gain : {1.0f, -0.5f}) {
        auto match = analyse_test_sweep(sweep, recording_with(gain));
        ASSERT_TRUE(match) << gain;
        EXPECT_EQ(match->offset, 1000u) << gain;
        EXPECT_NEAR(match->correlation, 1.0f, 1e-5f) << gain;
        EXPECT_GT(match->ratio, 1.5f) << gain;
    }
    EXPECT_FALSE(analyse_test_sweep(sweep, std::vector<float>(40000, 0.0f)));
    EXPECT_FALSE(analyse_test_sweep(sweep, std::vector<float>(sweep.begin(), sweep.end() - 1)));
    EXPECT_FALSE(analyse_test_sweep(std::vector<float>(100, 0.0f), std::vector<float>(1000, 0.1f)));
    EXPECT_FALSE(analyse_test_sweep({}, std::vector<float>(1000, 0.1f)));
}

TEST(TestSweep, PeakInDecibelsFullScale) {
    EXPECT_EQ(peak_dbfs(std::vector<float>{0.5f, -1.0f}), 0.0);
    EXPECT_NEAR(peak_dbfs(std::vector<float>{0.25f}), -12.0412, 1e-4);
    EXPECT_EQ(peak_dbfs({}), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(peak_dbfs(std::vector<float>{0.0f, std::numeric_limits<float>::quiet_NaN()}),
              -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace ortle::audio
