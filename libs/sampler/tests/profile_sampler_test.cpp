// The profile sampler: region choice (string, key, nearest pitch) and round robin, string cuts,
// the voice limit, gains, releases, bend and its range, per-channel controllers, the load's
// sentences and shared samples, pitch against numpy's FFT of sox sines, and a real-time path
// that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/instrument/sample_instrument.hpp"
#include "ortle/sampler/profile/profile_sampler.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;

namespace {

// Drives the sampler through note and handle_midi and mostly reads the outcome from voices(): the
// region chosen, gain, per-frame multiplier, step and position. Sound is rendered only where time
// has to pass or the pitch itself is measured. Voices stand in order of age, the newest at the
// back and the oldest at the front, and several checks index them by that order. Regions come
// either from region(), built in memory, or from a profile and WAV files written to a temporary
// folder.
constexpr float kRate = 48000;

// One second of constant 0.5 at the output rate, so a voice's step depends on pitch alone: key 72
// on pitch 60 would step by 2. The sequence position is 1 for every region, which leaves the order
// in the vector to decide the round robin.
SamplerRegion region(std::uint8_t lokey, std::uint8_t hikey, float pitch, std::optional<std::uint8_t> string = {},
                     std::uint8_t lovel = 1, std::uint8_t hivel = 127) {
    SamplerRegion r;
    r.zone = SampleZone{"s.wav", pitch, string, lokey, hikey, lovel, hivel, 1};
    r.samples = std::make_shared<const std::vector<float>>(48000, 0.5f);
    r.sample_rate = kRate;
    return r;
}

// Valid only just after a note on, while a voice exists: back() on an empty list is undefined.
std::size_t last_region(const ProfileSampler& s) { return s.voices().back().region; }

void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
// Binary mode keeps the WAV bytes free of newline translation.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(ProfileSampler, ChoosesRegions) {
    struct Case {
        const char* name;
        std::vector<SamplerRegion> regions;
        std::vector<std::pair<std::uint8_t, std::optional<std::uint8_t>>> notes;  // key, string through note
        std::vector<std::size_t> played;
    };
    // In the tie case key 60 lies 10 from pitches 50 and 70 and 12 from 48, and key 49 lies 1 from
    // both 50 and 48; region 0 wins both times. The alternating pair has pitches 60 and 62, so
    // pitch does not separate round-robin siblings, whereas a different hikey does. With velocity
    // fixed at 100, the last case can only match the range 64 to 127.
    const Case cases[] = {
        {"one region out of range is the nearest", {region(40, 52, 45)}, {{60, {}}}, {0}},
        {"two equal regions alternate", {region(0, 127, 60), region(0, 127, 62)}, {{60, {}}, {60, {}}, {60, {}}}, {0, 1, 0}},
        {"hikey is not part of the group", {region(0, 127, 60), region(0, 100, 62)}, {{60, {}}, {60, {}}}, {0, 1}},
        {"the string's regions first", {region(0, 127, 60, 2), region(0, 127, 60, 3)}, {{60, 3}, {60, 3}}, {1, 1}},
        {"no region of the string: all of the key", {region(0, 127, 60, 2), region(0, 127, 60, 4)}, {{60, 3}}, {0}},
        {"a note through handle_midi matches no string", {region(0, 127, 60, 2), region(0, 127, 60)}, {{60, {}}}, {0}},
        {"nothing matches: nearest pitch, the first on a tie",
         {region(0, 10, 50), region(0, 10, 70), region(0, 10, 48)},
         {{60, {}}, {49, {}}}, {0, 0}},
        {"velocity ranges", {region(0, 127, 60, {}, 1, 63), region(0, 127, 60, {}, 64, 127)}, {{60, {}}}, {1}},
    };
    for (const Case& c : cases) {
        // One sampler serves all notes of a case, since the alternation depends on the counter
        // left by the note before.
        ProfileSampler s(c.regions, kRate);
        std::vector<std::size_t> played;
        for (const auto& [key, string] : c.notes) {
            if (string) s.note(0, key, 100, *string);
            else s.handle_midi(0, 0x90, key, 100);
            played.push_back(last_region(s));
        }
        EXPECT_EQ(played, c.played) << c.name;
    }
}

