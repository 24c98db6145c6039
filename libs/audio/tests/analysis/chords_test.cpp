// The chord analysis of audio (magnitude frames and medians against numpy and scipy, note
// saliences, the bass and the overtone suppression, range sums), the template matcher and its
// smoothing, chord names, key names and scales, and the key estimate of a profile.
#include "ortle/audio/analysis/chords.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp_oracles.hpp"
#include "ortle/audio/analysis/key_names.hpp"
#include "ortle/audio/player/key_ranking.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "programs.hpp"
#include "ortle/json/record/io.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

constexpr float kCdRate = 44100.0f;

double note_hz(int n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }

// Sines (note, amplitude) with 1/h overtones up to the sixth, `seconds` long.
std::vector<float> tones(const std::vector<std::pair<int, float>>& notes, double seconds, int harmonics = 6) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kCdRate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        double v = 0;
        for (const auto& [n, a] : notes)
            for (int h = 1; h <= harmonics; ++h)
                v += a / h *
                     std::sin(2 * std::numbers::pi * note_hz(n) * h * static_cast<double>(i) / kCdRate);
        x[i] = static_cast<float>(0.2 * v);
    }
    return x;
}

// The masked magnitudes of one frame with bell-shaped peaks (bin, height).
std::vector<float> masked_peaks(const std::vector<std::pair<std::size_t, float>>& peaks) {
    std::vector<float> r(4097, 0.0f);
    for (const auto& [k, height] : peaks) {
        r[k] = height;
        r[k - 1] = std::max(r[k - 1], 0.5f * height);
        r[k + 1] = std::max(r[k + 1], 0.5f * height);
    }
    return r;
}

TEST(ChordAnalysis, FramesAndMediansAgreeWithNumpyAndScipy) {
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    // Chords, noise and clicks: 40 frames of 430 bins.
    std::vector<float> x = tones({{48, 1.0f}, {55, 0.7f}, {64, 0.5f}}, (4096.0 * 39 + 8192) / kCdRate);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += noise(rng) + (i % 20000 < 30 ? 0.8f : 0.0f);
    const ChordSpectrogram m = chord_spectrogram(x, kCdRate);
    ASSERT_EQ(m.frames, 40u);
    ASSERT_EQ(m.bins, 430u);
    const auto [h, p] = spectral_median(m);
    base::testing::TempFolder folder("chord-medians");
    std::ofstream(folder.path / "meta.txt") << m.frames << " " << m.bins << "\n";
    ASSERT_TRUE(testing::write_floats(folder.path / "signal.f32", x));
    ASSERT_TRUE(testing::write_floats(folder.path / "mag.f32", m.values));
    ASSERT_TRUE(testing::write_floats(folder.path / "h.f32", h.values));
    ASSERT_TRUE(testing::write_floats(folder.path / "p.f32", p.values));
    EXPECT_EQ(testing::run_dsp_check("chord_median_check.py", {folder.path}), 0);
}

TEST(ChordAnalysis, MediansAtTheEdgesUseTheValuesThere) {
    // Three frames of four bins: every window is cut by the edges; an even window takes its upper
    // middle value.
    ChordSpectrogram m{3, 4, {1, 9, 2, 7,  //
                              5, 3, 8, 6,  //
                              4, 0, 1, 2}};
    const auto [h, p] = spectral_median(m);
    EXPECT_EQ(h.values, (std::vector<float>{4, 3, 2, 6, 4, 3, 2, 6, 4, 3, 2, 6}));
    EXPECT_EQ(p.values, (std::vector<float>{7, 7, 7, 7, 6, 6, 6, 6, 2, 2, 2, 2}));
}

TEST(ChordAnalysis, BinsFollowTheSampleRate) {
    EXPECT_EQ(chord_bins(44100.0f), 430u);
    EXPECT_EQ(chord_bins(48000.0f), 395u);
    EXPECT_EQ(chord_bins(4000.0f), 4096u) << "at most 4096";
    EXPECT_EQ(chord_bins(0.0f), 0u);
    EXPECT_EQ(chord_bins(std::nanf("")), 0u);
}

