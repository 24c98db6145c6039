#include "ortle/audio/dsp/loudness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "ebur128_reference.hpp"

namespace ortle::audio {
namespace {

constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

using testing::Ebur128Meter;
using testing::ebur128_stereo_meter;
using testing::ebur128_true_peak_db;

// A stereo signal made frame by frame: fills (left, right) for frame i at the rate.
using Signal = std::function<void(std::size_t i, double rate, float& left, float& right)>;

float db(double level) { return static_cast<float>(std::pow(10.0, level / 20.0)); }

Signal sine_signal(double hz, double level_db, bool both, double phase = 0.0) {
    return [=](std::size_t i, double rate, float& l, float& r) {
        const float v = db(level_db) * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase));
        l = v;
        r = both ? v : 0.0f;
    };
}

// Tone bursts in the manner of the EBU's test signals: a loud middle between quiet parts that
// the relative gate drops, and a part under the absolute gate.
Signal bursts() {
    return [](std::size_t i, double rate, float& l, float& r) {
        const double t = static_cast<double>(i) / rate;
        const double level = t < 4 ? -36 : t < 8 ? -23 : t < 12 ? -36 : t < 14 ? -80 : -26;
        const float v = db(level) * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * t));
        l = r = v;
    };
}

Signal noise(double level_db) {
    auto rng = std::make_shared<std::mt19937>(17);
    return [=](std::size_t, double, float& l, float& r) {
        std::normal_distribution<float> dist(0.0f, db(level_db));
        l = dist(*rng);
        r = dist(*rng);
    };
}

struct LoudnessCase {
    std::string name;
    Signal signal;
    double seconds;
};

// Streams the signal through both meters in 100 ms pieces and compares them once a second.
void compare_with_reference(const LoudnessCase& c, std::uint32_t rate) {
    SCOPED_TRACE(c.name + " at " + std::to_string(rate));
    LoudnessMeter meter = new_loudness_meter(rate);
    Ebur128Meter ref = ebur128_stereo_meter(rate);
    const std::size_t piece = rate / 10;
    const auto pieces = static_cast<std::size_t>(c.seconds * 10);
    std::vector<float> left(piece), right(piece), interleaved(2 * piece);
    std::size_t frame = 0;
    for (std::size_t p = 1; p <= pieces; ++p) {
        for (std::size_t i = 0; i < piece; ++i, ++frame) {
            c.signal(frame, rate, left[i], right[i]);
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        loudness_meter_push(meter, left, right);
        ebur128_add_frames_float(ref.get(), interleaved.data(), piece);
        if (p % 10 != 0 && p != pieces) continue;
        const LoudnessReadings got = loudness_readings(meter);
        double momentary = 0, short_term = 0, integrated = 0;
        ebur128_loudness_momentary(ref.get(), &momentary);
        ebur128_loudness_shortterm(ref.get(), &short_term);
        ebur128_loudness_global(ref.get(), &integrated);
        const auto near = [](double a, double b) { return (std::isinf(a) && std::isinf(b)) || std::abs(a - b) <= 0.1; };
        EXPECT_PRED2(near, got.momentary, momentary) << "after " << p << " pieces";
        if (p >= 30) {
            EXPECT_PRED2(near, got.short_term, short_term) << "after " << p << " pieces";
        }
        EXPECT_PRED2(near, got.integrated, integrated) << "after " << p << " pieces";
        EXPECT_NEAR(got.true_peak, ebur128_true_peak_db(ref.get()), 0.2) << "after " << p << " pieces";
    }
}

TEST(LoudnessMeter, AgreesWithLibebur128) {
    const std::vector<LoudnessCase> cases = {
        {"stereo sine", sine_signal(1000, -20, true), 5},
        {"one-channel sine", sine_signal(997, -12, false), 5},
        {"tone bursts", bursts(), 18},
        {"noise", noise(-24), 5},
        // Near a quarter of the rate, with the samples off the crests: peaks lie between samples.
        {"inter-sample peaks", sine_signal(11000, -1, true, std::numbers::pi / 4), 1},
        {"quarter-rate peaks",
         [](std::size_t i, double, float& l, float& r) {
             static constexpr float pattern[] = {0.7f, 0.7f, -0.7f, -0.7f};
             l = r = pattern[i % 4];
         },
         1},
    };
    for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
        for (const LoudnessCase& c : cases)
            compare_with_reference(c, rate);
    }
}

