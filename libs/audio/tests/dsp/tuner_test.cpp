/*
 * Plays synthetic and sox-made tones through a Tuner and compares the pitch on its shared meter
 * with the known frequency, in cents. Signals come from a generator of summed sines or a sox file,
 * pass through a helper that feeds them in blocks, and come back as one number, with 0 standing
 * for no reading. A tuner keeps its window between calls, so a test that feeds the same object
 * twice continues one stream and the frame counts add up until a reset. Muting is covered too,
 * since it changes the output but not the reading.
 */
#include "ortle/audio/dsp/tuner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "dsp_oracles.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

// Each call starts at phase zero, so two tones fed one after the other usually meet with a jump in
// phase. Amplitudes are linear with full scale at 1: 0.001 is 20 × log10(0.001) = −60 dBFS.
std::vector<float> tone(std::initializer_list<std::pair<double, double>> partials, double rate, std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0.0;
        for (const auto& [freq, amplitude] : partials) v += amplitude * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate);
        x[i] = static_cast<float>(v);
    }
    return x;
}

// Feeds the signal on both channels in blocks and returns the reading afterwards.
float reading_after(Tuner& tuner, std::vector<float> x, std::size_t block = 64) {
    // The tuner works in place on both spans, so the signal is taken by value and the right
    // channel gets its own copy. The last block may be short: 4095 frames in blocks of 64 end with
    // one of 63.
    std::vector<float> right = x;
    for (std::size_t at = 0; at < x.size(); at += block) {
        const std::size_t n = std::min(block, x.size() - at);
        tuner.process(std::span(x).subspan(at, n), std::span(right).subspan(at, n));
    }
    return tuner.shared_meter()->load();
}

// An octave too high is +1200, and 2 cents at 110 Hz is about 0.13 Hz. A reading of 0 gives minus
// infinity, which fails a check for nearness but passes a check for being far off.
double cents(double read, double want) { return 1200.0 * std::log2(read / want); }

TEST(Tuner, Lags) {
    struct Case {
        std::uint32_t rate;
        std::size_t min, max;
    };
    // The limits grow with the sample rate up to the last case: four times 315 would be 1260 at
    // 192000, but the longest lag stops at 1024.
    for (const Case c : {Case{48000, 9, 315}, Case{44100, 8, 290}, Case{96000, 18, 631}, Case{8000, 2, 52},
                         Case{192000, 36, 1024}}) {
        const Tuner t(c.rate);
        EXPECT_EQ(t.min_lag(), c.min) << c.rate;
        EXPECT_EQ(t.max_lag(), c.max) << c.rate;
    }
}