TEST(ChordAnalysis, NoteSaliences) {
    // At 44.1 kHz bin k is k × 5.383 Hz: bin 98 is 527.6 Hz (note 72.14), bin 100 538.3 Hz
    // (72.49, too far from a note), bin 4 21.5 Hz (note 16.8, below the range).
    const auto s = note_saliences(masked_peaks({{98, 1.0f}}), kCdRate);
    EXPECT_FLOAT_EQ(s[72], 1.0f);
    EXPECT_EQ(std::count_if(s.begin(), s.end(), [](float v) { return v != 0; }), 1);
    for (const auto& [bin, why] : std::vector<std::pair<std::size_t, const char*>>{
             {100, "0.49 semitone from the nearest note"}, {4, "below note 23"}, {3000, "above note 96"}}) {
        const auto off = note_saliences(masked_peaks({{bin, 1.0f}}), kCdRate);
        EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](float v) { return v == 0; })) << why;
    }
    // A peak below a hundredth of the frame's largest is no peak; one just above is.
    // (Bin 103 is note 73.004, bin 109 note 73.984.)
    const auto weak = note_saliences(masked_peaks({{98, 1.0f}, {103, 0.0099f}, {109, 0.0101f}}), kCdRate);
    EXPECT_EQ(std::count_if(weak.begin(), weak.end(), [](float v) { return v != 0; }), 2);
    EXPECT_EQ(weak[73], 0.0f);
    EXPECT_FLOAT_EQ(weak[74], 0.0101f);
    // The refinement moves a lopsided peak towards its larger neighbour: bins 99 and 100 equal
    // put the peak at 99.5 (535.6 Hz, note 72.41), which lies too far from note 72.
    std::vector<float> r(4097, 0.0f);
    r[98] = 0.25f;
    r[99] = 1.0f;
    r[100] = 1.0f;
    r[101] = 0.25f;
    const auto between = note_saliences(r, kCdRate);
    EXPECT_TRUE(std::all_of(between.begin(), between.end(), [](float v) { return v == 0; }));
    // Silence: the threshold is 0 and nothing exceeds it.
    const auto silent = note_saliences(std::vector<float>(4097, 0.0f), kCdRate);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0; }));
}