TEST(LoudnessMeter, KWeightingAt48kHzIsThePublishedFilter) {
    const KWeighting k = k_weighting_coefficients(48000.0);
    EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-8);
    EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-8);
    EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-8);
    EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-8);
    EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-8);
    EXPECT_EQ(k.high_pass.b0, 1.0);
    EXPECT_EQ(k.high_pass.b1, -2.0);
    EXPECT_EQ(k.high_pass.b2, 1.0);
    EXPECT_NEAR(k.high_pass.a1, -1.99004745483398, 1e-8);
    EXPECT_NEAR(k.high_pass.a2, 0.99007225036621, 1e-8);
    EXPECT_EQ(k.shelf.x1, 0.0);
    EXPECT_EQ(k.high_pass.y2, 0.0);
}

TEST(LoudnessMeter, ShortInputHasOnlyATruePeak) {
    LoudnessMeter meter = new_loudness_meter(48000);
    std::vector<float> l(48000 * 39 / 100), r(l.size(), 0.0f);
    const Signal s = sine_signal(1000, 20.0 * std::log10(0.5), false);
    for (std::size_t i = 0; i < l.size(); ++i) s(i, 48000, l[i], r[i]);
    loudness_meter_push(meter, l, r);
    const LoudnessReadings got = loudness_readings(meter);
    EXPECT_EQ(got.momentary, kMinusInf);
    EXPECT_EQ(got.short_term, kMinusInf);
    EXPECT_EQ(got.integrated, kMinusInf);
    EXPECT_NEAR(got.true_peak, 20.0 * std::log10(0.5), 0.01);
}

TEST(LoudnessMeter, FullScaleSineReadsAboutMinus3OnOneChannelAnd0OnBoth) {
    for (const bool both : {false, true}) {
        std::vector<float> interleaved;
        const Signal s = sine_signal(997, 0, both);
        for (std::size_t i = 0; i < 48000 * 2; ++i) {
            float l = 0, r = 0;
            s(i, 48000, l, r);
            interleaved.push_back(l);
            interleaved.push_back(r);
        }
        const LoudnessReadings got = measure_loudness(interleaved, 48000);
        const double want = both ? 0.0 : -3.0;
        EXPECT_NEAR(got.momentary, want, 0.1) << both;
        EXPECT_NEAR(got.integrated, want, 0.1) << both;
    }
}

TEST(LoudnessMeter, SilenceReadsNothingAndMinus200dBTP) {
    const std::vector<float> silence(2 * 48000 * 4, 0.0f);
    const LoudnessReadings got = measure_loudness(silence, 48000);
    EXPECT_EQ(got.momentary, kMinusInf);
    EXPECT_EQ(got.short_term, kMinusInf);
    EXPECT_EQ(got.integrated, kMinusInf);
    EXPECT_DOUBLE_EQ(got.true_peak, -200.0);
}

TEST(TruePeak, FindsPeaksBetweenSamplesAndSkipsNaN) {
    TruePeakDetector d = new_true_peak_meter();
    float most = 0;
    static constexpr float pattern[] = {0.7f, 0.7f, -0.7f, -0.7f};
    for (int i = 0; i < 64; ++i) most = std::max(most, true_peak_step(d, pattern[i % 4], 0.0f));
    EXPECT_GT(most, 0.95f);

    // Each phase has unity gain at DC: a constant reads as itself.
    TruePeakDetector flat = new_true_peak_meter();
    float level = 0;
    for (int i = 0; i < 64; ++i) level = true_peak_step(flat, 0.25f, -0.25f);
    EXPECT_NEAR(level, 0.25f, 1e-6f);

    TruePeakDetector with_nan = new_true_peak_meter();
    EXPECT_EQ(true_peak_step(with_nan, std::numeric_limits<float>::quiet_NaN(), 0.5f), 0.5f);
}

