// The curves of the effect editors: the compressor's line against numpy's float32 evaluation of
// its closed form, the equaliser's and amp's points against their processors on the same grid,
// the grid against its exact values, and the writing of the points.

#include "effects/effect_curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "ortle/audio/dsp/amp.hpp"
#include "ortle/audio/dsp/equaliser.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::effect_curves_test {
namespace {

namespace bt = base::testing;

// numpy's float32 evaluation, one line of numbers per case: the compressor's 121 (x, y) pairs
// for the parameters given as "threshold ratio knee makeup" (each clamped as the processor
// clamps it). It uses only float32 additions, subtractions, multiplications, divisions and
// comparisons of numpy scalars, which IEEE 754 rounds correctly on every machine, so its numbers
// are those of the curve's own float arithmetic exactly, whatever numpy's SIMD code.
constexpr const char* kScript = R"py(import sys
import numpy as np
f = np.float32
def clamp(v, lo, hi):
    return f(min(max(f(v), f(lo)), f(hi)))
for line in open(sys.argv[1]):
    t, r, k, m = line.split()
    T, R, K, M = clamp(t, -60, 0), clamp(r, 1, 20), clamp(k, 0, 24), clamp(m, 0, 24)
    K = max(K, f(0))
    out = []
    for i in range(121):
        x = f(i) * f(0.5) - f(60)
        d = x - T
        if f(2) * d < -K:
            g = f(0)
        else:
            s = f(1) / max(R, f(1)) - f(1)
            if K > 0 and f(2) * d <= K:
                g = s * ((d + K / f(2)) * (d + K / f(2))) / (f(2) * K)
            else:
                g = s * d
        y = (g + x) + M
        out += [repr(float(x)), repr(float(y))]
    print(" ".join(out))
)py";

struct CompressorCase {
    const char* name;
    project::CurveParams params;
    const char* numpy;  // the same parameters, each present, as the script reads them
};

const CompressorCase kCases[] = {
    {"defaults", {}, "-18 4 6 0"},
    {"knee 0, ratio 1", {{"knee", 0.0f}, {"ratio", 1.0f}, {"makeup", 3.0f}}, "-18 1 0 3"},
    {"ratio 0.5", {{"ratio", 0.5f}}, "-18 0.5 6 0"},
    {"threshold 10", {{"threshold", 10.0f}}, "10 4 6 0"},
    {"a wide knee", {{"threshold", -30.0f}, {"ratio", 3.0f}, {"knee", 12.0f}, {"makeup", 5.5f}, {"x", 9.0f}},
     "-30 3 12 5.5"},
};

std::vector<float> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<float> out;
    for (std::string word; in >> word;) out.push_back(static_cast<float>(std::stod(word)));
    return out;
}

// The script's lines; none without python3-numpy.
std::optional<std::vector<std::string>> numpy_lines() {
    const auto python = bt::python_with_modules("numpy");
    if (!python) return std::nullopt;
    bt::TempFolder dir("curves");
    std::ofstream(dir.path / "curves.py") << kScript;
    {
        std::ofstream cases(dir.path / "cases.txt");
        for (const CompressorCase& c : kCases) cases << c.numpy << "\n";
    }
    auto out = bt::program_output(*python, {dir.path / "curves.py", dir.path / "cases.txt"});
    EXPECT_TRUE(out) << "the script failed";
    if (!out) return std::vector<std::string>{};
    std::vector<std::string> lines;
    std::istringstream in(*out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(EffectCurves, CompressorAgainstNumpy) {
    const auto lines = numpy_lines();
    if (!lines) GTEST_SKIP() << "python3 with numpy is not installed";
    ASSERT_EQ(lines->size(), std::size(kCases));
    for (std::size_t c = 0; c < std::size(kCases); ++c) {
        SCOPED_TRACE(kCases[c].name);
        const std::vector<CurvePoint> points = compressor_curve(kCases[c].params);
        const std::vector<float> expected = numbers((*lines)[c]);
        ASSERT_EQ(points.size(), 121u);
        ASSERT_EQ(expected.size(), 242u);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i][0], expected[2 * i]) << i;
            EXPECT_EQ(points[i][1], expected[2 * i + 1]) << i;
        }
    }
}