TEST(ChordAnalysis, BassAndOvertoneSuppression) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> saliences;
        std::vector<std::pair<std::size_t, float>> expected;  // non-zero profile values
    };
    const std::vector<Case> cases = {
        // One note: its pitch class, and itself as the bass; above note 54 it is no bass.
        {"a lone note", {{48, 4.0f}}, {{0, 2.0f}, {12, 2.0f}}},
        {"a lone high note", {{60, 4.0f}}, {{0, 2.0f}}},
        // The octave loses half the fundamental, the twelfth (67 of 48) 0.4 of it.
        {"overtones weakened",
         {{48, 4.0f}, {60, 4.0f}, {67, 4.0f}},
         {{0, 2.0f + std::sqrt(2.0f)}, {7, std::sqrt(4.0f - 0.4f * 4.0f)}, {12, 2.0f}}},
        // A weakened note weakens its own overtones less: 60 is left at 2 by 48, so 72 loses 1.
        {"suppression in ascending order",
         {{48, 4.0f}, {60, 4.0f}, {72, 4.0f}},
         {{0, 2.0f + std::sqrt(2.0f) + std::sqrt(4.0f - 0.3f * 4.0f - 0.5f * 2.0f)}, {12, 2.0f}}},
        // Octave, twelfth and double octave of 36 all stronger than 36, with 45 the lowest
        // strong note from 35 on: 36 (C) is the bass, sqrt(0.8 × the weakest of the three).
        {"a missing fundamental",
         {{45, 9.0f}, {48, 9.0f}, {55, 9.0f}, {60, 9.0f}},
         {{9, 3.0f},
          {0, 3.0f + std::sqrt(9.0f - 0.5f * 9.0f)},
          {7, 3.0f},
          {12, std::sqrt(0.8f * 9.0f)}}},
        // The lowest note from 23 to 54 above a quarter of the strongest is the bass.
        {"the lowest strong note",
         {{30, 1.0f}, {40, 4.0f}, {52, 16.0f}},
         {{6, 1.0f}, {4, 2.0f + std::sqrt(16.0f - 0.5f * 4.0f)}, {16, 2.0f}}},
        {"nothing at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteSaliences s{};
        for (const auto& [n, v] : c.saliences) s[static_cast<std::size_t>(n)] = v;
        const ChromaFrame got = salience_profile(s);
        ChromaFrame want{};
        for (const auto& [i, v] : c.expected) want[i] += v;
        for (std::size_t i = 0; i < 24; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
    }
}

TEST(ChordAnalysis, RangesSumTheFramesCentredInThem) {
    const std::vector<float> x = tones({{57, 1.0f}}, (4096.0 * 5 + 8192) / kCdRate); // 6 frames
    const std::vector<SampleRange> ranges = {
        {0, 4096}, {4096, 8192}, {4096, 8193}, {0, 1u << 30}, {8192, 8192}, {24576, 24577}, {24577, 1u << 30}};
    const auto frames = analyse_chords(x, kCdRate, ranges);
    ASSERT_EQ(frames.size(), ranges.size());
    const float one = frames[1][9];
    EXPECT_GT(one, 0.0f);
    EXPECT_EQ(frames[0], ChromaFrame{}) << "no centre before 4096";
    EXPECT_NEAR(frames[2][9], 2 * one, 1e-5f * one) << "a frame on a range's start is its own";
    EXPECT_NEAR(frames[3][9], 6 * one, 1e-4f * one);
    EXPECT_EQ(frames[4], ChromaFrame{}) << "an empty range";
    EXPECT_GT(frames[5][9], 0.5f * one) << "the last frame, at 24576";
    EXPECT_EQ(frames[6], ChromaFrame{});
    EXPECT_TRUE(analyse_chords(x, kCdRate, {}).empty());
    const std::vector<SampleRange> all = {{0, 8191}};
    EXPECT_EQ(analyse_chords(std::vector<float>(8191, 0.5f), kCdRate, all),
              (std::vector<ChromaFrame>{ChromaFrame{}}))
        << "shorter than one frame";
    EXPECT_EQ(analyse_chords(std::vector<float>(40000, 0.0f), kCdRate, all),
              (std::vector<ChromaFrame>{ChromaFrame{}}))
        << "silence";
    std::vector<float> broken = x;
    broken[5000] = std::nanf("");
    broken[6000] = INFINITY;
    const auto kept = analyse_chords(broken, kCdRate, ranges);
    for (float v : kept[3]) EXPECT_TRUE(std::isfinite(v)) << "samples that are not numbers count as silence";
}

TEST(ChordAnalysis, TonesMakeTheirChords) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> notes;
        std::string chord;
    };
    const std::vector<Case> cases = {
        {"C major", {{48, 1.0f}, {52, 1.0f}, {55, 1.0f}, {60, 0.7f}}, "C"},
        {"A minor", {{45, 1.0f}, {52, 1.0f}, {57, 1.0f}, {60, 1.0f}, {64, 0.7f}}, "Am"},
        {"G7", {{43, 1.0f}, {47, 1.0f}, {50, 1.0f}, {53, 1.0f}, {55, 0.7f}}, "G7"},
        {"C over E", {{40, 1.0f}, {48, 1.0f}, {55, 1.0f}, {60, 1.0f}, {64, 0.7f}}, "C/E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> x = tones(c.notes, 2.0);
        const std::vector<SampleRange> whole = {{0, x.size()}};
        const auto matches = match_chord_templates(analyse_chords(x, kCdRate, whole));
        ASSERT_EQ(matches.size(), 1u);
        ASSERT_TRUE(matches[0]);
        EXPECT_EQ(chord_note_names(*matches[0]), c.chord);
    }
}

// sox's plucked strings, one chord (its notes on separate channels, then mixed to mono) per
// two seconds, as recorded takes sound. (C3 E3 G3 alone is heard as Cmaj7: the plucked E3's
// third harmonic, B4, keeps more than 0.45 of C after the suppression.)
TEST(ChordAnalysis, PluckedChordsFromSox) {
    const auto& sox = testing::sox_program();
    if (!sox) GTEST_SKIP() << "sox is not installed";
    base::testing::TempFolder folder("chord-plucks");
    const std::vector<std::pair<std::vector<const char*>, std::string>> chords = {
        {{"C3", "E3", "G3", "C4"}, "C"}, {{"C2", "E2", "G2"}, "C"}, {{"A2", "E3", "A3", "C4"}, "Am"}, {{"G2", "B2", "D3", "F3"}, "G7"},
        {{"E2", "C3", "G3", "C4"}, "C/E"}};
    for (const auto& [notes, name] : chords) {
        SCOPED_TRACE(name);
        const auto many = folder.path / "many.wav";
        const auto mono = folder.path / "mono.wav";
        std::vector<std::filesystem::path> args{"-V1", "-n", "-r", "44100", "-c", std::to_string(notes.size()), "-b", "16",
                                                many, "synth", "2"};
        for (const char* n : notes) args.insert(args.end(), {"pluck", n});
        ASSERT_EQ(base::testing::run_program(*sox, args), 0);
        ASSERT_EQ(base::testing::run_program(*sox, {"-V1", many, "-c", "1", mono}), 0);
        const auto audio = read_take_audio(mono.string());
        ASSERT_TRUE(audio) << audio.error();
        const std::vector<SampleRange> whole = {{0, audio->samples.size()}};
        const auto matches = match_chord_templates(analyse_chords(audio->samples, 44100.0f, whole));
        ASSERT_TRUE(matches.at(0));
        EXPECT_EQ(chord_note_names(*matches[0]), name);
        EXPECT_GT(matches[0]->score, 0.8f);
    }
}