template <std::size_t N>
std::vector<std::uint32_t> bits_of(const std::array<float, N>& values) {
    std::vector<std::uint32_t> out;
    for (const float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

// The steps taken a batch at a time find, piece by piece, what the steps one frame at a time
// find, to the bit, and leave the detector as they do: whatever the pieces' lengths (shorter and
// longer than a batch and the taps), with a lone sample at either side of a batch's edge, NaN
// and infinity among the samples.
TEST(TruePeak, BatchedStepsReadAsSingleSteps) {
    constexpr std::size_t kFrames = 3000;
    std::mt19937 rng(190);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> noise_l(kFrames), noise_r(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        noise_l[i] = uniform(rng);
        noise_r[i] = 0.5f * uniform(rng);
    }
    const auto lone = [](std::size_t at) {
        std::vector<float> v(kFrames, 0.0f);
        v[at] = 0.8f;
        return v;
    };
    std::vector<float> with_nan = noise_l, with_inf = noise_r;
    with_nan[700] = std::numeric_limits<float>::quiet_NaN();
    with_inf[1500] = -std::numeric_limits<float>::infinity();
    struct Signal {
        const char* name;
        std::vector<float> left, right;
    };
    const std::vector<Signal> signals = {
        {"noise", noise_l, noise_r},
        {"lone sample before a batch edge", lone(kTruePeakBatch - 1), std::vector<float>(kFrames, 0.0f)},
        {"lone sample after a batch edge", std::vector<float>(kFrames, 0.0f), lone(kTruePeakBatch)},
        {"lone sample late", lone(2 * kTruePeakBatch + 5), lone(7)},
        {"NaN", with_nan, noise_r},
        {"infinity", noise_l, with_inf},
    };
    const std::vector<std::size_t> pieces = {1, 7, 23, 24, 63, 64, 65, 130, 1000};
    for (const Signal& signal : signals) {
        SCOPED_TRACE(signal.name);
        TruePeakDetector one = new_true_peak_meter();
        TruePeakDetector batched = new_true_peak_meter();
        std::size_t at = 0;
        for (std::size_t k = 0; at < kFrames; ++k) {
            const std::size_t count = std::min(pieces[k % pieces.size()], kFrames - at);
            float want = 0;
            for (std::size_t i = at; i < at + count; ++i)
                want = std::max(want, true_peak_step(one, signal.left[i], signal.right[i]));
            const float got = true_peak_steps(batched, std::span(signal.left).subspan(at, count),
                                              std::span(signal.right).subspan(at, count));
            ASSERT_EQ(got, want) << count << " frames from " << at;
            ASSERT_EQ(batched.position, one.position) << "after " << at + count;
            // Bit patterns: a NaN in the history equals itself.
            ASSERT_EQ(bits_of(batched.left), bits_of(one.left)) << "after " << at + count;
            ASSERT_EQ(bits_of(batched.right), bits_of(one.right)) << "after " << at + count;
            at += count;
        }
        EXPECT_EQ(true_peak_flush(batched), true_peak_flush(one));
    }
}

// Sines of −6.02 dBFS at 48 kHz, faded in and out over 1000 samples so that no edge rings,
// against the largest magnitude on their quarter-sample grid worked out offline from the sine
// itself; the grid's own shortfall from the crest (up to 0.15 dB at 12 kHz) is what a 4×
// oversampling meter reads, ffmpeg's ebur128 filter included, and what the live meter reads. A
// whole render's measure reads the crest itself.
TEST(TruePeak, SinesReadTheirQuarterSampleGrid) {
    struct LoudnessCase {
        double hz, phase_degrees, grid_db;
    };
    const LoudnessCase cases[] = {
        {1000, 0.0, -6.0206},   {1000, 45.0, -6.0206},  {1000, 80.0, -6.0211}, {6000, 22.5, -6.0206},
        {6000, 60.0, -6.0392},  {6000, 80.0, -6.0227},  {12000, 0.0, -6.0206}, {12000, 45.0, -6.0206},
        {12000, 60.0, -6.0952}, {12000, 80.0, -6.1536}, {18000, 0.0, -6.0206}, {18000, 22.5, -6.0206},
        {18000, 60.0, -6.0392}, {18000, 80.0, -6.0227},
    };
    constexpr std::size_t frames = 9600;
    for (const LoudnessCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hz << " Hz at " << c.phase_degrees << "°");
        std::vector<float> samples(2 * frames);
        float sample_peak = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double fade = std::min({1.0, static_cast<double>(i) / 1000.0, static_cast<double>(frames - 1 - i) / 1000.0});
            const double v = 0.5 * fade *
                             std::sin(2.0 * std::numbers::pi * c.hz * static_cast<double>(i) / 48000.0 +
                                      c.phase_degrees * std::numbers::pi / 180.0);
            samples[2 * i] = static_cast<float>(v);
            sample_peak = std::max(sample_peak, std::abs(samples[2 * i]));
        }
        LoudnessMeter live = new_loudness_meter(48000);
        std::vector<float> left(frames), right(frames, 0.0f);
        for (std::size_t i = 0; i < frames; ++i) left[i] = samples[2 * i];
        loudness_meter_push(live, left, right);
        const double read = loudness_readings(live).true_peak;
        EXPECT_NEAR(read, c.grid_db, 0.03);
        // Never below the samples themselves.
        EXPECT_GE(read, 20.0 * std::log10(sample_peak) - 1e-4);
        EXPECT_NEAR(measure_loudness(samples, 48000).true_peak, 20.0 * std::log10(0.5), 0.01);
    }
}

