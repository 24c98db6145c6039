// The tempo of a WAV file: click tracks made by sox at test time, checked against the clicks'
// own tempo and against aubio's beat tracker; the channels averaged; the three sentences; the
// answer's JSON form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ortle/audio/dsp/file_tempo.hpp"
#include "ortle/json/record/io.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {

namespace bt = ortle::base::testing;

namespace {

constexpr int kSoxRate = 44100;
constexpr int kClickSamples = 882;

// A click track: a 20 ms 1 kHz tone at every beat, `beats` beats at `bpm` (a whole number of
// samples a beat), in `channels` channels. Without dither (sox's is random), so that the same
// arguments always make the same samples.
std::filesystem::path click_track(const std::filesystem::path& sox, const std::filesystem::path& folder, int bpm,
                                  int beats, int channels) {
    const int period = kSoxRate * 60 / bpm;
    const auto path = folder / ("click" + std::to_string(bpm) + "x" + std::to_string(beats) + "c" +
                                std::to_string(channels) + ".wav");
    const int status = bt::run_program(
        sox, {"-V1", "-D", "-r", std::to_string(kSoxRate), "-n", "-c", std::to_string(channels), "-b", "16",
              path, "synth", std::to_string(kClickSamples) + "s", "sine", "1000", "pad", "0",
              std::to_string(period - kClickSamples) + "s", "repeat", std::to_string(beats - 1)});
    EXPECT_EQ(status, 0);
    return path;
}

// aubio's beat tracker's tempo: 60 over the median interval between the beats it finds.
std::optional<double> aubio_beat_bpm(const std::filesystem::path& file) {
    const auto aubio = bt::find_program("aubio");
    if (!aubio) return std::nullopt;
    const auto out = bt::program_output(*aubio, {"beat", "-B", "512", "-H", "256", file});
    if (!out) return std::nullopt;
    std::istringstream in(*out);
    std::vector<double> beats;
    for (double t; in >> t;) beats.push_back(t);
    if (beats.size() < 3) return std::nullopt;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    return 60.0 / gaps[gaps.size() / 2];
}

}  // namespace

TEST(FileTempo, ClickTracksAgainstTheClicksAndAubio) {
    const auto sox = bt::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    const bool have_aubio = bt::find_program("aubio").has_value();
    bt::TempFolder dir("file_tempo_test");
    for (const int bpm : {90, 120, 150}) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(bpm) + " BPM, " + std::to_string(channels) + " channels");
            const auto file = click_track(*sox, dir.path, bpm, bpm * 8 / 60, channels);
            auto estimate = file_tempo_op(file.string());
            ASSERT_TRUE(estimate) << estimate.error();
            EXPECT_NEAR(estimate->bpm, bpm, bpm * 0.01);
            EXPECT_EQ(estimate->bpm, std::round(estimate->bpm * 100) / 100) << "to the hundredth";
            EXPECT_GE(estimate->confidence, 0.0);
            EXPECT_LE(estimate->confidence, 1.0);
            EXPECT_GE(estimate->first_beat, 0.0);
            EXPECT_LT(estimate->first_beat, 60.0 / bpm + 0.05);
            if (have_aubio) {
                const auto reference = aubio_beat_bpm(file);
                ASSERT_TRUE(reference) << "aubio found no beats";
                EXPECT_NEAR(estimate->bpm, *reference, *reference * 0.01);
            }
        }
    }
    if (!have_aubio) GTEST_SKIP() << "aubio (aubio-tools) is not installed: checked against the clicks only";
}

TEST(FileTempo, ChannelsAreAveraged) {
    // Left the clicks, right the same clicks inverted: their average is silence.
    const auto sox = bt::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    bt::TempFolder dir("file_tempo_test");
    const auto mono = click_track(*sox, dir.path, 120, 16, 1);
    const auto cancelling = dir.path / "cancelling.wav";
    ASSERT_EQ(bt::run_program(*sox, {"-V1", "-D", mono, cancelling, "remix", "1", "1v-1"}), 0);
    auto estimate = file_tempo_op(cancelling.string());
    ASSERT_FALSE(estimate);
    EXPECT_EQ(estimate.error(), kNoSteadyBeat);
}

TEST(FileTempo, Sentences) {
    const auto sox = bt::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    bt::TempFolder dir("file_tempo_test");
    const std::string missing = (dir.path / "missing.wav").string();
    const std::string short_file = click_track(*sox, dir.path, 120, 6, 1).string();  // 3 s
    const std::string aiff = (dir.path / "clicks.aiff").string();
    ASSERT_EQ(bt::run_program(*sox, {short_file, aiff}), 0);
    struct Case {
        std::string path;
        std::string sentence;
    };
    const Case cases[] = {
        {missing, "Could not read " + missing + ": No such file or directory (os error 2)"},
        {short_file, std::string(kNoSteadyBeat)},
        {aiff, aiff + ": not a WAV file"},
    };
    for (const Case& c : cases) {
        auto estimate = file_tempo_op(c.path);
        ASSERT_FALSE(estimate) << c.path;
        EXPECT_EQ(estimate.error(), c.sentence);
    }
}

TEST(FileTempo, JsonKeysInOrder) {
    const TempoEstimate e{120.5, 0.25, 0.75, {60.25, 241.0}};
    EXPECT_EQ(json::write_compact(e), R"({"bpm":120.5,"firstBeat":0.25,"confidence":0.75,"alternatives":[60.25,241.0]})");
}

} // namespace ortle::audio
