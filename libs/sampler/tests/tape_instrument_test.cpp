// The tape instrument: voice choice (the oldest of 35 gives way), a note that ends with its
// recording, the pedal, the hiss (none at 0, silent with nothing sounding), allocation-free
// playing, and the pitch against numpy's analytic signal: the file's own pitch after the scoop at
// wow 0, within ±16.5 cents at wow 1.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/tape/tape_instrument.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;
namespace fs = std::filesystem;

namespace {

// A folder holding one recording as note `note`: a sine of `hz` (0: silence) at 44.1 kHz.
struct OneTape {
    OneTape(const char* name, int note, double hz, double seconds) : dir(name) {
        std::vector<float> s(static_cast<std::size_t>(seconds * 44100));
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 44100));
        EXPECT_TRUE(bt::write_file_bytes(dir.path / (std::to_string(note) + ".wav"), audio::wav_bytes(44100, 1, s)));
    }
    std::unique_ptr<TapeInstrument> build(const project::SettingsMap& settings) const {
        auto made = load_tape_instrument(dir.path, settings, 48000);
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return made ? std::move(*made) : nullptr;
    }
    bt::TempFolder dir;
};

std::vector<float> play_tape(audio::Instrument& instrument, std::size_t frames, std::vector<float>* right = nullptr) {
    std::vector<float> left(frames), r(frames);
    for (std::size_t at = 0; at < frames; at += 64) {
        const std::size_t n = std::min<std::size_t>(64, frames - at);
        instrument.render(std::span(left).subspan(at, n), std::span(r).subspan(at, n));
    }
    if (right != nullptr) *right = std::move(r);
    return left;
}

}  // namespace

TEST(TapeInstrument, ANoteOnTakesTheSameKeyAFreeSlotOrTheOldest) {
    const OneTape tape("tape_voices", 60, 220, 3);
    struct Case {
        const char* what;
        int others;
        bool repeat;
        bool first_taken;
    };
    for (const Case c : {Case{"35 notes fill the slots", 34, false, false}, Case{"a 36th takes the oldest", 35, false, true},
                         Case{"a key sounding again restarts its slot", 34, true, false}}) {
        auto t = tape.build({{"release", 10}});
        t->handle_midi(0, 0x90, 30, 100);
        for (int k = 0; k < c.others; ++k) t->handle_midi(0, 0x90, static_cast<std::uint8_t>(40 + k), 100);
        if (c.repeat) t->handle_midi(0, 0x90, 45, 100);
        for (int k = 0; k < c.others; ++k) t->handle_midi(0, 0x80, static_cast<std::uint8_t>(40 + k), 0);
        play_tape(*t, 4800);
        EXPECT_EQ(t->is_idle(), c.first_taken) << c.what;
    }
}

TEST(TapeInstrument, AHeldNoteEndsWithItsRecordingAndThePedalHoldsIt) {
    const OneTape short_tape("tape_short", 60, 220, 0.1);
    auto t = short_tape.build({});
    t->handle_midi(0, 0x90, 60, 100);
    play_tape(*t, 4000);
    EXPECT_FALSE(t->is_idle());
    play_tape(*t, 2000);  // 0.125 s: the 0.1 s recording has run out
    EXPECT_TRUE(t->is_idle());

    const OneTape tape("tape_pedal", 60, 220, 3);
    struct Case {
        const char* what;
        std::uint8_t pedal_channel;
        bool lift;
        bool idle;
    };
    for (const Case c : {Case{"pedal down", 0, false, false}, Case{"pedal lifted", 0, true, true},
                         Case{"another channel's pedal", 1, false, true}}) {
        auto p = tape.build({{"release", 10}});
        p->handle_midi(c.pedal_channel, 0xB0, 64, 100);
        p->handle_midi(0, 0x90, 62, 100);
        p->handle_midi(0, 0x80, 62, 0);
        play_tape(*p, 4800);
        if (c.lift) p->handle_midi(c.pedal_channel, 0xB0, 64, 0);
        play_tape(*p, 4800);
        EXPECT_EQ(p->is_idle(), c.idle) << c.what;
    }
}

