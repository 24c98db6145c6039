// The streaming note detector: its sizes, the same records whatever the block sizes, no onset
// before the first flux frame, pending onsets completed by trailing zeros, its spectra against
// numpy's rfft, its onsets against aubio's and its salience on sox plucks, no allocation while
// nothing is found, and the tests on a record at their edges.
#include "ortle/audio/analysis/note_detect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "dsp_oracles.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "programs.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {

namespace bt = ortle::base::testing;
namespace at = ortle::audio::testing;
namespace fs = std::filesystem;

namespace {

// A plucked-string-like tone: eight harmonics falling off as 1/h, decaying with a time constant
// of 80 ms and faded out over its last 20 ms (a cut-off tone would be an attack of its own).
void add_tone(std::vector<float>& x, std::size_t at, double freq, double rate, double level = 0.4,
              double seconds = 0.28) {
    const auto length = static_cast<std::size_t>(seconds * rate);
    const auto fade = static_cast<std::size_t>(0.02 * rate);
    for (std::size_t i = 0; i < length && at + i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            if (h * freq < 0.45 * rate) v += std::sin(2.0 * std::numbers::pi * h * freq * t) / h;
        const double tail = i + fade > length ? static_cast<double>(length - i) / static_cast<double>(fade) : 1.0;
        x[at + i] += static_cast<float>(level * std::exp(-t / 0.08) * tail * v);
    }
}

// Four tones a quarter second apart after 0.2 s of silence, then 0.5 s of silence.
std::vector<float> four_tones(double rate) {
    std::vector<float> x(static_cast<std::size_t>(1.7 * rate), 0.0f);
    const double notes[] = {57, 62, 67, 72};
    for (int i = 0; i < 4; ++i)
        add_tone(x, static_cast<std::size_t>((0.2 + 0.3 * i) * rate), note_frequency(notes[i]), rate);
    return x;
}

std::vector<NoteOnset> feed_in_blocks(double rate, const std::vector<float>& x, std::size_t block) {
    NoteDetector d = analyse_frame(rate);
    std::vector<NoteOnset> out;
    for (std::size_t at = 0; at < x.size(); at += block) {
        const std::size_t n = std::min(block, x.size() - at);
        for (NoteOnset& r : detect_notes(d, std::span(x).subspan(at, n))) out.push_back(std::move(r));
    }
    return out;
}

bool same_records(const std::vector<NoteOnset>& a, const std::vector<NoteOnset>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].onset != b[i].onset || a[i].salience != b[i].salience || a[i].after != b[i].after ||
            a[i].before != b[i].before || a[i].rms != b[i].rms || a[i].peak != b[i].peak || a[i].bin_hz != b[i].bin_hz)
            return false;
    }
    return true;
}

std::vector<float> read_mono(const fs::path& path) {
    auto mono = load_wav_samples(bt::read_file_bytes(path));
    EXPECT_TRUE(mono) << mono.error();
    return mono ? mono->samples : std::vector<float>{};
}

bool sox(const std::vector<fs::path>& args) {
    const auto& program = at::sox_program();
    if (!program) return false;
    std::vector<fs::path> all{"-V1", "-D"};
    all.insert(all.end(), args.begin(), args.end());
    return bt::run_program(*program, all) == 0;
}

