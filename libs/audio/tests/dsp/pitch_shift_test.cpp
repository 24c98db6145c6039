/*
 * Tests the transposer pitch_shift_take, the TakeSource reader and the Lanczos resampler
 * ratio_resample. The transposer is checked for limits, lengths, level and pitch, and through
 * detail::pitch_shift_take_with, which accepts the resampler as a function, for how often and on
 * which thread it resamples. Those injected resamplers share the globals resample_calls and caller
 * with their tests, which set them before the call. The last two tests write raw floats to a
 * temporary folder for a Python script to judge, and skip without numpy and scipy.
 */
#include "dsp_oracles.hpp"
#include "ortle/audio/dsp/pitch_shift.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <atomic>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kRateHz;
using testing::sine;
const std::string kLimit = "Transpose goes up to two octaves either way.";

TEST(PitchShift, RefusesMoreThanTwoOctaves) {
    const std::vector<float> x = sine(4800, 440);
    struct Case {
        double semitones;
        bool accepted;
    };
    // The bounds themselves are accepted. NaN needs its own case because it compares false with
    // everything, so a plain "greater than 24" check would let it through.
    for (const Case c : {Case{24.0, true}, Case{-24.0, true}, Case{24.01, false}, Case{-24.01, false},
                         Case{std::numeric_limits<double>::quiet_NaN(), false},
                         Case{std::numeric_limits<double>::infinity(), false}}) {
        const auto got = pitch_shift_take(x, x, kRateHz, c.semitones);
        EXPECT_EQ(got.has_value(), c.accepted) << c.semitones;
        if (!got) {
            EXPECT_EQ(got.error(), kLimit);
        }
    }
}

TEST(PitchShift, NoShiftGivesTheInputBack) {
    const std::vector<float> l = sine(1000, 440), r = sine(900, 330);
    // Shifts of 1e-10 semitones count as none: the results are compared exactly, with the left
    // side cut to the 900 samples both channels have.
    for (const double semitones : {0.0, 1e-10, -1e-10}) {
        const auto got = pitch_shift_take(l, r, kRateHz, semitones);
        ASSERT_TRUE(got) << semitones;
        EXPECT_EQ(got->first, std::vector<float>(l.begin(), l.begin() + 900));
        EXPECT_EQ(got->second, r);
    }
    // One empty channel makes the common length zero, so the 900 samples on the right are dropped
    // too.
    const auto empty = pitch_shift_take({}, r, kRateHz, 5.0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->first.empty());
    EXPECT_TRUE(empty->second.empty());
}

TEST(PitchShift, KeepsTheShorterLength) {
    // An odd length does not survive a round trip by itself: an octave halves 24001 to 12000.5, so
    // the result has to be fitted to the exact count.
    const std::vector<float> l = sine(30000, 440), r = sine(24001, 660);
    for (const double semitones : {12.0, -12.0, 7.0, -24.0, 24.0, 0.5}) {
        const auto got = pitch_shift_take(l, r, kRateHz, semitones);
        ASSERT_TRUE(got) << semitones;
        EXPECT_EQ(got->first.size(), 24001u) << semitones;
        EXPECT_EQ(got->second.size(), 24001u) << semitones;
    }
}

// Away from the take's ends, where windows reach past the material, a constant stays constant.
TEST(PitchShift, ConstantStaysConstant) {
    const std::vector<float> x(48000, 0.25f);
    for (const double semitones : {12.0, -12.0, 5.0, -7.0}) {
        const auto got = pitch_shift_take(x, x, kRateHz, semitones);
        ASSERT_TRUE(got);
        for (std::size_t i = 6000; i < 42000; ++i) ASSERT_NEAR(got->first[i], 0.25f, 1e-4f) << semitones << " at " << i;
    }
}

// Atomic because the resampler may run on a worker thread as well as on the caller's.
std::atomic<int> resample_calls{0};

// Delegates to the real resampler, so the output can still be compared with that of
// pitch_shift_take.
std::vector<float> counting_resampler(std::span<const float> x, double ratio) {
    ++resample_calls;
    return ratio_resample(x, ratio);
}