// A silent recording shows the hiss alone: none at hiss 0, some at hiss 1 while the note sounds,
// and exact zeros at hiss 1 when no note was ever played.
TEST(TapeInstrument, HissFollowsThePlayingLevel) {
    const OneTape silent("tape_hiss", 60, 0, 1);
    const auto loudest = [](const std::vector<float>& x) {
        float m = 0;
        for (const float v : x) m = std::max(m, std::abs(v));
        return m;
    };
    auto quiet = silent.build({{"hiss", 0}, {"wow", 1}});
    quiet->handle_midi(0, 0x90, 60, 100);
    EXPECT_EQ(loudest(play_tape(*quiet, 9600)), 0.0f);

    auto hissing = silent.build({{"hiss", 1}});
    hissing->handle_midi(0, 0x90, 60, 100);
    EXPECT_GT(loudest(play_tape(*hissing, 9600)), 0.0005f);

    auto idle = silent.build({{"hiss", 1}, {"wow", 1}});
    std::vector<float> right;
    const std::vector<float> left = play_tape(*idle, 9600, &right);
    EXPECT_EQ(loudest(left), 0.0f);
    EXPECT_EQ(loudest(right), 0.0f);
}

TEST(TapeInstrument, PlayingAllocatesNothing) {
    const OneTape tape("tape_alloc", 60, 220, 1);
    auto t = tape.build({{"hiss", 1}});
    std::vector<float> left(64), right(64);
    bt::AllocationCounter counter;
    for (std::uint8_t k = 20; k < 60; ++k) t->handle_midi(k % 16, 0x90, k, 100);
    t->handle_midi(0, 0xE0, 0, 0);
    t->handle_midi(0, 0xB0, 64, 127);
    for (int b = 0; b < 20; ++b) t->render(left, right);
    t->all_notes_off(false);
    t->render(left, right);
    t->all_notes_off(true);
    EXPECT_EQ(counter.allocations(), 0u);
}

// The pitch of a held note from the analytic signal of its fundamental's band, in cents from the
// file's pitch moved to the key: at wow 0 it is the file's after the 60 ms scoop; at wow 1 it
// wanders, but never past 16.5 cents.
TEST(TapeInstrument, ThePitchIsTheFilesAfterTheScoopAndWowStaysWithinItsDepth) {
    const auto python = bt::python_with_modules("numpy, scipy.signal");
    if (!python) GTEST_SKIP() << "python3 with numpy and scipy is missing";
    const OneTape tape("tape_pitch", 69, 440, 3);
    bt::TempFolder dir("tape_pitch_check");
    struct Case {
        float wow;
        std::uint8_t key;
        double low, high;  // the expected range of the pitch, in cents
    };
    for (const Case c : {Case{0, 69, -0.5, 0.5}, Case{0, 74, -0.5, 0.5}, Case{1, 69, -16.5, 16.5}}) {
        auto t = tape.build({{"wow", c.wow}, {"hiss", 0}, {"drive", 0}, {"tone", 16000}});
        t->handle_midi(0, 0x90, c.key, 100);
        const std::vector<float> x = play_tape(*t, 48000 * 2);
        ASSERT_TRUE(bt::write_file_bytes(dir.path / "x.f32",
                                         std::span(reinterpret_cast<const std::uint8_t*>(x.data()), x.size() * 4)));
        const double f = 440.0 * std::exp2((c.key - 69) / 12.0);
        const auto said = bt::program_output(
            *python, {"-c",
                      "import numpy as np, sys, scipy.signal as ss\n"
                      "x = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64)\n"
                      "f = float(sys.argv[2])\n"
                      "X = np.fft.rfft(x)\n"
                      "fr = np.fft.rfftfreq(len(x), 1 / 48000)\n"
                      "X[(fr < 0.7 * f) | (fr > 1.3 * f)] = 0\n"
                      "a = ss.hilbert(np.fft.irfft(X, len(x)))\n"
                      "inst = np.diff(np.unwrap(np.angle(a))) * 48000 / (2 * np.pi)\n"
                      "k = np.ones(480) / 480\n"
                      "cents = 1200 * np.log2(np.convolve(inst, k, 'valid') / f)\n"
                      "use = cents[int(0.07 * 48000):int(1.9 * 48000)]\n"
                      "print(use.min(), use.max())\n",
                      dir.path / "x.f32", std::to_string(f)});
        ASSERT_TRUE(said);
        std::istringstream in(*said);
        double low = 0, high = 0;
        in >> low >> high;
        EXPECT_GE(low, c.low) << c.wow << " " << int(c.key);
        EXPECT_LE(high, c.high) << c.wow << " " << int(c.key);
        if (c.wow > 0) {
            EXPECT_GT(high - low, 8.0) << "the wow moves the pitch";
        }
    }
}
