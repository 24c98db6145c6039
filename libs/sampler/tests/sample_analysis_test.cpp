// Sample analysis: the note finder's starts against aubio's onsets and its pitches against
// aubio's YIN on sox plucks, the envelopes' NaN rule, the onset and end rules on built buffers,
// the velocity layers, the hit finder's padding and drop rule, and the attack classes.
#include "ortle/sampler/analysis/sample_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;
namespace fs = std::filesystem;

namespace {

constexpr float kAnalysisRate = 48000;

std::vector<float> sine(float freq, std::size_t count, float level = 0.5f, float rate = kAnalysisRate) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
    return out;
}

std::vector<float> silence_then(std::size_t gap, const std::vector<float>& sound) {
    std::vector<float> out(gap, 0.0f);
    out.insert(out.end(), sound.begin(), sound.end());
    return out;
}

std::vector<float> read_mono(const fs::path& path) {
    const auto bytes = bt::read_file_bytes(path);
    auto mono = audio::load_wav_samples(bytes);
    EXPECT_TRUE(mono) << mono.error();
    return mono ? mono->samples : std::vector<float>{};
}

// sox, run quietly with dither off; false when it is missing or fails.
bool sox(const std::vector<fs::path>& args) {
    const auto program = bt::find_program("sox");
    if (!program) return false;
    std::vector<fs::path> all{"-V1", "-D"};
    all.insert(all.end(), args.begin(), args.end());
    return bt::run_program(*program, all) == 0;
}

bool make_pluck(const fs::path& path, const std::string& note, const std::string& seconds = "0.6") {
    return sox({"-n", "-r", "48000", "-c", "1", "-b", "16", path, "synth", seconds, "pluck", note, "fade", "0", seconds,
                "0.1", "pad", "0.2", "0.1"});
}

TEST(SampleAnalysis, EnvelopesPassOverNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> x{0.5f, nan, -0.25f, 1.0f, nan};
    EXPECT_EQ(peak_envelope(x, 2), (std::vector<float>{0.5f, 1.0f, 0.0f}));
    // 0 before the buffer: the first step is 0.5; steps next to a NaN are NaN and passed over.
    EXPECT_EQ(slope_envelope(x, 2), (std::vector<float>{0.5f, 1.25f, 0.0f}));
    EXPECT_EQ(analysis_hop(48000), 240u);
    EXPECT_EQ(analysis_hop(44100), 220u);
    EXPECT_EQ(analysis_hop(100), 1u);
    EXPECT_EQ(analysis_hop(nan), 1u);
}

TEST(SampleAnalysis, NothingInSilenceOrUnderTheThreshold) {
    const struct {
        const char* what;
        std::vector<float> samples;
        bool hits;  // whether the hit finder (its threshold 0.005, 20 ms of padding) finds one
    } cases[] = {
        {"silence", std::vector<float>(48000, 0.0f), false},
        {"under both thresholds", silence_then(4800, sine(220, 24000, 0.004f)), false},
        {"under the instruments' threshold only", silence_then(4800, sine(220, 24000, 0.009f)), true},
        {"fewer than three frames", std::vector<float>(479, 0.9f), true},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(analyze_take_notes(c.samples, kAnalysisRate, kInstrumentAnalysis).empty());
        EXPECT_EQ(audio_to_notes(c.samples, kAnalysisRate).size(), c.hits ? 1u : 0u);
    }
}

TEST(SampleAnalysis, A440SineAndItsTimes) {
    // 100 ms of silence, then half a second of A4 ending abruptly.
    const auto x = silence_then(4800, sine(440, 24000));
    const auto notes = analyze_take_notes(x, kAnalysisRate, kInstrumentAnalysis);
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_TRUE(notes[0].pitch);
    EXPECT_NEAR(*notes[0].pitch, 69.0f, 0.05f);
    // The attack is in frame 20; the note starts one frame before it.
    EXPECT_EQ(notes[0].start, 19u * 240u);
    // It ends in the first frame from 50 ms on at or under a hundredth of its peak: the silence.
    EXPECT_EQ(notes[0].end, 28800u);
    EXPECT_NEAR(notes[0].peak, 0.5f, 1e-4f);
    // Ask for nothing higher than 300 Hz: a window too short for 28 Hz finds nothing at all.
    EXPECT_FALSE(estimate_pitch(std::span(x).subspan(7680, 2000), kAnalysisRate, 28, 1400));
}