TEST(Tuner, Readings) {
    struct Case {
        std::string what;
        std::vector<float> signal;
        double want;  // Hz; 0 for no reading
    };
    // In the harmonic cases the strongest partial is not the fundamental. Following it would read
    // 220 for 110, which is 1200 cents off, or 294 for 98, about 1902 cents off.
    const std::vector<Case> cases = {
        {"silence", std::vector<float>(4096, 0.0f), 0},
        {"a tone at -60 dBFS", tone({{220, 0.001}}, 48000, 4096), 0},
        {"a steady 110 Hz tone", tone({{110, 0.5}}, 48000, 4096), 110},
        {"a dominant second harmonic", tone({{110, 0.3}, {220, 0.7}}, 48000, 4096), 110},
        {"a dominant third harmonic", tone({{98, 0.2}, {196, 0.3}, {294, 0.6}}, 48000, 4096), 98},
        {"fewer than 4096 frames", tone({{440, 0.5}}, 48000, 4095), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tuner tuner(48000);
        const float read = reading_after(tuner, c.signal);
        // With a wanted pitch of 0 the ratio in cents() would divide by zero, so these cases
        // compare the meter itself, which must hold exactly 0.
        if (c.want == 0) {
            EXPECT_EQ(read, 0.0f);
        } else {
            EXPECT_NEAR(cents(read, c.want), 0.0, 2.0) << read;
        }
    }
}

TEST(Tuner, OutOfRangeToneGivesNoErrorAndNoTrueReading) {
    for (const double f : {30.0, 1500.0, 3000.0}) {
        Tuner tuner(48000);
        const float read = reading_after(tuner, tone({{f, 0.5}}, 48000, 8192));
        EXPECT_TRUE(std::isfinite(read));
        // A meter left at 0 passes here, its error being infinite. What must not appear is a pitch
        // within 50 cents, half a semitone, of the tone.
        EXPECT_GT(std::fabs(cents(read, f)), 50.0) << f << " read as " << read;
    }
}

TEST(Tuner, MuteSilencesButKeepsReading) {
    Tuner tuner(48000);
    set_param_by_name(tuner, "mute", 1);
    EXPECT_TRUE(tuner.mute());
    std::vector<float> l = tone({{196, 0.5}}, 48000, 8192), r = l;
    tuner.process(l, r);
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0f);
    EXPECT_EQ(*std::min_element(r.begin(), r.end()), 0.0f);
    // The output is all zeros by now, so the pitch has to be taken from the input before the mute
    // overwrites it.
    EXPECT_NEAR(cents(tuner.shared_meter()->load(), 196), 0.0, 2.0);
    // 0.2 lies below the threshold of 0.5 and so unmutes. The next block must then come through
    // bit for bit.
    set_param_by_name(tuner, "mute", 0.2f);
    std::vector<float> a = tone({{196, 0.5}}, 48000, 64), b = a;
    const std::vector<float> before = a;
    tuner.process(a, b);
    EXPECT_EQ(a, before);
    set_param_by_name(tuner, "Mute", 1);
    EXPECT_FALSE(tuner.mute());
}

// However the audio arrives (one frame, odd sizes, a second at once), the window stays within its
// capacity and the reading follows the newest tone.
TEST(Tuner, BlockSizesAndTrimming) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{333}, std::size_t{4095}, std::size_t{48000}}) {
        SCOPED_TRACE(block);
        Tuner tuner(48000);
        EXPECT_NEAR(cents(reading_after(tuner, tone({{440, 0.5}}, 48000, 48000), block), 440), 0.0, 2.0);
        // The same tuner goes straight on to a lower tone. A reading left over from 440 Hz would
        // be about 1900 cents too high.
        EXPECT_NEAR(cents(reading_after(tuner, tone({{146.83, 0.5}}, 48000, 48000), block), 146.83), 0.0, 2.0);
    }
}

TEST(Tuner, ResetEmptiesTheWindow) {
    Tuner tuner(48000);
    reading_after(tuner, tone({{330, 0.5}}, 48000, 8192));
    ASSERT_GT(tuner.shared_meter()->load(), 0.0f);
    tuner.reset();
    EXPECT_EQ(tuner.shared_meter()->load(), 0.0f);
    // The window must fill again before the next reading.
    EXPECT_EQ(reading_after(tuner, tone({{330, 0.5}}, 48000, 4032)), 0.0f);
    // 4032 frames are 63 blocks of 64, one block short of 4096, so the first block of this call
    // completes the window. Had the reset left old frames behind, the reading above could have
    // come early.
    EXPECT_NEAR(cents(reading_after(tuner, tone({{330, 0.5}}, 48000, 1024)), 330), 0.0, 2.0);
}