std::size_t argmax(const std::array<float, 128>& v) {
    return static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

TEST(NoteDetect, SizesFollowTheRate) {
    const struct {
        double rate;
        std::uint64_t hop;
        std::size_t n1, window, n2, history, flux_start;
        std::uint64_t refine;
    } cases[] = {
        {44100, 220, 1024, 4410, 65536, 44100, 6, 1312},
        {48000, 240, 1024, 4800, 65536, 48000, 6, 1440},
        {96000, 480, 2048, 9600, 131072, 96000, 6, 2880},
        {8000, 40, 256, 800, 16384, 8000, 9, 224},
        {1000, 32, 32, 100, 2048, 1000, 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const NoteDetector d = analyse_frame(c.rate);
        EXPECT_EQ(d.hop, c.hop);
        EXPECT_EQ(d.flux_size, c.n1);
        EXPECT_EQ(d.window, c.window);
        EXPECT_EQ(d.analysis_size, c.n2);
        EXPECT_EQ(d.bins, c.n2 / 2 + 1);
        EXPECT_EQ(d.history_size, c.history);
        EXPECT_EQ(d.flux_start, c.flux_start);
        EXPECT_EQ(d.refine_span, c.refine);
        // The periodic window: w[n/2] is exactly 1 and w[0] is 0.
        EXPECT_EQ(d.flux_window[0], 0.0f);
        EXPECT_EQ(d.flux_window[c.n1 / 2], 1.0f);
    }
    EXPECT_NEAR(analyse_frame(44100).hp_a, 0.95901f, 1e-5f);
    // Rates far below any device's still make a detector that runs.
    for (const double rate : {1.0, 2.0, 50.0}) {
        NoteDetector d = analyse_frame(rate);
        const std::vector<float> x(1000, 0.5f);
        EXPECT_TRUE(detect_notes(d, x).empty());
    }
}

TEST(NoteDetect, BlockSizesGiveTheSameRecords) {
    for (const double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        const auto x = four_tones(rate);
        const auto whole = feed_in_blocks(rate, x, x.size());
        ASSERT_GE(whole.size(), 4u);
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
            EXPECT_TRUE(same_records(whole, feed_in_blocks(rate, x, block))) << "blocks of " << block;
        // Every tone's start has an onset within 10 ms (a tone's own beats may add others).
        for (int i = 0; i < 4; ++i) {
            const double start = 0.2 + 0.3 * i;
            EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [&](const NoteOnset& r) {
                return std::fabs(static_cast<double>(r.onset) / rate - start) < 0.01;
            })) << "tone " << i;
        }
        for (const NoteOnset& r : whole) {
            EXPECT_EQ(r.after.size(), 32769u);
            EXPECT_DOUBLE_EQ(r.bin_hz, rate / 65536);
        }
    }
    NoteDetector d = analyse_frame(48000);
    EXPECT_TRUE(detect_notes(d, {}).empty());
}

TEST(NoteDetect, NothingBeforeTheFirstFluxFrame) {
    // A hard attack in the first 1023 samples: no flux is computed, nothing is pending.
    std::vector<float> x(1023, 0.0f);
    add_tone(x, 300, 220, 48000, 0.8);
    NoteDetector d = analyse_frame(48000);
    EXPECT_TRUE(detect_notes(d, x).empty());
    EXPECT_EQ(d.flux_count, 0u);
    EXPECT_TRUE(d.pending.empty());
    EXPECT_EQ(d.energy_count, 4u);  // hops still measure energy
    // The first flux value is judged at position 0, the second against a mean that holds the
    // first: neither can be an onset, however loud the attack.
    const std::vector<float> quiet(2 * 240, 0.0f);
    EXPECT_TRUE(detect_notes(d, quiet).empty());
    EXPECT_EQ(d.flux_count, 2u);
    EXPECT_TRUE(d.pending.empty());
    EXPECT_FALSE(d.last_onset);
}

TEST(NoteDetect, TrailingZerosCompleteAPendingOnset) {
    // A tone 50 ms before the end of what is fed: found, but its after-window is not there yet.
    std::vector<float> x(24000, 0.0f);
    add_tone(x, 21600, 330, 48000);
    NoteDetector d = analyse_frame(48000);
    EXPECT_TRUE(detect_notes(d, x).empty());
    ASSERT_EQ(d.pending.size(), 1u);
    const std::uint64_t z = d.pending.front();
    EXPECT_NEAR(static_cast<double>(z), 21600.0, 240.0);
    // Zeros up to one sample short of 110 ms after the onset leave it pending; the next completes it.
    const std::uint64_t wait = z + 5280 - d.seen;
    const std::vector<float> zeros(static_cast<std::size_t>(wait - 1), 0.0f);
    EXPECT_TRUE(detect_notes(d, zeros).empty());
    const float one = 0;
    const auto done = detect_notes(d, std::span(&one, 1));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].onset, z);
    EXPECT_GT(done[0].rms, 0.0f);
    // The 0.2 s of zeros take transcription feeds cover the wait whatever the onset.
    NoteDetector again = analyse_frame(48000);
    detect_notes(again, x);
    const std::vector<float> tail(9600, 0.0f);
    EXPECT_EQ(detect_notes(again, tail).size(), 1u);
}