TEST(SampleAnalysis, OnsetGapAndEndRules) {
    // Two bursts 30 ms apart: the second lies inside the 60 ms after the first onset and starts
    // no note, with the instrument settings; the hit settings (30 ms) see both.
    std::vector<float> two(48000, 0.0f);
    for (std::size_t i = 0; i < 480; ++i) two[4800 + i] = two[4800 + 1440 + i] = (i % 2 ? 0.8f : -0.8f);
    EXPECT_EQ(analyze_take_notes(two, kAnalysisRate, kInstrumentAnalysis).size(), 1u);
    EXPECT_EQ(analyze_take_notes(two, kAnalysisRate, kHitAnalysis).size(), 2u);

    // A soft note followed 40 ms later by a loud one: the first's peak is measured up to the
    // second onset and it ends at that onset's frame; a note that never fades ends with the buffer.
    std::vector<float> x(4800, 0.0f);
    const auto soft = sine(220, 1920, 0.2f);
    const auto loud = sine(330, 19200 + 7, 0.9f);
    x.insert(x.end(), soft.begin(), soft.end());
    x.insert(x.end(), loud.begin(), loud.end());
    TakeAnalysisSettings settings = kInstrumentAnalysis;
    settings.min_gap = 0.01f;
    const auto notes = analyze_take_notes(x, kAnalysisRate, settings);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].start, 19u * 240u);
    EXPECT_EQ(notes[1].start, 27u * 240u);
    EXPECT_EQ(notes[0].end, 28u * 240u);
    EXPECT_NEAR(notes[0].peak, 0.2f, 1e-3f);
    EXPECT_EQ(notes[1].end, x.size());
    EXPECT_NEAR(notes[1].peak, 0.9f, 1e-3f);
}

TEST(SampleAnalysis, PitchesMatchAubioYinOnPlucks) {
    const auto aubio = bt::find_program("aubiopitch");
    bt::TempFolder temp("sample_analysis");
    for (const char* note : {"E1", "A1", "D2", "G2"}) {
        SCOPED_TRACE(note);
        const fs::path file = temp.path / (std::string(note) + ".wav");
        if (!make_pluck(file, note)) GTEST_SKIP() << "sox is not installed";
        const auto x = read_mono(file);
        const auto notes = analyze_take_notes(x, kAnalysisRate, kInstrumentAnalysis);
        ASSERT_EQ(notes.size(), 1u);
        ASSERT_TRUE(notes[0].pitch);
        if (!aubio) GTEST_SKIP() << "aubio-tools is not installed";
        // aubio's YIN over the same window (60 to 260 ms after the start), its median in MIDI notes.
        const auto out = bt::program_output(*aubio, {"-p", "yin", "-u", "midi", "-B", "4096", "-H", "1024", "-l",
                                                     "0.2", "-i", file});
        ASSERT_TRUE(out);
        std::istringstream in(*out);
        std::vector<double> pitches;
        const double from = static_cast<double>(notes[0].start) / kAnalysisRate + 0.06;
        for (double t = 0, p = 0; in >> t >> p;)
            if (t >= from && t <= from + 0.2 && p > 0) pitches.push_back(p);
        ASSERT_FALSE(pitches.empty());
        std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2), pitches.end());
        EXPECT_NEAR(*notes[0].pitch, pitches[pitches.size() / 2], 0.1);
    }
}

TEST(SampleAnalysis, StartsMatchAubioOnsets) {
    const auto aubio = bt::find_program("aubioonset");
    bt::TempFolder temp("sample_analysis");
    const char* names[] = {"A2", "C3", "E3", "A3", "D3", "G2"};
    std::vector<fs::path> parts{"-n", "-r", "48000", "-c", "1", "-b", "16", temp.path / "lead.wav", "trim", "0", "0.3"};
    if (!sox(parts)) GTEST_SKIP() << "sox is not installed";
    std::vector<fs::path> join{temp.path / "lead.wav"};
    for (const char* n : names) {
        const fs::path file = temp.path / (std::string(n) + ".wav");
        ASSERT_TRUE(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", file, "synth", "0.45", "pluck", n, "fade", "0",
                         "0.45", "0.1", "pad", "0", "0.1"}));
        join.push_back(file);
    }
    join.push_back(temp.path / "seq.wav");
    ASSERT_TRUE(sox(join));
    const auto notes = analyze_take_notes(read_mono(temp.path / "seq.wav"), kAnalysisRate, kInstrumentAnalysis);
    ASSERT_EQ(notes.size(), 6u);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(notes[i].start) / kAnalysisRate, 0.3 + 0.55 * static_cast<double>(i), 0.01);
        ASSERT_TRUE(notes[i].pitch);
    }
    if (!aubio) GTEST_SKIP() << "aubio-tools is not installed";
    const auto out = bt::program_output(*aubio, {"-i", temp.path / "seq.wav"});
    ASSERT_TRUE(out);
    std::istringstream in(*out);
    std::vector<double> onsets;
    for (double t = 0; in >> t;) onsets.push_back(t);
    ASSERT_EQ(onsets.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        EXPECT_NEAR(static_cast<double>(notes[i].start) / kAnalysisRate, onsets[i], 0.01) << "note " << i;
}

