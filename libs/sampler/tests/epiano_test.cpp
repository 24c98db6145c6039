// The electric piano: voice choice (restart, free slot, oldest), the sustain pedal per channel,
// hard and soft all-notes-off, the low rates, unequal slices, allocation-free playing, and its
// sound against numpy: the two partials' frequencies, the fundamental's decay time, the bend and
// the auto-pan tremolo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/sampler/epiano/epiano.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;

namespace {

struct Stereo {
    std::vector<float> left, right;
};

Stereo play_stereo(audio::Instrument& instrument, std::size_t frames) {
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t at = 0; at < frames; at += 64) {
        const std::size_t n = std::min<std::size_t>(64, frames - at);
        instrument.render(std::span(out.left).subspan(at, n), std::span(out.right).subspan(at, n));
    }
    return out;
}

void write_floats(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
}

// Runs the numpy script with the float file; what it printed, or none.
std::optional<std::string> numpy_says(const std::string& script, const std::vector<float>& samples) {
    static const auto python = bt::python_with_modules("numpy, scipy.signal");
    if (!python) return std::nullopt;
    bt::TempFolder dir("epiano_numpy");
    write_floats(dir.path / "x.f32", samples);
    return bt::program_output(*python, {"-c", "import numpy as np, sys\nx = np.fromfile(sys.argv[1], dtype='<f4')\n" + script,
                                         dir.path / "x.f32"});
}

// The peak frequency of x between lo and hi Hz at 48 kHz, from a zero-padded FFT.
const char* kPeak =
    "def peak(x, lo, hi):\n"
    "    n = 1 << 19\n"
    "    s = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))\n"
    "    f = np.fft.rfftfreq(n, 1 / 48000)\n"
    "    band = (f > lo) & (f < hi)\n"
    "    return f[band][np.argmax(s[band])]\n";

struct NoteOn {
    std::uint8_t channel;
    std::uint8_t key;
};

}  // namespace

// The first note (key 30 on channel 0, whose fundamental lasts 14 s) sounds on after every other
// note is let go unless a later note took its slot: then the piano falls silent.
TEST(Epiano, ANoteOnTakesTheSameKeyAFreeSlotOrTheOldest) {
    std::vector<NoteOn> distinct;
    for (std::uint8_t k = 0; k < 40; ++k) distinct.push_back({0, static_cast<std::uint8_t>(40 + k)});
    const auto first_n = [&](std::size_t n) { return std::vector<NoteOn>(distinct.begin(), distinct.begin() + static_cast<long>(n)); };
    struct Case {
        const char* what;
        std::vector<NoteOn> after_first;
        bool first_taken;
    };
    std::vector<Case> cases = {
        {"32 notes fill the slots", first_n(31), false},
        {"a 33rd note takes the oldest", first_n(32), true},
        {"a key sounding again restarts its slot", first_n(31), false},
        {"the same key on another channel takes another slot", first_n(31), true},
    };
    cases[2].after_first.push_back(distinct[5]);
    cases[3].after_first.push_back({1, distinct[5].key});
    for (const Case& c : cases) {
        Epiano piano({{"release", 10}}, 48000);
        piano.handle_midi(0, 0x90, 30, 100);
        for (const NoteOn& n : c.after_first) piano.handle_midi(n.channel, 0x90, n.key, 100);
        for (const NoteOn& n : c.after_first) piano.handle_midi(n.channel, 0x80, n.key, 0);
        play_stereo(piano, 9600);
        EXPECT_EQ(piano.is_idle(), c.first_taken) << c.what;
    }
}

TEST(Epiano, ThePedalHoldsTheNotesOfItsOwnChannel) {
    struct Case {
        const char* what;
        std::uint8_t pedal_channel;
        bool lift;
        bool idle;
    };
    for (const Case c : {Case{"pedal down", 0, false, false}, Case{"pedal lifted", 0, true, true},
                         Case{"another channel's pedal", 3, false, true}}) {
        Epiano piano({{"release", 10}}, 48000);
        piano.handle_midi(c.pedal_channel, 0xB0, 64, 127);
        piano.handle_midi(0, 0x90, 60, 100);
        piano.handle_midi(0, 0x90, 60, 0);  // a note on of velocity 0 lets go
        play_stereo(piano, 4800);
        if (c.lift) piano.handle_midi(c.pedal_channel, 0xB0, 64, 0);
        play_stereo(piano, 4800);
        EXPECT_EQ(piano.is_idle(), c.idle) << c.what;
    }
}