TEST(ProfileSampler, RoundRobinWrapsAfter256Notes) {
    ProfileSampler s({region(0, 127, 60), region(0, 127, 60), region(0, 127, 60)}, kRate);
    std::vector<std::size_t> played;
    for (int n = 1; n <= 257; ++n) {
        s.handle_midi(0, 0x90, 60, 100);
        // A hard stop empties the voices but must not touch the round-robin counter. If it reset
        // the counter, the second note of every round would play region 0 instead of the 1, 0, 2,
        // 1 expected below.
        s.all_notes_off(true);
        s.handle_midi(0, 0x90, 60, 100);
        played.push_back(last_region(s));
        s.all_notes_off(true);
    }
    // Two notes a round: the counter runs 0, 2, 4 …, so round n plays sibling (2n − 1) mod 3.
    EXPECT_EQ(std::vector<std::size_t>(played.begin(), played.begin() + 4), (std::vector<std::size_t>{1, 0, 2, 1}));
    // One note a round, so note n meets counter n − 1 and the wrap can be seen directly. Counter
    // 255 gives 255 mod 3 = 0; a counter running on to 256 would give 1 for note 257, while the
    // wrapped one gives 0 again.
    ProfileSampler t({region(0, 127, 60), region(0, 127, 60), region(0, 127, 60)}, kRate);
    std::vector<std::size_t> single;
    for (int n = 1; n <= 257; ++n) {
        t.handle_midi(0, 0x90, 60, 100);
        single.push_back(last_region(t));
        t.all_notes_off(true);
    }
    EXPECT_EQ(std::vector<std::size_t>(single.begin(), single.begin() + 4), (std::vector<std::size_t>{0, 1, 2, 0}));
    EXPECT_EQ(single[255], 0u) << "note 256: counter 255";
    EXPECT_EQ(single[256], 0u) << "note 257: the counter wrapped to 0";
}

TEST(ProfileSampler, VoicesGainsAndReleases) {
    ProfileSampler s({region(0, 99, 60, {}, 1, 127), region(100, 127, 100, {}, 1, 100)}, kRate);
    // Per-frame factors for time constants of 8 ms and 120 ms: exp(−1/384) ≈ 0.9974 for a cut and
    // exp(−1/5760) ≈ 0.9998 for a release. Nothing is rendered in this test, so fading voices stay
    // in the list and their multipliers can be compared exactly.
    const float fade = std::exp(-1.0f / (0.008f * kRate));
    const float release = std::exp(-1.0f / (0.12f * kRate));
    s.note(0, 60, 64, 2);
    s.note(1, 61, 127, 2);
    s.note(0, 62, 127, 3);
    // String 2 on channel 0 again: this cuts voice 0, which goes on fading in the list, hence four
    // voices. Voice 1 shares the string but not the channel, voice 2 the channel but not the
    // string.
    s.note(0, 63, 127, 2);
    ASSERT_EQ(s.voices().size(), 4u);
    // √(64/127) ≈ 0.71.
    EXPECT_FLOAT_EQ(s.voices()[0].gain, std::sqrt(64.0f / 127.0f));
    EXPECT_EQ(s.voices()[0].multiplier, fade) << "the same string and channel cut it";
    EXPECT_EQ(s.voices()[1].multiplier, 1.0f) << "another channel rings";
    EXPECT_EQ(s.voices()[2].multiplier, 1.0f) << "another string rings";
    // The release factor is closer to 1 than the fade, so putting it on a voice already cut would
    // make that voice ring longer.
    s.handle_midi(0, 0x80, 60, 0);
    EXPECT_EQ(s.voices()[0].multiplier, fade) << "a fading voice keeps its own fade";
    s.handle_midi(1, 0x90, 61, 0);
    EXPECT_EQ(s.voices()[1].multiplier, release);
    s.handle_midi(2, 0x80, 62, 0);
    EXPECT_EQ(s.voices()[2].multiplier, 1.0f) << "a note off of another channel";
    // Velocity 127 exceeds the upper region's limit of 100, so no region matches and the nearest
    // pitch decides: 100 is 10 away from key 110, 60 is 50 away. The gain must stop at 1, where
    // √(127/100) would give about 1.13.
    s.handle_midi(0, 0x90, 110, 127);
    EXPECT_FLOAT_EQ(s.voices().back().gain, 1.0f) << "velocity above hivel (the nearest region)";
    EXPECT_DOUBLE_EQ(s.voices().back().step, std::exp2(10.0 / 12.0));

    // Controllers 123 and 120 act on their channel.
    s.handle_midi(0, 0xB0, 123, 0);
    EXPECT_EQ(s.voices()[2].multiplier, release);
    // Five voices exist by now, four on channel 0 and one on channel 1. Controller 120 removes the
    // single voice of channel 1 and leaves four, then the same on channel 0 leaves none.
    s.handle_midi(1, 0xB0, 120, 0);
    EXPECT_EQ(s.voices().size(), 4u);
    s.handle_midi(0, 0xB0, 120, 0);
    EXPECT_TRUE(s.is_idle());

    // The 49th voice removes the oldest at once.
    ProfileSampler full({region(0, 127, 60)}, kRate);
    // Keys 0 to 48 make 49 notes. Key 0 is dropped without waiting for a render, so key 1 becomes
    // the front.
    for (int i = 0; i < 49; ++i) full.handle_midi(0, 0x90, static_cast<std::uint8_t>(i), 100);
    ASSERT_EQ(full.voices().size(), 48u);
    EXPECT_EQ(full.voices().front().key, 1);
    full.all_notes_off(false);
    EXPECT_EQ(full.voices().front().multiplier, release);
    full.all_notes_off(true);
    EXPECT_TRUE(full.is_idle());
}