TEST(NoteDetect, FeedingAllocatesNothingWhileNothingIsFound) {
    std::vector<float> steady(96000);
    for (std::size_t i = 0; i < steady.size(); ++i)
        steady[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 48000));
    NoteDetector d = analyse_frame(48000);
    detect_notes(d, std::span(steady).first(48000));  // the start of the tone may be found here
    const auto rest = std::span(steady).subspan(48000);
    bt::AllocationCounter counter;
    for (std::size_t at = 0; at < rest.size(); at += 64) {
        const auto records = detect_notes(d, rest.subspan(at, 64));
        ASSERT_TRUE(records.empty());
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(NoteDetect, SpectraMatchNumpyRfft) {
    const auto& python = at::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    const double rate = 44100;
    const auto x = four_tones(rate);
    NoteDetector d = analyse_frame(rate);
    auto records = detect_notes(d, x);
    const std::vector<float> tail(8820, 0.0f);
    for (NoteOnset& r : detect_notes(d, tail)) records.push_back(std::move(r));
    ASSERT_GE(records.size(), 4u);
    bt::TempFolder folder("note_detect");
    ASSERT_TRUE(at::write_floats(folder.path / "x.f32", x));
    std::ofstream onsets(folder.path / "onsets.txt");
    for (std::size_t i = 0; i < records.size(); ++i) {
        onsets << records[i].onset << " " << records[i].rms << "\n";
        ASSERT_TRUE(at::write_floats(folder.path / ("after" + std::to_string(i) + ".f32"), records[i].after));
        ASSERT_TRUE(at::write_floats(folder.path / ("before" + std::to_string(i) + ".f32"), records[i].before));
    }
    onsets.close();
    // numpy in double: the windows of W = 4410 samples 10 ms after and ending 5 ms before each
    // onset, zero-padded to 65536 points.
    const char* script = R"(
import numpy as np
x = np.fromfile("x.f32", dtype=np.float32).astype(np.float64)
W, N = 4410, 65536
w = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(W) / W)
def frame(start):
    out = np.zeros(W)
    for i in range(W):
        j = start + i
        if 0 <= j < len(x):
            out[i] = x[j]
    return out
bad = 0
for i, line in enumerate(open("onsets.txt")):
    z, rms = int(line.split()[0]), float(line.split()[1])
    for name, start in (("after", z + 441), ("before", z - 220 - W)):
        f = frame(start)
        want = np.abs(np.fft.rfft(f * w, N))
        got = np.fromfile(f"{name}{i}.f32", dtype=np.float32).astype(np.float64)
        err = np.abs(got - want).max() / max(want.max(), 1e-9)
        if len(got) != len(want) or not err <= 1e-4:
            print(i, name, "relative error", err)
            bad += 1
        if name == "after" and abs(np.sqrt((f * f).sum() / W) - rms) > 1e-5 * max(rms, 1e-3):
            print(i, "rms", rms, np.sqrt((f * f).sum() / W))
            bad += 1
sys.exit(1 if bad else 0)
)";
    EXPECT_EQ(at::run_python_script(*python, folder.path, script), 0);
}

TEST(NoteDetect, PluckOnsetsMatchAubioAndSaliencePeaksAtTheNote) {
    bt::TempFolder temp("note_detect_plucks");
    const struct {
        const char* name;
        std::size_t note;
    } plucks[] = {{"A2", 45}, {"C3", 48}, {"E3", 52}, {"A3", 57}, {"D3", 50}, {"G2", 43}};
    if (!sox({"-n", "-r", "48000", "-c", "1", "-b", "16", temp.path / "lead.wav", "trim", "0", "0.3"}))
        GTEST_SKIP() << "sox is not installed";
    std::vector<fs::path> join{temp.path / "lead.wav"};
    for (const auto& p : plucks) {
        const fs::path file = temp.path / (std::string(p.name) + ".wav");
        ASSERT_TRUE(sox({"-n", "-r", "48000", "-c", "1", "-b", "16", file, "synth", "0.45", "pluck", p.name, "fade", "0",
                         "0.45", "0.1", "pad", "0", "0.1"}));
        join.push_back(file);
    }
    join.push_back(temp.path / "seq.wav");
    ASSERT_TRUE(sox(join));
    const auto x = read_mono(temp.path / "seq.wav");
    NoteDetector d = analyse_frame(48000);
    auto records = detect_notes(d, x);
    const std::vector<float> tail(9600, 0.0f);
    for (NoteOnset& r : detect_notes(d, tail)) records.push_back(std::move(r));
    ASSERT_EQ(records.size(), std::size(plucks));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(plucks[i].name);
        EXPECT_NEAR(static_cast<double>(records[i].onset) / 48000, 0.3 + 0.55 * static_cast<double>(i), 0.01);
        EXPECT_EQ(argmax(records[i].salience), plucks[i].note);
        const auto note = static_cast<std::uint8_t>(plucks[i].note);
        EXPECT_TRUE(pitch_class_salience(records[i], note, false));
        EXPECT_TRUE(fundamental_present(records[i], note));
        EXPECT_GE(note_rise_ratio(records[i], note), 1.6f);
    }
    const auto aubio = bt::find_program("aubioonset");
    if (!aubio) GTEST_SKIP() << "aubio-tools is not installed";
    const auto out = bt::program_output(*aubio, {"-i", temp.path / "seq.wav"});
    ASSERT_TRUE(out);
    std::istringstream in(*out);
    std::vector<double> onsets;
    for (double t = 0; in >> t;) onsets.push_back(t);
    ASSERT_EQ(onsets.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_NEAR(static_cast<double>(records[i].onset) / 48000, onsets[i], 0.01) << "onset " << i;
}

