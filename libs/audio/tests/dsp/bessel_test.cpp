/*
 * Checks the Bessel function bessel_i0 and the 16 half-band taps against fixed values, and then
 * against numpy and scipy through a Python script that reads both from a temporary folder. That
 * last test is skipped when Python lacks those packages.
 */
#include "ortle/audio/dsp/bessel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp_oracles.hpp"
#include "ortle/audio/dsp/drive.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

TEST(BesselI0, KnownValues) {
    EXPECT_EQ(bessel_i0(0.0), 1.0);
    // The tolerance is relative: 1e-12 of 427.56 allows an error of about 4.3e-10.
    EXPECT_NEAR(bessel_i0(8.0), 427.56411572180474, 427.56411572180474 * 1e-12);
    EXPECT_EQ(bessel_i0(-3.0), bessel_i0(3.0));
    EXPECT_EQ(bessel_i0(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(bessel_i0(std::numeric_limits<double>::quiet_NaN())));
}

TEST(BesselI0, HalfBandTapsAreSymmetricAndSumToHalf) {
    const auto h = half_band_taps();
    float sum = 0.0f;
    for (std::size_t k = 0; k < 16; ++k) {
        // k runs over all 16 taps because the sum needs each one, so every mirrored pair is
        // compared twice.
        EXPECT_FLOAT_EQ(h[k], h[15 - k]) << k;
        sum += h[k];
    }
    EXPECT_NEAR(sum, 0.5f, 1e-6f);
    // The taps nearest the middle carry the most weight and alternate in sign outwards.
    EXPECT_GT(h[7], 0.3f);
    EXPECT_LT(h[6], 0.0f);
    EXPECT_GT(h[5], 0.0f);
}

TEST(BesselI0, AgreesWithNumpy) {
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    base::testing::TempFolder dir("kaiser");
    std::vector<double> pairs;
    for (const double x : {0.0, 1e-6, 0.5, 1.0, 2.5, 4.0, 7.999, 8.0, 9.0, 12.0, 20.0, 35.0, 50.0, -6.0}) {
        // Argument and result alternate in one flat list, so their order here is the file's
        // format.
        pairs.push_back(x);
        pairs.push_back(bessel_i0(x));
    }
    ASSERT_TRUE(testing::write_doubles(dir.path / "i0.f64", pairs));
    const auto taps = half_band_taps();
    ASSERT_TRUE(testing::write_floats(dir.path / "taps.f32", taps));
    EXPECT_EQ(testing::run_dsp_check("kaiser_check.py", {dir.path}), 0);
}

}  // namespace
}  // namespace ortle::audio