TEST(ProfileSampler, BendAndItsRange) {
    // Each triple is controller, value, channel. The bend is sent before the note on, so the test
    // also needs a new voice to take up the bend its channel already holds. Position after ten
    // frames, divided by ten, is the playing speed with the bend included; the 1000-sample buffer
    // is far longer than the 20 or so samples read at the fastest.
    const auto step_after = [](std::vector<std::array<std::uint8_t, 3>> controllers) {
        ProfileSampler s({SamplerRegion{SampleZone{"s", 60, {}, 0, 127, 1, 127, 1},
                                        std::make_shared<const std::vector<float>>(1000, 0.0f), kRate}},
                         kRate);
        for (auto [cc, value, channel] : controllers) s.handle_midi(channel, 0xB0, cc, value);
        s.handle_midi(4, 0xE0, 0x7F, 0x7F);
        s.handle_midi(4, 0x90, 60, 100);
        std::vector<float> l(10), r(10);
        s.render(l, r);
        return s.voices()[0].position / 10.0;
    };
    // Two data bytes of 0x7F make 16383, which is 8191 above the centre 8192, so a full upward
    // bend stays just short of its range.
    const double most = 8191.0 / 8192.0;
    EXPECT_NEAR(step_after({}), std::exp2(2 * most / 12), 1e-9);
    // Controllers 101 and 100 at 0 select the bend range parameter, and controller 6 then sets it
    // to 12 semitones, for a speed just under 2. Without the selection the default of 2 semitones
    // stays, about 1.122.
    EXPECT_NEAR(step_after({{101, 0, 4}, {100, 0, 4}, {6, 12, 4}}), std::exp2(12 * most / 12), 1e-9);
    EXPECT_NEAR(step_after({{6, 12, 4}}), std::exp2(2 * most / 12), 1e-9) << "no parameter selected";
    EXPECT_NEAR(step_after({{101, 0, 3}, {100, 0, 3}, {6, 12, 3}}), std::exp2(2 * most / 12), 1e-9) << "another channel";
}