// A full-scale pair at the end of the input is still read: the grid points the interpolator
// holds back are flushed.
TEST(TruePeak, TheLastSamplesPeaksAreRead) {
    std::vector<float> samples(2 * 48000, 0.0f);
    samples[samples.size() - 4] = 0.9f;
    samples[samples.size() - 2] = 0.9f;
    EXPECT_GT(measure_loudness(samples, 48000).true_peak, 20.0 * std::log10(0.9) + 0.3);
}

TEST(LoudnessMeter, OddInterleavedValueIsIgnored) {
    std::vector<float> samples;
    const Signal s = sine_signal(440, -10, true);
    for (std::size_t i = 0; i < 48000; ++i) {
        float l = 0, r = 0;
        s(i, 48000, l, r);
        samples.push_back(l);
        samples.push_back(r);
    }
    const LoudnessReadings even = measure_loudness(samples, 48000);
    samples.push_back(1.0f);
    const LoudnessReadings odd = measure_loudness(samples, 48000);
    EXPECT_EQ(odd.momentary, even.momentary);
    EXPECT_EQ(odd.integrated, even.integrated);
    EXPECT_EQ(odd.true_peak, even.true_peak);
}

// At 10 Hz a block is one sample, so hours of blocks are quick to push.
TEST(LoudnessMeter, LiveHistoryKeepsAnHourAndAllocatesNothing) {
    LoudnessMeter meter = new_loudness_meter(10);
    ASSERT_EQ(meter.block_length, 1u);
    std::vector<float> loud(1000, 0.5f);
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 40; ++i) {
        loudness_meter_push(meter, loud, loud);
        EXPECT_GE(meter.history.size(), std::min<std::size_t>((i + 1) * 1000, 32400));
        EXPECT_LE(meter.history.size(), 36000u);
        (void)loudness_readings(meter);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(meter.total_blocks, 40000u);

    loudness_meter_restart(meter, 48000);
    EXPECT_EQ(meter.history.size(), 0u);
    EXPECT_EQ(meter.block_length, 4800u);
    EXPECT_EQ(loudness_readings(meter).true_peak, -200.0);
}

TEST(LoudnessMeter, WidensThePublishedLevels) {
    const auto wide = widen_levels_to_f64({-23.5f, -20.25f, -std::numeric_limits<float>::infinity(), 0.5f});
    EXPECT_EQ(wide[0], -23.5);
    EXPECT_EQ(wide[1], -20.25);
    EXPECT_EQ(wide[2], kMinusInf);
    EXPECT_EQ(wide[3], 0.5);
}

// A 70-minute export whose first ten minutes are 6 dB quieter: the whole of it counts, as it
// does for libebur128, where an hour's cap would have measured the last hour only. (4 kHz keeps
// the signal small; both meters derive their filters for any rate the same way.)
TEST(MeasureLoudness, LongExportCountsEveryBlock) {
    constexpr std::uint32_t rate = 4000;
    const std::size_t frames = std::size_t{70} * 60 * rate;
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float level = i < std::size_t{10} * 60 * rate ? 0.25f : 0.5f;
        const float v = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * 500.0 * static_cast<double>(i % rate) / rate));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    Ebur128Meter ref(ebur128_init(2, rate, EBUR128_MODE_I));
    ebur128_add_frames_float(ref.get(), samples.data(), frames);
    double want = 0;
    ebur128_loudness_global(ref.get(), &want);

    const LoudnessReadings got = measure_loudness(samples, rate);
    EXPECT_NEAR(got.integrated, want, 0.1);

    // The live meter keeps its cap and so reads the louder last hour.
    LoudnessMeter live = new_loudness_meter(rate);
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
    }
    loudness_meter_push(live, left, right);
    EXPECT_GT(loudness_readings(live).integrated, want + 0.3);
}

}  // namespace
}  // namespace ortle::audio