TEST(Epiano, AllNotesOffHardIsSilenceAndSoftReleasesAndClearsThePedals) {
    Epiano piano({{"release", 10}}, 48000);
    piano.handle_midi(2, 0xB0, 64, 127);
    piano.handle_midi(2, 0x90, 64, 100);
    play_stereo(piano, 480);
    piano.handle_midi(5, 0xB0, 123, 0);  // controller 123 acts on every channel
    play_stereo(piano, 4800);
    EXPECT_TRUE(piano.is_idle());
    piano.handle_midi(2, 0x90, 64, 100);
    piano.handle_midi(2, 0x80, 64, 0);  // the pedal was cleared: this releases
    play_stereo(piano, 4800);
    EXPECT_TRUE(piano.is_idle());

    piano.handle_midi(0, 0x90, 60, 127);
    play_stereo(piano, 480);
    piano.all_notes_off(true);
    EXPECT_TRUE(piano.is_idle());
    const Stereo after = play_stereo(piano, 256);
    for (std::size_t i = 0; i < after.left.size(); ++i) ASSERT_TRUE(after.left[i] == 0.0f && after.right[i] == 0.0f) << i;
}

TEST(Epiano, RatesBelow8000PlayAs8000) {
    const auto take = [](std::uint32_t rate) {
        Epiano piano({{"tremDepth", 0.5f}}, rate);
        piano.handle_midi(0, 0x90, 69, 90);
        piano.handle_midi(0, 0xE0, 0, 80);
        return play_stereo(piano, 2000);
    };
    const Stereo reference = take(8000);
    for (const std::uint32_t rate : {0u, 1u, 7999u}) {
        const Stereo s = take(rate);
        EXPECT_EQ(std::memcmp(s.left.data(), reference.left.data(), s.left.size() * 4), 0) << rate;
        EXPECT_EQ(std::memcmp(s.right.data(), reference.right.data(), s.right.size() * 4), 0) << rate;
    }
}

TEST(Epiano, SlicesOfUnequalLengthGetTheirCommonLength) {
    Epiano piano({}, 48000);
    piano.handle_midi(0, 0x90, 60, 100);
    std::vector<float> left(100, 7.0f), right(60, 7.0f);
    piano.render(left, right);
    EXPECT_NE(left[59], 7.0f);
    EXPECT_EQ(left[60], 7.0f);
    EXPECT_EQ(left[99], 7.0f);
}

TEST(Epiano, PlayingAllocatesNothing) {
    Epiano piano({}, 48000);
    std::vector<float> left(64), right(64);
    bt::AllocationCounter counter;
    for (std::uint8_t k = 30; k < 70; ++k) piano.handle_midi(k % 16, 0x90, k, 100);
    piano.handle_midi(0, 0xE0, 0, 0);
    piano.handle_midi(0, 0xB0, 64, 127);
    for (int b = 0; b < 20; ++b) piano.render(left, right);
    piano.all_notes_off(false);
    piano.render(left, right);
    EXPECT_EQ(counter.allocations(), 0u);
}

// A held A4: the fundamental at 440 Hz and the bell partial at 6.9 × 440 Hz, each within 0.1 %.
TEST(Epiano, AHeldA4HasItsTwoPartials) {
    Epiano piano({{"bell", 1}}, 48000);
    piano.handle_midi(0, 0x90, 69, 120);
    const Stereo s = play_stereo(piano, 24000);
    const auto said = numpy_says(std::string(kPeak) + "print(peak(x, 300, 600), peak(x, 2500, 3500))\n", s.left);
    if (!said) GTEST_SKIP() << "python3 with numpy and scipy is missing";
    std::istringstream in(*said);
    double fundamental = 0, bell = 0;
    in >> fundamental >> bell;
    EXPECT_NEAR(fundamental, 440.0, 0.44);
    EXPECT_NEAR(bell, 6.9 * 440.0, 6.9 * 0.44);
}