TEST(ProfileSampler, LoadSentencesAndSharedSamples) {
    bt::TempFolder dir("profile_load");
    const auto profile = dir.path / "bass.sfz";
    // Two interleaved stereo frames, (0.5, 0.25) and (0, 1), whose means are the 0.375 and 0.5
    // expected after mixing down.
    write_file(dir.path / "a.wav", audio::wav_bytes(44100, 2, std::vector<float>{0.5f, 0.25f, 0.0f, 1.0f}));
    write_file(dir.path / "text.wav", std::string("RIFX"));
    const std::string p = profile.string();
    struct Case {
        std::string text;
        std::string error;  // empty: loads
    };
    // A failing sample is named as the profile writes it, without its folder, and a bad value
    // carries no file name at all. Failures of the profile file itself, tested further down, give
    // its full path.
    const Case cases[] = {
        {"<region> sample=a.wav\n<region> sample=a.wav lokey=50\n", ""},
        {"<region> sample=b.wav\n", "b.wav: No such file or directory (os error 2)"},
        {"<region> sample=text.wav\n", "text.wav: not a WAV file"},
        {"<region> sample=a.wav tune=x\n", "bad value tune=x"},
        {"<region> sample=huge.wav\n", "huge.wav: the file is larger than 512 MiB"},
    };
    // A sample past the cap (sparse: nothing of it is read).
    std::ofstream(dir.path / "huge.wav").close();
    std::filesystem::resize_file(dir.path / "huge.wav", kSampleFileMaxBytes + 1);
    for (const Case& c : cases) {
        write_file(profile, c.text);
        auto s = load_sampler(profile, kRate);
        if (!c.error.empty()) {
            ASSERT_FALSE(s) << c.text;
            EXPECT_EQ(s.error(), c.error);
            continue;
        }
        ASSERT_TRUE(s) << s.error();
        ASSERT_EQ((*s)->regions().size(), 2u);
        // Compares the pointers, not the contents: two regions naming one file must share its
        // buffer even though their key ranges differ.
        EXPECT_EQ((*s)->regions()[0].samples, (*s)->regions()[1].samples) << "one buffer per file";
        EXPECT_EQ(*(*s)->regions()[0].samples, (std::vector<float>{0.375f, 0.5f})) << "mixed down";
        // The buffer keeps the file's own rate although the sampler runs at 48000, so the rate
        // difference has to be made up while playing.
        EXPECT_EQ((*s)->regions()[0].sample_rate, 44100.0f);
    }
    // The profile itself: padded to exactly its cap it loads, one byte more is refused unread.
    for (const std::uint64_t size : {kProfileTextMaxBytes, kProfileTextMaxBytes + 1}) {
        std::string text = "<region> sample=a.wav\n";
        // Blank lines bring the file to the exact size without adding a region.
        text.append(static_cast<std::size_t>(size) - text.size(), '\n');
        write_file(profile, text);
        auto s = load_sampler(profile, kRate);
        if (size <= kProfileTextMaxBytes) {
            EXPECT_TRUE(s) << s.error();
        } else {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error(), p + ": the file is larger than 16 MiB");
        }
    }
    auto missing = load_sampler(dir.path / "none.sfz", kRate);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (dir.path / "none.sfz").string() + ": No such file or directory (os error 2)");
}