TEST(SampleAnalysis, Layers) {
    const float a = 0.1f, b = 0.8f;
    const struct {
        const char* what;
        std::vector<float> levels;
        std::size_t layers;
        std::vector<std::size_t> expected;
    } cases[] = {
        {"a, a, b in four layers: no element in layer 1", {a, a, b}, 4, {0, 0, 2}},
        {"two groups in two layers", {0.9f, 0.05f, 0.06f, 0.85f}, 2, {1, 0, 0, 1}},
        {"all equal", {0.3f, 0.3f, 0.3f}, 3, {0, 0, 0}},
        {"one layer", {a, b}, 1, {0, 0}},
        {"no layers", {a, b}, 0, {0, 0}},
        {"nothing", {}, 4, {}},
        {"levels under 1e-6 count as 1e-6", {0.0f, 1e-7f, 0.5f}, 2, {0, 0, 1}},
        {"equal gaps: the lower pair's midpoint comes first", {0.001f, 0.01f, 0.1f}, 2, {0, 1, 1}},
        {"more layers than gaps", {a, b}, 4, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(assign_layers(c.levels, c.layers), c.expected);
    }
}

TEST(SampleAnalysis, HitAtTheFirstSampleAndTheDropRule) {
    // The first sample is the loudest: a hit at 0.
    std::vector<float> first(9600, 0.0f);
    for (std::size_t i = 0; i < 2400; ++i) first[i] = 0.9f * std::exp(-static_cast<float>(i) / 300.0f) * (i % 2 ? -1.0f : 1.0f);
    const auto at_zero = audio_to_notes(first, kAnalysisRate);
    ASSERT_EQ(at_zero.size(), 1u);
    EXPECT_EQ(at_zero[0].position, 0u);
    EXPECT_NEAR(at_zero[0].level, 0.9f, 1e-4f);

    // A click 100 ms in, refined to the sample where it jumps.
    std::vector<float> click(9600, 0.0f);
    for (std::size_t i = 0; i < 480; ++i) click[4801 + i] = (i % 2 ? -0.6f : 0.6f);
    const auto hits = audio_to_notes(click, kAnalysisRate);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].position, 4801u);

    // A smooth rise to 0.8 over 5 ms, then a buzz: the hit is placed at the buzz's first sharp
    // step, and kept only when the buzz after it reaches 0.8 of the rise's level before it.
    auto rise_then_buzz = [](float buzz) {
        std::vector<float> x(14400, 0.0f);
        for (std::size_t i = 0; i < 240; ++i) x[4800 + i] = 0.8f * static_cast<float>(i + 1) / 240.0f;
        for (std::size_t i = 5040; i < 12000; ++i) x[i] = (i % 2 ? -buzz : buzz);
        return x;
    };
    EXPECT_TRUE(audio_to_notes(rise_then_buzz(0.25f), kAnalysisRate).empty());
    const auto kept = audio_to_notes(rise_then_buzz(0.7f), kAnalysisRate);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].position, 5041u);
    EXPECT_NEAR(kept[0].level, 0.8f, 1e-4f);
    EXPECT_TRUE(audio_to_notes(first, 0.0f).empty());
}

TEST(SampleAnalysis, AttackClasses) {
    bt::TempFolder temp("sample_analysis");
    std::vector<float> noise;
    if (sox({"-n", "-r", "48000", "-c", "1", "-b", "16", temp.path / "noise.wav", "synth", "0.1", "whitenoise"}))
        noise = read_mono(temp.path / "noise.wav");
    else {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int i = 0; i < 4800; ++i) noise.push_back(u(random));
    }
    const struct {
        const char* what;
        std::vector<float> samples;
        std::uint8_t expected;
    } cases[] = {
        {"a 60 Hz sine is low", sine(60, 4800), 0},
        {"white noise is bright", noise, 2},
        {"a 1 kHz sine is between", sine(1000, 4800), 1},
        {"silence is between", std::vector<float>(4800, 0.0f), 1},
        {"an empty sound is between", {}, 1},
        {"one sample is enough", {0.5f}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(classify_attack(c.samples, kAnalysisRate), c.expected);
    }
}

}  // namespace