ChromaFrame chroma(const std::vector<std::pair<std::size_t, float>>& values) {
    ChromaFrame f{};
    for (const auto& [i, v] : values) f[i] = v;
    return f;
}

TEST(ChordMatching, Table) {
    const ChromaFrame c_major = chroma({{0, 1}, {4, 1}, {7, 1}});
    const ChromaFrame c_over_e = chroma({{0, 1}, {4, 1}, {7, 1}, {16, 1}});
    const ChromaFrame c_over_d = chroma({{0, 1}, {4, 1}, {7, 1}, {14, 1}});
    const ChromaFrame weak_bass = chroma({{0, 1}, {4, 1}, {7, 1}, {16, 0.15f}});
    const ChromaFrame a_minor = chroma({{9, 1}, {0, 1}, {4, 1}});
    const ChromaFrame g7 = chroma({{7, 1}, {11, 1}, {2, 1}, {5, 1}});
    const ChromaFrame g_weak_seventh = chroma({{7, 1}, {11, 1}, {2, 1}, {5, 0.3f}});
    const ChromaFrame augmented = chroma({{0, 1}, {4, 1}, {8, 1}});
    struct Case {
        const char* name;
        std::vector<ChromaFrame> frames;
        std::vector<std::string> names;  // "-" for no chord
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"silence", {ChromaFrame{}, ChromaFrame{}}, {"-", "-"}},
        {"triads", {c_major, a_minor, g7}, {"C", "Am", "G7"}},
        {"a bass that is a chord tone", {c_over_e}, {"C/E"}},
        {"a bass that is not", {c_over_d}, {"C"}},
        {"a weak bass", {weak_bass}, {"C"}},
        {"a weak seventh yields to the triad", {g_weak_seventh}, {"G"}},
        {"equal values: the later candidate", {augmented}, {"Abaug"}},
        {"quieter than a tenth of the loudest", {c_major, chroma({{0, 0.09f}, {4, 0.09f}, {7, 0.09f}})}, {"C", "-"}},
        {"between frames without candidates", {ChromaFrame{}, a_minor, ChromaFrame{}}, {"-", "Am", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto matches = match_chord_templates(c.frames);
        ASSERT_EQ(matches.size(), c.frames.size());
        std::vector<std::string> names;
        for (const auto& m : matches) names.push_back(m ? chord_note_names(*m) : "-");
        EXPECT_EQ(names, c.names);
    }
}

TEST(ChordMatching, ScoresAndCandidates) {
    const ChromaFrame c_major = chroma({{0, 1}, {4, 1}, {7, 1}});
    const std::span<const float, 12> c(c_major.data(), 12);
    // (1 + 1 + 0.9) / (|(1, 1, 0.9)| × √3).
    EXPECT_FLOAT_EQ(chord_template_score(0, 0, c), 2.9f / (std::sqrt(2.81f) * std::sqrt(3.0f)));
    // C7 on a C triad: the missing seventh costs 0.08.
    EXPECT_FLOAT_EQ(chord_template_score(2, 0, c), 2.7f / (std::sqrt(3.09f) * std::sqrt(3.0f)) - 0.08f);
    const auto candidates = chord_candidates(std::vector<ChromaFrame>{c_major, ChromaFrame{}});
    ASSERT_EQ(candidates.size(), 2u);
    ASSERT_EQ(candidates[0].size(), 6u);
    EXPECT_EQ(candidates[0][0].template_index, 0);
    EXPECT_EQ(candidates[0][0].root, 0);
    for (std::size_t i = 1; i < 6; ++i) EXPECT_GE(candidates[0][i - 1].score, candidates[0][i].score);
    EXPECT_TRUE(candidates[1].empty());
}

TEST(ChordMatching, SmoothingKeepsAChordThroughAFlicker) {
    using C = ChordCandidate;
    const C c{0, 0.9f, 0};
    const C am{1, 0.5f, 9};
    const C am_close{1, 0.80f, 9};
    const C c_close{0, 0.75f, 0};
    // Am beats C by 0.05 in the middle frame, less than the two changes it would cost.
    const std::vector<std::vector<C>> flicker = {{c, am}, {am_close, c_close}, {c, am}};
    EXPECT_EQ(smooth_chord_choices(flicker), (std::vector<std::optional<std::size_t>>{0, 1, 0}));
    // A frame without candidates breaks the path: the middle frame decides alone.
    const std::vector<std::vector<C>> broken = {{c, am}, {}, {am_close, c_close}, {}};
    EXPECT_EQ(smooth_chord_choices(broken), (std::vector<std::optional<std::size_t>>{0, std::nullopt, 0, std::nullopt}));
    EXPECT_TRUE(smooth_chord_choices({}).empty());

    // A score of exactly 0.55 is no chord; the match carries the candidate's own score.
    const std::vector<ChromaFrame> frames = {chroma({{0, 1}}), chroma({{0, 1}})};
    const std::vector<std::vector<C>> scored = {{{0, 0.55f, 0}}, {{0, 0.5500001f, 0}}};
    const std::vector<std::optional<std::size_t>> chosen = {0, 0};
    const auto matches = select_frame_chords(frames, scored, chosen);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_FALSE(matches[0]);
    ASSERT_TRUE(matches[1]);
    EXPECT_EQ(*matches[1], (ChordMatch{0, 0.5500001f, 0, 0}));
}

TEST(ChordMatching, Names) {
    const std::vector<std::pair<ChordMatch, std::string>> cases = {
        {{0, 1, 0, 0}, "C"},        {{1, 1, 9, 9}, "Am"},       {{2, 1, 7, 7}, "G7"},
        {{4, 1, 3, 3}, "Ebmaj7"},   {{3, 1, 1, 4}, "C#m7/E"},   {{0, 1, 0, 4}, "C/E"},
        {{0, 1, 0, 2}, "C"},        {{3, 1, 9, 7}, "Am7/G"},    {{5, 1, 10, 5}, "Bb5/F"},
        {{6, 1, 2, 2}, "Dsus4"},    {{7, 1, 8, 8}, "Absus2"},   {{8, 1, 11, 11}, "Bdim"},
        {{9, 1, 6, 6}, "F#aug"},    {{1, 1, 4, 11}, "Em/B"},
    };
    for (const auto& [match, name] : cases) EXPECT_EQ(chord_note_names(match), name);
}

TEST(KeyNames, NamesAndScales) {
    const auto key = [](int tonic, bool minor) { return KeyCandidate{0, static_cast<std::uint8_t>(tonic), minor}; };
    const std::vector<std::pair<KeyCandidate, std::string>> names = {
        {key(6, true), "F# minor"}, {key(3, false), "Eb major"}, {key(9, true), "A minor"},
        {key(3, true), "D# minor"}, {key(6, false), "F# major"}, {key(10, true), "Bb minor"},
        {key(0, true), "C minor"},  {key(5, false), "F major"},  {key(7, true), "G minor"},
        {key(1, false), "Db major"}, {key(11, false), "B major"},
    };
    for (const auto& [k, name] : names) EXPECT_EQ(key_note_names(k), name);

    using Notes = std::vector<std::string>;
    const auto c_minor = scale_name(key(0, true));
    ASSERT_EQ(c_minor.size(), 5u);
    EXPECT_EQ(c_minor[2], (ScaleEntry{"C natural minor", Notes{"C", "D", "Eb", "F", "G", "Ab", "Bb"}}));
    const auto e_minor = scale_name(key(4, true));
    EXPECT_EQ(e_minor[4], (ScaleEntry{"E harmonic minor", Notes{"E", "F#", "G", "A", "B", "C", "D#"}}));
    const auto a_minor = scale_name(key(9, true));
    std::vector<std::string> minor_names;
    for (const auto& s : a_minor) minor_names.push_back(s.name);
    EXPECT_EQ(minor_names, (Notes{"A minor pentatonic", "A blues", "A natural minor", "A Dorian", "A harmonic minor"}));
    EXPECT_EQ(a_minor[1].notes, (Notes{"A", "C", "D", "D#", "E", "G"}));
    const auto f_sharp = scale_name(key(6, false));
    std::vector<std::string> major_names;
    for (const auto& s : f_sharp) major_names.push_back(s.name);
    EXPECT_EQ(major_names, (Notes{"F# major pentatonic", "F# major", "F# Mixolydian", "F# major blues"}));
    EXPECT_EQ(f_sharp[1].notes, (Notes{"F#", "G#", "A#", "B", "C#", "D#", "F"}));
    EXPECT_EQ(scale_name(key(2, true))[3], (ScaleEntry{"D Dorian", Notes{"D", "E", "F", "G", "A", "B", "C"}}));
}

TEST(KeyEstimates, FromProfiles) {
    PitchProfile ceg{};
    ceg[0] = ceg[4] = ceg[7] = 1.0f;
    const auto ranked = rank_key_candidates(ceg);
    // numpy's correlations for this profile (np.corrcoef against the rolled profiles).
    EXPECT_NEAR(ranked[0].score, 0.8337828, 1e-6);
    EXPECT_NEAR(ranked[1].score, 0.7602482, 1e-6);
    EXPECT_NEAR(ranked[2].score, 0.5564900, 1e-6);
    EXPECT_NEAR(ranked[3].score, 0.4253224, 1e-6);
    const auto estimate = key_from_profile(ceg);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->key, "C major");
    EXPECT_EQ(estimate->tonic, 0);
    EXPECT_FALSE(estimate->minor);
    EXPECT_NEAR(estimate->confidence, 0.1470692, 1e-5);
    EXPECT_EQ(estimate->confidence, 2.0f * (ranked[0].score - ranked[1].score));
    EXPECT_EQ(estimate->alternatives, (std::vector<std::string>{"E minor", "G major", "C minor"}));
    EXPECT_EQ(estimate->scales, scale_name(ranked[0]));
    const std::string text = json::write_compact(*estimate);
    EXPECT_EQ(text.substr(0, 58), R"({"key":"C major","tonic":0,"minor":false,"confidence":0.14)") << text;
    EXPECT_NE(text.find(R"(,"alternatives":["E minor","G major","C minor"],"scales":[{"name":"C major pentatonic","notes":["C","D","E","G","A"]},)"), std::string::npos) << text;

    // The C major scale: A minor, C major's relative, ranks second, so the rival is G major.
    PitchProfile scale{};
    for (int pc : {0, 2, 4, 5, 7, 9, 11}) scale[static_cast<std::size_t>(pc)] = 1.0f;
    const auto scale_ranked = rank_key_candidates(scale);
    ASSERT_EQ(key_note_names(scale_ranked[0]), "C major");
    ASSERT_EQ(key_note_names(scale_ranked[1]), "A minor");
    ASSERT_EQ(key_note_names(scale_ranked[2]), "G major");
    const auto relative = key_from_profile(scale);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->confidence, std::min(2.0f * (scale_ranked[0].score - scale_ranked[2].score), 1.0f));
    EXPECT_EQ(relative->alternatives.size(), 3u);
    EXPECT_EQ(relative->alternatives[0], "A minor");

    EXPECT_FALSE(key_from_profile(PitchProfile{}));
    PitchProfile faint{};
    faint[3] = 1e-6f;
    EXPECT_FALSE(key_from_profile(faint)) << "a sum of 1e-6 or less";
}

TEST(KeyEstimates, RelativeKeys) {
    EXPECT_TRUE(is_relative_key({0, 0, false}, {0, 9, true}));
    EXPECT_TRUE(is_relative_key({0, 9, true}, {0, 0, false}));
    EXPECT_FALSE(is_relative_key({0, 0, false}, {0, 4, true}));
    EXPECT_FALSE(is_relative_key({0, 0, false}, {0, 9, false}));
    EXPECT_TRUE(is_relative_key({0, 2, true}, {0, 5, false}));
}

}  // namespace
}  // namespace ortle::audio