// The fundamental's envelope (its band of the analytic signal) decays with the time constant
// clamp(7.5·2^(−(k−48)/16), 0.4, 14)·decay, within 5 %, at drive 0.
TEST(Epiano, TheFundamentalDecaysWithItsTimeConstant) {
    struct Case {
        std::uint8_t key;
        float decay;
    };
    for (const Case c : {Case{72, 0.5f}, Case{96, 1.0f}, Case{84, 2.0f}}) {
        Epiano piano({{"drive", 0}, {"bell", 0}, {"velocity", 1}, {"decay", c.decay}}, 48000);
        piano.handle_midi(0, 0x90, c.key, 20);
        const Stereo s = play_stereo(piano, 48000 * 3);
        const double f = 440.0 * std::exp2((c.key - 69) / 12.0);
        const auto said = numpy_says(
            "import scipy.signal as ss\n"
            "f = " + std::to_string(f) + "\n"
            "X = np.fft.rfft(x)\n"
            "fr = np.fft.rfftfreq(len(x), 1 / 48000)\n"
            "X[(fr < 0.5 * f) | (fr > 1.5 * f)] = 0\n"
            "env = np.abs(ss.hilbert(np.fft.irfft(X, len(x))))\n"
            "t = np.arange(len(x)) / 48000\n"
            "use = (t > 0.3) & (t < 2.7)\n"
            "slope = np.polyfit(t[use], np.log(env[use]), 1)[0]\n"
            "print(-1 / slope)\n",
            s.left);
        if (!said) GTEST_SKIP() << "python3 with numpy and scipy is missing";
        const double expected = std::clamp(7.5 * std::exp2(-(c.key - 48) / 16.0), 0.4, 14.0) * c.decay;
        EXPECT_NEAR(std::stod(*said), expected, expected * 0.05) << int(c.key);
    }
}

// A bend retunes the sounding note: fully down is −2 semitones, fully up just under +2.
TEST(Epiano, ABendRetunesTheSoundingNotesOfItsChannel) {
    Epiano piano({{"bell", 0}}, 48000);
    piano.handle_midi(0, 0x90, 69, 120);
    piano.handle_midi(1, 0x90, 81, 120);
    play_stereo(piano, 4800);
    piano.handle_midi(0, 0xE0, 0, 0);
    const Stereo down = play_stereo(piano, 24000);
    piano.handle_midi(0, 0xE0, 127, 127);
    const Stereo up = play_stereo(piano, 24000);
    const std::string script = std::string(kPeak) + "print(peak(x[:24000], 300, 600), peak(x[24000:], 300, 600), peak(x[:24000], 800, 1000))\n";
    std::vector<float> both = down.left;
    both.insert(both.end(), up.left.begin(), up.left.end());
    const auto said = numpy_says(script, both);
    if (!said) GTEST_SKIP() << "python3 with numpy and scipy is missing";
    std::istringstream in(*said);
    double low = 0, high = 0, other = 0;
    in >> low >> high >> other;
    EXPECT_NEAR(low, 440.0 * std::exp2(-2.0 / 12), 0.4);
    EXPECT_NEAR(high, 440.0 * std::exp2(8191.0 / 8192 * 2 / 12), 0.5);
    EXPECT_NEAR(other, 880.0, 0.88);  // channel 1's A5 is not bent
}

// Depth 1 with stereo on pans fully: at the tremolo's crest the left side is silent and the
// right at full level, half a period later the other way round; with stereo off both sides match.
TEST(Epiano, TheTremoloAutoPans) {
    const auto rms = [](const std::vector<float>& x, double at) {
        const auto from = static_cast<std::size_t>(at * 48000) - 240;
        double sum = 0;
        for (std::size_t i = from; i < from + 480; ++i) sum += double(x[i]) * x[i];
        return std::sqrt(sum / 480);
    };
    Epiano piano({{"tremDepth", 1}, {"tremRate", 1}, {"drive", 0}}, 48000);
    piano.handle_midi(0, 0x90, 57, 100);
    const Stereo s = play_stereo(piano, 48000);
    EXPECT_LT(rms(s.left, 0.25), 0.02 * rms(s.right, 0.25));
    EXPECT_LT(rms(s.right, 0.75), 0.02 * rms(s.left, 0.75));
    EXPECT_GT(rms(s.right, 0.25), 0.005);

    Epiano mono({{"tremDepth", 1}, {"tremRate", 1}, {"stereo", 0}}, 48000);
    mono.handle_midi(0, 0x90, 57, 100);
    const Stereo m = play_stereo(mono, 4800);
    EXPECT_EQ(m.left, m.right);
}