// sox tones from low E on a bass to C6, sine and plucked, at 44.1 and 48 kHz. After 4096 frames
// (the first reading) sines are within ±2 cents, and plucked tones up to the guitar's high E
// within ±5 cents; higher plucked notes are still in their attack there and come within ±5 cents
// by the third reading (12288 frames).
TEST(Tuner, SoxTones) {
    const auto& sox = testing::sox_program();
    if (!sox) GTEST_SKIP() << "sox is not installed";
    base::testing::TempFolder dir("tuner");
    const std::vector<double> notes = {41.2, 55.0, 73.42, 98.0, 123.47, 164.81, 220.0, 293.66, 329.63, 440.0, 659.26, 880.0, 1046.5};
    double worst_sine = 0.0, worst_pluck = 0.0, worst_settled = 0.0;
    for (const std::uint32_t rate : {44100u, 48000u}) {
        for (const std::string kind : {"sine", "pluck"}) {
            for (const double f : notes) {
                SCOPED_TRACE(kind + " " + std::to_string(f) + " at " + std::to_string(rate));
                const auto file = dir.path / (kind + std::to_string(rate) + "_" + std::to_string(f) + ".raw");
                // -R makes sox seed its random numbers alike on each run, so the plucked tones are
                // repeatable. The output is headerless 32-bit float, which read_floats takes as it
                // is.
                ASSERT_EQ(base::testing::run_program(*sox, {"-R", "-n", "-r", std::to_string(rate), "-b", "32", "-e",
                                                            "floating-point", file, "synth", "3", kind, std::to_string(f)}),
                          0);
                std::vector<float> x = testing::read_floats(file);
                ASSERT_GE(x.size(), 12288u);
                Tuner tuner(rate);
                const double first = cents(reading_after(tuner, std::vector<float>(x.begin(), x.begin() + 4096)), f);
                // The tuner already holds the first 4096 frames, so these 8192 bring the stream to
                // 12288.
                const double third = cents(reading_after(tuner, std::vector<float>(x.begin() + 4096, x.begin() + 12288)), f);
                if (kind == "sine") {
                    EXPECT_LE(std::fabs(first), 2.0) << first << " cents";
                    worst_sine = std::max(worst_sine, std::fabs(first));
                } else {
                    // 329.63 is the highest note held to 5 cents this early. For 440 and above the
                    // first error only goes into worst_pluck for the printed summary.
                    if (f < 330.0) {
                        EXPECT_LE(std::fabs(first), 5.0) << first << " cents";
                    }
                    EXPECT_LE(std::fabs(third), 5.0) << third << " cents at the third reading";
                    worst_pluck = std::max(worst_pluck, std::fabs(first));
                    worst_settled = std::max(worst_settled, std::fabs(third));
                }
            }
        }
    }
    std::printf("tuner's worst error: sines %.2f cents after 4096 frames; plucked %.2f cents after 4096 frames, "
                "%.2f cents after 12288\n",
                worst_sine, worst_pluck, worst_settled);
}

// The mute follows value >= 0.5 in single precision (an unordered comparison is false); only the
// exact name "mute" reaches it.
TEST(Tuner, MuteComparisonAndName) {
    // The nearest float under 0.5 pins the threshold from below, as 0.5f itself must mute. NaN
    // must not mute, which rules out writing the test as "not less than 0.5".
    const float below_half = std::nextafter(0.5f, 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        bool muted;
    } values[] = {{1, true}, {0.5f, true}, {below_half, false}, {0, false}, {std::nanf(""), false}, {inf, true}, {-inf, false}};
    for (const auto& c : values) {
        Tuner tuner(48000);
        set_param_by_name(tuner, "mute", c.muted ? 0.0f : 1.0f);  // the call overwrites what was there
        set_param_by_name(tuner, "mute", c.value);
        EXPECT_EQ(tuner.mute(), c.muted) << c.value;
    }
    for (const char* name : {"Mute", "MUTE", "mute ", "mut", ""}) {
        Tuner tuner(48000);
        set_param_by_name(tuner, "mute", 1);
        set_param_by_name(tuner, name, 0);
        EXPECT_TRUE(tuner.mute()) << '"' << name << '"';
    }
    Tuner muted(48000);
    set_param_by_name(muted, "mute", 1);
    muted.reset();
    EXPECT_TRUE(muted.mute()) << "a reset keeps the mute";
}

}  // namespace
}  // namespace ortle::audio