TEST(PitchShift, IdenticalChannelsAreResampledOnce) {
    const std::vector<float> x = sine(20000, 440);
    resample_calls = 0;
    const auto same = detail::pitch_shift_take_with(x, x, kRateHz, 3.0, &counting_resampler);
    ASSERT_TRUE(same);
    EXPECT_EQ(resample_calls, 1);
    EXPECT_EQ(same->first, same->second);

    std::vector<float> y = x;
    // Only the last sample is NaN, so the channels can be told apart only by comparing them to the
    // very end.
    y[19999] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> z = y;
    resample_calls = 0;
    ASSERT_TRUE(detail::pitch_shift_take_with(y, z, kRateHz, 3.0, &counting_resampler));
    EXPECT_EQ(resample_calls, 2);  // a NaN sample never counts as equal

    const auto plain = pitch_shift_take(x, x, kRateHz, 3.0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->first, same->first);
}

// Set before the call that starts the worker and only read after that, so it needs no lock.
std::thread::id caller;

// Throws only off the calling thread, so one channel succeeds while the other fails.
std::vector<float> failing_worker(std::span<const float> x, double ratio) {
    if (std::this_thread::get_id() != caller) throw std::runtime_error("out of memory");
    return ratio_resample(x, ratio);
}

TEST(PitchShift, AFailingWorkerFailsTheWholeCall) {
    caller = std::this_thread::get_id();
    // The channels must differ; identical ones would be resampled once and need no second result.
    // The exception has to be caught inside the worker, since one escaping a std::thread ends the
    // process, and its text comes back behind a prefix.
    const std::vector<float> l = sine(20000, 440), r = sine(20000, 550);
    const auto got = detail::pitch_shift_take_with(l, r, kRateHz, -5.0, &failing_worker);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "resampling thread: out of memory");
}

TEST(TakeSource, ReadsTheNearestSamplesInsideTheTake) {
    const std::vector<float> l = {1, 2, 3, 4}, r = {10, 20, 30, 40, 50};
    TakeSource source(l, r, 10.0);
    struct Case {
        double time;
        std::vector<float> left, right;
    };
    // At 10 samples a second the start index is the time times 10, rounded: 0.14 gives 1, 0.15
    // gives 2. The shorter channel sets the length, so the right side's 50 is never read and index
    // 4 is already silence. NaN reads from the start, and times too large for an integer index
    // give silence.
    const std::vector<Case> cases = {
        {0.0, {1, 2, 3}, {10, 20, 30}},     {0.14, {2, 3, 4}, {20, 30, 40}},  {0.15, {3, 4, 0}, {30, 40, 0}},
        {-0.1, {0, 1, 2}, {0, 10, 20}},     {-0.5, {0, 0, 0}, {0, 0, 0}},     {0.4, {0, 0, 0}, {0, 0, 0}},
        {std::numeric_limits<double>::quiet_NaN(), {1, 2, 3}, {10, 20, 30}},
        {1e300, {0, 0, 0}, {0, 0, 0}},      {-1e300, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<float> a(3, 0.0f), b(3, 0.0f);
        source.read(c.time, a, b);
        EXPECT_EQ(a, c.left) << c.time;
        EXPECT_EQ(b, c.right) << c.time;
    }
}

TEST(Lanczos, TableEnds) {
    const auto table = lanczos_table();
    // The last entry repeats the one before it, so reading a pair of neighbours from index 16384
    // stays inside the table.
    ASSERT_EQ(table.size(), 16386u);
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_EQ(table[16384], table[16385]);
    EXPECT_NEAR(table[16384], 0.0f, 1e-12f);
    EXPECT_EQ(lanczos_table().data(), table.data());  // one table for the process
}

TEST(Lanczos, LengthsAndPassThrough) {
    const std::vector<float> x = sine(1001, 1000);
    struct Case {
        double ratio;
        std::size_t length;
    };
    // A ratio above 1 shortens. The length is the quotient rounded to nearest, halves up: 1001 / 2
    // = 500.5 gives 501, 1001 / 1.5 = 667.3 gives 667, 1001 / 3 = 333.7 gives 334.
    for (const Case c : {Case{2.0, 501}, Case{0.5, 2002}, Case{1.5, 667}, Case{3.0, 334}}) {
        EXPECT_EQ(ratio_resample(x, c.ratio).size(), c.length) << c.ratio;
    }
    EXPECT_EQ(ratio_resample(x, 1.0000000000001), x);
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(ratio_resample(x, bad).empty()) << bad;
    }
    EXPECT_TRUE(ratio_resample({}, 2.0).empty());
    // A lone sample has no neighbours under the kernel, yet it must keep its full level in both
    // output samples.
    EXPECT_EQ(ratio_resample(std::vector<float>{0.75f}, 0.5), (std::vector<float>{0.75f, 0.75f}));
}