// The grid is 20 · 1000^(i / 127) Hz computed in float: i / 127 rounded to float is off by at
// most half a unit in its last place, 2^-25 below 1, which moves 1000^e by ln(1000) · 2^-25 of
// itself; powf is within one unit (2^-23 of the value) and the product by 20 within half of one.
// The reference is the same power in double, whose own error is some 2^-52 of the value and
// negligible here, so the bound holds on any machine and for any correct libm.
TEST(EffectCurves, GridIsWithinItsRoundingOfTheExactFrequencies) {
    const std::span<const float> ours = curve_frequencies();
    ASSERT_EQ(ours.size(), 128u);
    const double relative = std::log(1000.0) * std::ldexp(1.0, -25) + 1.5 * std::ldexp(1.0, -23);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const double exact = 20.0 * std::pow(1000.0, static_cast<double>(i) / 127.0);
        EXPECT_LE(std::fabs(static_cast<double>(ours[i]) - exact), exact * relative) << i;
    }
    EXPECT_EQ(ours.front(), 20.0f);
    EXPECT_LE(std::fabs(ours.back() - 20000.0f), std::nextafter(20000.0f, 1e9f) - 20000.0f);
}

TEST(EffectCurves, TheDefaultCompressorLine) {
    for (const CurvePoint& p : compressor_curve({})) {
        const float x = p[0];
        const float y = p[1];
        if (x <= -21.0f) {
            EXPECT_EQ(y, x) << x;
        } else if (x < -15.0f) {
            EXPECT_LT(y, x) << x;
        } else {
            EXPECT_FLOAT_EQ(y, x - 0.75f * (x + 18.0f)) << x;
        }
    }
    // Nothing lies above a threshold clamped to 0 dB: the line is y = x.
    for (const CurvePoint& p : compressor_curve({{"threshold", 10.0f}, {"knee", 0.0f}})) EXPECT_EQ(p[1], p[0]);
}

TEST(EffectCurves, EqualiserAndAmpAreTheirProcessorsPoints) {
    const project::CurveParams eq_params = {{"b1on", 1.0f}, {"b1freq", 90.0f}, {"b3gain", -6.0f}, {"b03q", 4.0f},
                                            {"output", 2.0f}, {"nothing", 5.0f}};
    audio::ParametricEq eq(48000);
    for (const auto& [name, value] : eq_params) audio::set_param_by_name(eq, name, value);
    const std::vector<float> eq_levels = eq.eq_response_points(curve_frequencies());
    const std::vector<CurvePoint> eq_points = eq_response(eq_params);
    ASSERT_EQ(eq_points.size(), 128u);
    for (std::size_t i = 0; i < eq_points.size(); ++i) {
        EXPECT_EQ(eq_points[i][0], curve_frequencies()[i]);
        EXPECT_EQ(eq_points[i][1], eq_levels[i]);
    }
    EXPECT_NE(eq_response({}), eq_points);

    const project::CurveParams amp_params = {{"bass", 9.0f}, {"treble", -30.0f}, {"mid", 4.0f}};
    audio::Amp amp(48000);
    for (const auto& [name, value] : amp_params) audio::set_param_by_name(amp, name, value);
    const std::vector<float> amp_levels = amp.amp_tone_points(curve_frequencies());
    const std::vector<CurvePoint> amp_points = amp_tone(amp_params);
    ASSERT_EQ(amp_points.size(), 128u);
    for (std::size_t i = 0; i < amp_points.size(); ++i) EXPECT_EQ(amp_points[i][1], amp_levels[i]);
    EXPECT_NE(amp_tone({}), amp_points);
}

TEST(EffectCurves, PointsAreWrittenInShortestSinglePrecision) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<CurvePoint> points = {{20.0f, -inf}, {nan, 0.71f}, {-60.0f, 1e-7f}};
    EXPECT_EQ(curve_points_json(points), "[[20.0,null],[null,0.71],[-60.0,1e-7]]");
    EXPECT_EQ(curve_points_json({}), "[]");
}

}  // namespace
}  // namespace ortle::desktop::effect_curves_test