// Sines sox writes at the pitches of keys 45 and 57, as the zones of strings 1 and 2: key 60 on
// each string sounds at 2^((60 − pitch) / 12) × f, as numpy's FFT finds the peak.
TEST(ProfileSampler, PitchAgainstNumpy) {
    const auto sox = bt::find_program("sox");
    const auto python = bt::python_with_modules("numpy");
    if (!sox || !python) GTEST_SKIP() << "sox or python3 with numpy is missing";
    bt::TempFolder dir("profile_pitch");
    std::string text;
    // The script windows each file, pads the transform to eight times its length and fits a
    // parabola through the peak bin and its neighbours. One second at 48 kHz gives bins 0.125 Hz
    // apart before that refinement.
    std::vector<std::filesystem::path> args = {"-c",
                                               "import numpy, sys\n"
                                               "for f in sys.argv[1:]:\n"
                                               "    x = numpy.fromfile(f, '<f4')\n"
                                               "    s = numpy.abs(numpy.fft.rfft(x * numpy.hanning(len(x)), 8 * len(x)))\n"
                                               "    k = int(numpy.argmax(s))\n"
                                               "    a, b, c = s[k - 1], s[k], s[k + 1]\n"
                                               "    p = k + 0.5 * (a - c) / (a - 2 * b + c)\n"
                                               "    print(p * 48000 / (8 * len(x)))\n"};
    std::vector<double> expected;
    for (const int pitch : {45, 57}) {
        // 110 Hz for key 45 and 220 Hz for key 57.
        const double f = 440.0 * std::exp2((pitch - 69) / 12.0);
        const std::string name = "n" + std::to_string(pitch) + ".wav";
        // The 44100 Hz files make the check cover rate conversion too. Three seconds are enough:
        // key 60 reads the key 45 sample 2^(15/12) ≈ 2.38 times as fast, so one second of output
        // uses about 2.4 seconds of it.
        ASSERT_EQ(bt::run_program(*sox, {"-V1", "-n", "-r", "44100", "-b", "24", dir.path / name, "synth", "3", "sine",
                                         std::to_string(f), "vol", "0.5"}),
                  0);
        text += "<region> sample=" + name + " pitch_keycenter=" + std::to_string(pitch) +
                " ortle_string=" + std::to_string(pitch == 45 ? 1 : 2) + "\n";
        // Both come to about 261.63 Hz: 110 × 2.378 and 220 × 1.189.
        expected.push_back(std::exp2((60 - pitch) / 12.0) * f);
    }
    write_file(dir.path / "two.sfz", text);
    auto s = load_sampler(dir.path / "two.sfz", kRate);
    ASSERT_TRUE(s) << s.error();
    // The strings run in the order of the expected list, because the script prints one line per
    // file in argument order. The hard stop after each render keeps the first string's voice out
    // of the second file.
    for (const std::uint8_t string : {1, 2}) {
        (*s)->note(0, 60, 127, string);
        std::vector<float> l(48000), r(48000);
        (*s)->render(l, r);
        (*s)->all_notes_off(true);
        const auto raw = dir.path / ("out" + std::to_string(string) + ".f32");
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(l.data()), static_cast<std::streamsize>(l.size() * 4));
        args.push_back(raw);
    }
    const auto out = bt::program_output(*python, args);
    ASSERT_TRUE(out);
    std::istringstream lines(*out);
    for (const double want : expected) {
        // Stays 0 when the script printed too few lines, which fails the ratio check.
        double got = 0;
        lines >> got;
        // 0.2 % is about 0.5 Hz here, or 3.5 cents.
        EXPECT_NEAR(got / want, 1.0, 0.002) << "wanted " << want << " Hz, found " << got;
    }
}

TEST(ProfileSampler, PlayingAllocatesNothing) {
    std::vector<SamplerRegion> regions;
    // Eight regions of 16 keys each cover 0 to 127, with strings 0, 1 and 2 in turn.
    for (std::uint8_t k = 0; k < 8; ++k) regions.push_back(region(static_cast<std::uint8_t>(k * 16), static_cast<std::uint8_t>(k * 16 + 15), float(k * 16 + 8), k % 3));
    ProfileSampler s(regions, kRate);
    std::vector<float> l(64), r(64);
    // Counting starts only once the sampler and both buffers exist, since building them allocates.
    bt::AllocationCounter counter;
    for (int i = 0; i < 300; ++i) {
        s.handle_midi(static_cast<std::uint8_t>(i % 16), 0x90, static_cast<std::uint8_t>(i % 128), 100);
        // Strings run from 0 to 4 but the regions have only 0 to 2, so the choice that falls back
        // to all regions of the key is exercised as well.
        s.note(static_cast<std::uint8_t>(i % 4), static_cast<std::uint8_t>((i * 7) % 128), 90, static_cast<std::uint8_t>(i % 5));
        s.handle_midi(0, 0xE0, 0, static_cast<std::uint8_t>(i % 128));
        s.render(l, r);
        if (i % 9 == 0) s.handle_midi(0, 0x80, static_cast<std::uint8_t>(i % 128), 0);
        // Every 50 rounds one channel is stopped, by turns with controller 123 (release) and 120
        // (silence).
        if (i % 50 == 49) s.handle_midi(static_cast<std::uint8_t>(i % 16), 0xB0, i % 100 == 99 ? 120 : 123, 0);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