TEST(Lanczos, ConstantStaysConstantToTheEdges) {
    const std::vector<float> x(3000, -0.6f);
    for (const double ratio : {0.25, 0.5, 0.8, 1.25, 2.0, 4.0}) {
        const auto y = ratio_resample(x, ratio);
        // Unlike the transposer's constant test, this one covers the first and last samples too,
        // where part of the kernel hangs over the edge and must not pull the level down.
        for (std::size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], -0.6f, 1e-6f) << ratio << " at " << i;
    }
}


// The strongest partial of a transposed 440 Hz tone, found with numpy's FFT.
TEST(PitchShift, MovesThePitchAsNumpyHearsIt) {
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    base::testing::TempFolder folder("pitch");
    const std::vector<float> left = sine(48000, 440), right = sine(48000, 440, 0.25f);
    std::ofstream cases(folder.path / "cases.txt");
    for (const double semitones : {12.0, -12.0, 7.0, -7.0}) {
        const auto got = pitch_shift_take(left, right, kRateHz, semitones);
        ASSERT_TRUE(got);
        // Twelve semitones double the frequency, so +7 expects 440 * 2^(7/12), about 659.3 Hz, and
        // -12 expects 220 Hz.
        const double hz = 440.0 * std::exp2(semitones / 12.0);
        for (const auto& [side, samples] : {std::pair{"l", &got->first}, std::pair{"r", &got->second}}) {
            const std::string name = "shift" + std::to_string(static_cast<int>(semitones)) + side;
            // The middle half second, away from the ends where windows reach past the take.
            ASSERT_TRUE(testing::write_floats(folder.path / (name + ".f32"), std::span(*samples).subspan(12000, 24000)));
            cases << name << " 48000 " << hz << " 0.005\n";
        }
    }
    // The stream is still in scope, so it must be closed here for its buffered lines to reach the
    // disk before the script reads them.
    cases.close();
    EXPECT_EQ(testing::run_dsp_check("frequency_check.py", {folder.path}), 0);
}

// The kernel table against numpy.sinc; ratios 2 and 0.5 on a 1 kHz sine against resample_poly.
TEST(Lanczos, AgreesWithNumpyAndResamplePoly) {
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    base::testing::TempFolder folder("lanczos");
    ASSERT_TRUE(testing::write_floats(folder.path / "table.f32", lanczos_table()));
    const std::vector<float> x = sine(4800, 1000);
    ASSERT_TRUE(testing::write_floats(folder.path / "sine.f32", x));
    std::ofstream ratios(folder.path / "ratios.txt");
    // Kept as text so that the file name and the line in ratios.txt are spelled alike;
    // std::to_string would turn 2 into 2.000000.
    for (const char* ratio : {"2", "0.5"}) {
        ASSERT_TRUE(testing::write_floats(folder.path / ("ratio_" + std::string(ratio) + ".f32"),
                                          ratio_resample(x, std::stod(ratio))));
        ratios << ratio << "\n";
    }
    ratios.close();
    EXPECT_EQ(testing::run_dsp_check("lanczos_check.py", {folder.path}), 0);
}

}  // namespace
}  // namespace ortle::audio