// A record whose `after` spectrum is all zero but for the given bins.
NoteOnset record_with(std::size_t size, double bin_hz, std::vector<std::pair<std::size_t, float>> bins) {
    NoteOnset r;
    r.after.assign(size, 0.0f);
    r.before.assign(size, 0.0f);
    r.bin_hz = bin_hz;
    float peak = 0;
    for (const auto& [k, v] : bins) {
        r.after[k] = v;
        peak = std::max(peak, v);
    }
    r.peak = std::max(peak, 1e-12f);
    return r;
}

TEST(NoteDetect, SpectralPeakTests) {
    // Bins of 1 Hz: the window of 100 Hz spans bins 98..102.
    const struct {
        const char* what;
        NoteOnset record;
        double frequency;
        bool peak;
    } cases[] = {
        {"an interior maximum", record_with(1000, 1, {{100, 1}}), 100, true},
        {"a maximum on the window's lower edge", record_with(1000, 1, {{98, 1}}), 100, false},
        {"a maximum on the window's upper edge", record_with(1000, 1, {{102, 1}}), 100, false},
        {"below 5 % of the peak", record_with(1000, 1, {{100, 0.04f}, {500, 1}}), 100, false},
        {"at 5 % of the peak", record_with(1000, 1, {{100, 0.05f}, {500, 1}}), 100, true},
        {"a window starting at bin 0", record_with(1000, 1, {{1, 1}}), 0.99, false},
        {"a window cut to one bin at the spectrum's end", record_with(100, 1, {{99, 1}}), 101, false},
        {"a window past the spectrum", record_with(50, 1, {{49, 1}}), 100, false},
        {"no spectrum", NoteOnset{}, 100, false},
        {"NaN frequency", record_with(1000, 1, {{100, 1}}), std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(has_spectral_peak(c.record, c.frequency), c.peak);
    }
    const NoteOnset none;
    EXPECT_FALSE(fundamental_present(none, 69));
    EXPECT_EQ(harmonic_peaks(none, 440).count, 0u);
    EXPECT_FALSE(pitch_class_salience(none, 69, true));
    EXPECT_EQ(note_rise_ratio(none, 69), 0.0f);
}

// A record of 1 Hz bins with a peak at each harmonic of `f0` given.
NoteOnset harmonics_of(double f0, std::vector<int> harmonics, double rate = 8000) {
    std::vector<std::pair<std::size_t, float>> bins;
    for (const int h : harmonics) bins.push_back({static_cast<std::size_t>(std::lround(h * f0)), 1.0f});
    return record_with(static_cast<std::size_t>(rate / 2) + 1, 1, bins);
}

TEST(NoteDetect, PresenceRangesAndRise) {
    const double a3 = note_frequency(57);  // 220 Hz
    const auto all = harmonics_of(a3, {1, 2, 3, 4});
    EXPECT_EQ(harmonic_peaks(all, a3), (HarmonicPeaks{{true, true, true, true}, 4}));
    EXPECT_TRUE(pitch_class_salience(all, 57, false));
    // Missing fundamental, but the second and two more: present; only the fourth: not.
    EXPECT_TRUE(pitch_class_salience(harmonics_of(a3, {2, 3, 4}), 57, false));
    EXPECT_FALSE(pitch_class_salience(harmonics_of(a3, {1, 4}), 57, false));
    EXPECT_FALSE(pitch_class_salience(harmonics_of(a3, {4}), 57, false));
    // Up to 0.45 × 8000 = 3600 Hz: note 100 (2637 Hz) has one harmonic there.
    EXPECT_EQ(harmonic_peaks(all, note_frequency(100)).count, 1u);
    // Notes outside 23..96 are never present on their own; any octave finds 57's class from 21.
    const double a0 = note_frequency(21);
    const auto low = harmonics_of(a0, {1, 2, 3, 4});
    EXPECT_FALSE(pitch_class_salience(low, 21, false));
    EXPECT_TRUE(pitch_class_salience(all, 21, true));
    EXPECT_TRUE(pitch_class_salience(all, 105, true));
    EXPECT_FALSE(pitch_class_salience(all, 22, true));
    // The rise: after over before plus a thousandth of the peak.
    NoteOnset r = harmonics_of(a3, {1, 2, 3});
    EXPECT_FLOAT_EQ(note_rise_ratio(r, 57), 3.0f / 0.001f);
    r.before = r.after;
    EXPECT_FLOAT_EQ(note_rise_ratio(r, 57), 3.0f / 3.001f);
}

}  // namespace

} // namespace ortle::audio
