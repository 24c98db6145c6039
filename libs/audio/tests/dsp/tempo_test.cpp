#include "ortle/audio/dsp/tempo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp_oracles.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;

// Runs sox with `effects` after a null input and reads the result back as raw floats.
std::vector<float> sox_made(const fs::path& folder, const std::string& name, int rate,
                            const std::vector<fs::path>& effects) {
    const fs::path out = folder / (name + ".f32");
    // The rate goes on the null input too, so sox makes the sound at that rate (no resampling).
    std::vector<fs::path> args = {"-R", "-r", std::to_string(rate), "-c", "1", "-n", "-r", std::to_string(rate), "-c", "1",
                                  "-b", "32", "-e", "floating-point", "-t", "raw", out};
    args.insert(args.end(), effects.begin(), effects.end());
    EXPECT_EQ(base::testing::run_program(*testing::sox_program(), args), 0) << name;
    return testing::read_floats(out);
}

class Tempo : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::sox_program()) GTEST_SKIP() << "sox is not installed";
    }
    base::testing::TempFolder folder{"tempo"};
};

TEST_F(Tempo, BurstsEveryHalfSecondAre120WithTheFirstBeatOnTheFirstBurst) {
    // 20 ms bursts of 1 kHz every 0.5 s, the first at 0.25 s, ten seconds at 8 kHz.
    const auto samples = sox_made(folder.path, "bursts120", 8000,
                                  {"synth", "0.02", "sine", "1000", "pad", "0.25", "0.23", "repeat", "19"});
    ASSERT_EQ(samples.size(), 80000u);
    const auto estimate = detect_tempo(samples, 8000);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->bpm, 120.0);
    EXPECT_NEAR(estimate->first_beat, 0.25, 1e-9);
    EXPECT_EQ(estimate->confidence, 1.0);
    EXPECT_NE(std::find(estimate->alternatives.begin(), estimate->alternatives.end(), 60.0),
              estimate->alternatives.end());
}

TEST_F(Tempo, BurstsEverySecondAre60WithTheFirstBeatOnTheFirstBurst) {
    const auto samples = sox_made(folder.path, "bursts60", 8000,
                                  {"synth", "0.02", "sine", "1000", "pad", "0.1", "0.88", "repeat", "9"});
    ASSERT_EQ(samples.size(), 80000u);
    const auto estimate = detect_tempo(samples, 8000);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->bpm, 60.0);
    EXPECT_NEAR(estimate->first_beat, 0.1, 1e-9);
    EXPECT_EQ(estimate->alternatives, std::vector<double>{120.0});
}

// Clicks that start on the first sample have their first beat there, at every tempo: the first
// click has no frame before it to rise from, and a grid a beat later must not win for it.
TEST_F(Tempo, ClicksFromTheFirstSampleHaveTheirFirstBeatOnIt) {
    for (const double bpm : {60.0, 90.0, 100.0, 120.0, 150.0}) {
        SCOPED_TRACE(bpm);
        const double beat = 60.0 / bpm;
        const int beats = static_cast<int>(12.0 / beat);
        const auto samples =
            sox_made(folder.path, "clicks_from_0", 8000,
                     {"synth", "0.02", "sine", "1000", "pad", "0", std::to_string(beat - 0.02), "repeat",
                      std::to_string(beats - 1)});
        const auto estimate = detect_tempo(samples, 8000);
        ASSERT_TRUE(estimate);
        EXPECT_NEAR(estimate->bpm, bpm, 0.005 * bpm);
        EXPECT_LE(estimate->first_beat, 0.02);
    }
}

TEST_F(Tempo, TooShortOrSilentGivesNothing) {
    const auto bursts = sox_made(folder.path, "short", 8000,
                                 {"synth", "0.02", "sine", "1000", "pad", "0.25", "0.23", "repeat", "19"});
    ASSERT_GE(bursts.size(), 31920u);
    EXPECT_FALSE(detect_tempo(std::span<const float>(bursts.data(), 31920), 8000));  // 3.99 s
    EXPECT_FALSE(detect_tempo(std::vector<float>(8000 * 30, 0.0f), 8000));
    EXPECT_FALSE(detect_tempo({}, 44100));
    // A steady tone whose 10 ms frames all carry the same energy.
    const auto drone = sox_made(folder.path, "drone", 8000, {"synth", "10", "sine", "400"});
    EXPECT_FALSE(detect_tempo(drone, 8000));
}

// Clicks at `bpm` in white noise, 30 s at 44.1 kHz; the clicks start at 0.1 s.
std::vector<float> clicks_in_noise(const fs::path& folder, double bpm) {
    const double rest = 60.0 / bpm - 0.005 - 0.1;
    const int repeats = static_cast<int>(30.0 / (60.0 / bpm)) + 1;
    auto clicks = sox_made(folder, "clicks", 44100,
                           {"synth", "0.005", "sine", "2000", "pad", "0.1", std::to_string(rest), "repeat",
                            std::to_string(repeats), "trim", "0", "30"});
    const auto noise = sox_made(folder, "noise", 44100, {"synth", "30", "whitenoise", "vol", "0.05"});
    EXPECT_EQ(clicks.size(), noise.size());
    for (std::size_t i = 0; i < std::min(clicks.size(), noise.size()); ++i) clicks[i] = 0.5f * (clicks[i] + noise[i]);
    return clicks;
}

// aubio's tempo of the samples; none when aubio-tools is not installed.
std::optional<double> aubio_tempo(const fs::path& folder, const std::vector<float>& samples) {
    const auto aubio = base::testing::find_program("aubio");
    if (!aubio) return std::nullopt;
    const fs::path raw = folder / "aubio_in.f32";
    const fs::path wav = folder / "aubio_in.wav";
    if (!testing::write_floats(raw, samples)) return std::nullopt;
    if (base::testing::run_program(*testing::sox_program(), {"-t", "raw", "-r", "44100", "-c", "1", "-b", "32", "-e",
                                                             "floating-point", raw, "-b", "32", wav}) != 0) {
        return std::nullopt;
    }
    const auto out = base::testing::program_output(*aubio, {"tempo", wav});
    if (!out) return std::nullopt;
    return std::stod(*out);  // "99.70 bpm"
}

TEST_F(Tempo, ClicksInNoiseWithinHalfAPercentAndAubioAgreesUpToAFactorOfTwo) {
    for (double bpm : {97.5, 143.0}) {
        const auto samples = clicks_in_noise(folder.path, bpm);
        const auto estimate = detect_tempo(samples, 44100);
        ASSERT_TRUE(estimate) << bpm;
        EXPECT_NEAR(estimate->bpm, bpm, 0.005 * bpm);
        EXPECT_GE(estimate->first_beat, 0.0);
        EXPECT_LT(estimate->first_beat, 60.0 / estimate->bpm) << bpm;
        EXPECT_GT(estimate->confidence, 0.0);
        const auto theirs = aubio_tempo(folder.path, samples);
        if (!theirs) {
            ADD_FAILURE() << "aubio (aubio-tools) gave no tempo";
            continue;
        }
        // aubio's own estimate is coarser (it reads 99.7 for 97.5); it may also pick the half or double.
        const double ratio = estimate->bpm / *theirs;
        const double nearest = std::min({std::fabs(ratio - 1), std::fabs(ratio - 2), std::fabs(ratio - 0.5)});
        EXPECT_LT(nearest, 0.05 * ratio) << bpm << " against aubio's " << *theirs;
    }
}

}  // namespace
}  // namespace ortle::audio
