// The sample instrument: the zone settings resolved from the parameters and the file's length,
// playback against python3-soundfile's reading of a sox file, the envelope, loop, one-shot,
// voice stealing, controllers, the filter switch, velocity, the load's sentences, and a
// real-time path that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/instrument/sample_instrument.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;

namespace {

// The vector is moved into a zone that the instrument then shares as const. Tests can so build a
// voice from known sample values, with no WAV file or loader between them and the playback.
std::shared_ptr<const ZoneSamples> samples_of(std::vector<float> s, std::uint16_t channels = 1, double rate = 48000) {
    auto z = std::make_shared<ZoneSamples>();
    z->samples = std::move(s);
    z->channels = channels;
    z->sample_rate = rate;
    return z;
}

// A ramp 0, 1/n, 2/n … of n frames.
std::vector<float> ramp(std::size_t n) {
    // Each value names its own frame: value times n is the index, and the last is (n - 1)/n, never
    // 1. The loop and pitch bend tests read the playback position straight from the output this
    // way.
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<float>(i) / static_cast<float>(n);
    return s;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// test loads the file.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Plain playback: full level at once, no velocity response, no release tail.
project::SettingsMap plain(project::SettingsMap extra = {}) {
    // The caller's entries are written after the defaults and replace them: plain({{"attack", 1}})
    // keeps the other three and changes the attack. A release of 1 ms is 48 frames at 48 kHz,
    // which is why rendering 100 frames after a note off is enough for the voice to be idle.
    project::SettingsMap s = {{"attack", 0}, {"velocity", 0}, {"sustain", 1}, {"release", 1}};
    for (auto& [k, v] : extra) s[k] = v;
    return s;
}

std::vector<float> render_left(audio::Instrument& instrument, std::size_t frames) {
    // The buffers start at 9, not 0, so a render that adds to them, or leaves frames unwritten
    // after a note has ended, fails the checks for exact zeros. Successive calls on one instrument
    // continue the same notes, so index 0 of a second call follows the last frame of the first.
    std::vector<float> l(frames, 9.0f), r(frames, 9.0f);
    instrument.render(l, r);
    return l;
}

}  // namespace

TEST(ZoneSettings, ResolvedFromParametersAndFrames) {
    struct Case {
        const char* name;
        project::SettingsMap settings;
        std::uint64_t frames;
        std::uint64_t start, end, loop_start;
    };
    // The cases hold two rules: the end is at least one frame past the start, and the loop start
    // lies from the start to the frame before the end. With 100 frames, an end of 0.25 gives 25,
    // which is before the start at 50 and becomes 51; a loop start of 0.9 gives 90, which is cut
    // to 74 under an end of 75.
    const Case cases[] = {
        {"defaults end one frame short of the file", {}, 100, 0, 99, 0},
        {"an end before the start plays one frame", {{"start", 0.5f}, {"end", 0.25f}}, 100, 50, 51, 50},
        {"an end of 0 is raised to 1", {{"end", 0}}, 100, 0, 1, 0},
        {"the loop start is kept inside start and end", {{"start", 0.5f}, {"end", 0.75f}, {"loopStart", 0.9f}}, 100, 50, 75, 74},
        {"a loop start before the start", {{"start", 0.5f}, {"loopStart", 0.1f}}, 100, 50, 99, 50},
        {"a file without frames", {{"start", 0.5f}}, 0, 0, 1, 0},
        {"a one-frame file", {}, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const ZoneSettings z = resolve_zone_settings(c.settings, c.frames);
        EXPECT_EQ(z.start_frame, c.start) << c.name;
        EXPECT_EQ(z.end_frame, c.end) << c.name;
        EXPECT_EQ(z.loop_start, c.loop_start) << c.name;
    }
    // Values out of range are limited and the unknown "nope" is ignored. The transpose of 99 is
    // held to 24 semitones and -50 cents are added: 24 - 0.5 = 23.5. A NaN root falls back to 60,
    // a cutoff of 5 is raised to 20, and a switch is on from 0.5 up, so 0.49 is off.
    const ZoneSettings z = resolve_zone_settings(
        {{"transpose", 99}, {"fine", -50}, {"root", NAN}, {"cutoff", 5}, {"loop", 0.5f}, {"oneShot", 0.49f}, {"nope", 3}}, 10);
    EXPECT_FLOAT_EQ(z.tune, 23.5f);
    EXPECT_EQ(z.root, 60);
    EXPECT_EQ(z.cutoff, 20);
    EXPECT_TRUE(z.loop);
    EXPECT_FALSE(z.one_shot);
    // Pins the length of the list and the place of one entry, so a parameter inserted before it or
    // moved shows up here.
    ASSERT_EQ(zone_param_specs().size(), 15u);
    EXPECT_EQ(zone_param_specs()[12].id, "velocity");
    EXPECT_FLOAT_EQ(zone_param_specs()[12].default_value, 0.7f);
}

// A file at the engine's rate played at its root gives the file's own samples, as
// python3-soundfile reads them; an octave higher gives every other frame.
TEST(SampleInstrument, PlaysTheFileAsSoundfileReadsIt) {
    const auto sox = bt::find_program("sox");
    const auto python = bt::python_with_modules("numpy, soundfile");
    if (!sox || !python) GTEST_SKIP() << "sox or python3 with numpy and soundfile is missing";
    bt::TempFolder dir("sample_instrument");
    const auto wav = dir.path / "tone.wav";
    const auto raw = dir.path / "tone.f32";
    // The two channels carry different tones, so swapped or mixed channels can't pass. 0.05 s at
    // 48 kHz is 2400 frames.
    ASSERT_EQ(bt::run_program(*sox, {"-V1", "-n", "-r", "48000", "-c", "2", "-b", "24", wav, "synth", "0.05", "sine", "330",
                                     "sine", "500", "vol", "0.7"}),
              0);
    ASSERT_TRUE(bt::program_output(*python, {"-c",
                                             "import soundfile, sys\n"
                                             "d, r = soundfile.read(sys.argv[1], dtype='float32')\n"
                                             "d.astype('<f4').tofile(sys.argv[2])\n",
                                             wav, raw}));
    const auto bytes = bt::read_file_bytes(raw);
    // The raw file is interleaved 32-bit floats: four bytes a sample, two samples a frame.
    std::vector<float> reference(bytes.size() / 4);
    std::memcpy(reference.data(), bytes.data(), bytes.size());
    const std::size_t frames = reference.size() / 2;

    for (const int octave : {0, 1}) {
        // With the root at 57, key 57 steps one file frame per output frame and key 69 steps two.
        auto instrument = load_zone_sample(wav, plain({{"root", 57}}), 48000);
        ASSERT_TRUE(instrument) << instrument.error();
        (*instrument)->handle_midi(0, 0x90, static_cast<std::uint8_t>(57 + 12 * octave), 100);
        std::vector<float> l(frames), r(frames);
        (*instrument)->render(l, r);
        // With 2400 frames the end is frame 2399, so 2399 output frames are compared at the root
        // and 2399 >> 1 = 1199 an octave up.
        const std::size_t played = (frames - 1) >> octave;  // the end frame is the file's last
        for (std::size_t i = 0; i < played; ++i) {
            const std::size_t f = i << octave;
            // The tolerance is one step of a 24-bit sample at full scale.
            ASSERT_NEAR(l[i], reference[2 * f], 0x1p-23) << "octave " << octave << " frame " << i;
            ASSERT_NEAR(r[i], reference[2 * f + 1], 0x1p-23) << "octave " << octave << " frame " << i;
        }
        // The frame at index played is left out: an octave up, output frame 1199 reads file frame
        // 2398, which is still before the end at 2399 and may sound.
        for (std::size_t i = played + 1; i < frames; ++i) ASSERT_EQ(l[i], 0.0f) << "after its end, frame " << i;
        EXPECT_TRUE((*instrument)->is_idle());
    }
}

TEST(SampleInstrument, EnvelopeLoopAndOneShot) {
    // Sustain 0: the note ends when its decay reaches 0, key held.
    {
        // A decay of 1 ms is 48 frames, and the first frame is already one step down: 0.5 * 47/48.
        // Frame 48 is therefore exactly 0.
        SampleInstrument s(samples_of(std::vector<float>(48000, 0.5f)), plain({{"sustain", 0}, {"decay", 1}}), 48000);
        s.handle_midi(0, 0x90, 60, 127);
        const auto l = render_left(s, 100);
        EXPECT_NEAR(l[0], 0.5f * (1.0f - 1.0f / 48.0f), 1e-6);
        EXPECT_EQ(l[48], 0.0f);
        EXPECT_TRUE(s.is_idle());
    }
    // An attack of 1 ms rises over 48 frames.
    {
        // The level after frame i is (i + 1)/48, so frame 23 is at one half and full level is
        // reached at frame 47.
        SampleInstrument s(samples_of(std::vector<float>(48000, 1.0f)), plain({{"attack", 1}}), 48000);
        s.handle_midi(0, 0x90, 60, 127);
        const auto l = render_left(s, 60);
        EXPECT_NEAR(l[0], 1.0f / 48.0f, 1e-6);
        EXPECT_NEAR(l[23], 0.5f, 1e-5);
        EXPECT_EQ(l[50], 1.0f);
    }
    // Looping keeps a held note past the end, restarting at the loop start; the interpolation
    // at the loop points reads the file's neighbours.
    {
        // Of the 100 frames the loop covers 50 to 59. Output 0 to 59 plays straight through, 60 is
        // back at 50, and 79 is 19 frames into the loop, nine into its second pass: 59.
        SampleInstrument s(samples_of(ramp(100)), plain({{"loop", 1}, {"loopStart", 0.5f}, {"end", 0.6f}}), 48000);
        s.handle_midi(0, 0x90, 60, 127);
        const auto l = render_left(s, 80);
        EXPECT_FLOAT_EQ(l[59], 0.59f);
        EXPECT_FLOAT_EQ(l[60], 0.50f);
        EXPECT_FLOAT_EQ(l[79], 0.59f);
        EXPECT_FALSE(s.is_idle());
        s.handle_midi(0, 0x80, 60, 0);
        render_left(s, 100);
        EXPECT_TRUE(s.is_idle()) << "released";
    }
    // One-shot: the note off changes nothing, a soft all-notes-off still releases.
    {
        // Both switches are on to show that one-shot wins over the loop. Ten frames are rendered
        // before the tail, so tail[995] is frame 1005, past the end of the 1000-frame sound.
        SampleInstrument s(samples_of(std::vector<float>(1000, 1.0f)), plain({{"oneShot", 1}, {"loop", 1}}), 48000);
        s.handle_midi(0, 0x90, 60, 127);
        s.handle_midi(0, 0x80, 60, 0);
        EXPECT_EQ(render_left(s, 10)[9], 1.0f);
        const auto tail = render_left(s, 1000);
        EXPECT_EQ(tail[995], 0.0f) << "loop is off with one-shot: the note ended at the file's end";
        s.handle_midi(0, 0x90, 60, 127);
        s.all_notes_off(false);
        EXPECT_LT(render_left(s, 10)[9], 1.0f);
    }
}

TEST(SampleInstrument, VoicesControllersAndVelocity) {
    const auto held = [] { return samples_of(std::vector<float>(48000, 1.0f)); };
    // The 33rd note replaces the first.
    {
        // The samples are all 1, so the key has no effect on the output and the sum of the voices'
        // gains can be read from one frame. At full velocity response the gain is (velocity/127)
        // squared, about 0.254 for 64: the sum goes from 1 + 31 * 0.254 = 8.87 to 32 * 0.254 =
        // 8.13 when the first note is replaced.
        SampleInstrument s(held(), plain({{"velocity", 1}}), 48000);
        s.handle_midi(0, 0x90, 10, 127);
        for (int k = 1; k < 32; ++k) s.handle_midi(0, 0x90, static_cast<std::uint8_t>(10 + k), 64);
        const float g = (64.0f / 127.0f) * (64.0f / 127.0f);
        EXPECT_NEAR(render_left(s, 1)[0], 1.0f + 31.0f * g, 1e-4);
        s.handle_midi(0, 0x90, 50, 64);
        EXPECT_NEAR(render_left(s, 1)[0], 32.0f * g, 1e-4) << "the loudest (first) note gave way";
    }
    // Controller 123 on channel 5 releases every channel; 120 frees at once; both ignore one-shot.
    {
        // The release of 1000 ms is long enough that two notes let go are still just under their
        // sum of 2 after two frames. This tells a release from a cut.
        SampleInstrument s(held(), plain({{"oneShot", 1}, {"release", 1000}}), 48000);
        s.handle_midi(0, 0x90, 60, 127);
        s.handle_midi(3, 0x90, 62, 127);
        s.handle_midi(5, 0xB0, 123, 0);
        const auto l = render_left(s, 2);
        EXPECT_LT(l[1], 2.0f);
        EXPECT_GT(l[1], 1.9f);
        s.handle_midi(9, 0xB0, 120, 0);
        EXPECT_TRUE(s.is_idle());
    }
    // Status bytes below 0x80 and from 0xF0 up, and a note off of another channel, change nothing.
    {
        // The unchanged level of 1 after the two misses, one on the wrong channel and one on the
        // wrong key, shows that a note is ended by channel and key together.
        SampleInstrument s(held(), plain(), 48000);
        s.handle_midi(0, 0x70, 60, 127);
        s.handle_midi(0, 0xF0, 60, 127);
        EXPECT_TRUE(s.is_idle());
        s.handle_midi(1, 0x90, 60, 127);
        s.handle_midi(0, 0x80, 60, 0);
        s.note(1, 61, 0, 4);
        EXPECT_EQ(render_left(s, 1)[0], 1.0f);
        s.note(1, 60, 0, 4);
        render_left(s, 100);
        EXPECT_TRUE(s.is_idle()) << "note with velocity 0 ends it";
    }
    // Pitch bend: 16383 raises by almost two semitones.
    {
        SampleInstrument s(samples_of(ramp(48000)), plain(), 48000);
        // The low seven bits come first: 127 + 127 * 128 = 16383, which is 8191 above the centre
        // of 8192. The bend is sent before the note, so the channel has to keep it for notes that
        // start later. After 100 steps the ramp is read at about frame 112.2 instead of 100.
        s.handle_midi(2, 0xE0, 0x7F, 0x7F);
        s.handle_midi(2, 0x90, 60, 127);
        const auto l = render_left(s, 101);
        EXPECT_NEAR(l[100] * 48000.0f, 100.0f * std::exp2(2.0f * 8191.0f / 8192.0f / 12.0f), 0.01f);
    }
}

TEST(SampleInstrument, FilterStereoAndZeroFrames) {
    // A cutoff of 19000 Hz or more leaves the signal as it is; below, the filter smooths a step.
    for (const float cutoff : {19000.0f, 1000.0f}) {
        SampleInstrument s(samples_of(std::vector<float>(1000, 1.0f)), plain({{"cutoff", cutoff}}), 48000);
        s.handle_midi(0, 0x90, 60, 127);
        const float first = render_left(s, 1)[0];
        if (cutoff >= 19000) EXPECT_EQ(first, 1.0f);
        else EXPECT_LT(first, 0.1f);
    }
    // A four-channel file keeps its first two channels.
    bt::TempFolder dir("sample_channels");
    // Three frames of four channels. The default end is frame 2, so after one rendered frame the
    // voice still has sound left, which the idle check after the empty render relies on.
    const std::vector<float> quad = {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f};
    write_bytes(dir.path / "quad.wav", audio::wav_bytes(48000, 4, quad));
    auto s = load_zone_sample(dir.path / "quad.wav", plain(), 48000);
    ASSERT_TRUE(s) << s.error();
    (*s)->handle_midi(0, 0x90, 60, 127);
    std::vector<float> l(1), r(1);
    (*s)->render(l, r);
    EXPECT_FLOAT_EQ(l[0], 0.1f);
    EXPECT_FLOAT_EQ(r[0], 0.2f);
    (*s)->render({}, {});
    EXPECT_FALSE((*s)->is_idle()) << "a render of no frames keeps a sounding voice";
}

TEST(SampleInstrument, LoadSentences) {
    bt::TempFolder dir("sample_load");
    write_bytes(dir.path / "text.wav", {'h', 'i'});
    // A valid header with no frames, so it passes the parser and is refused for having no sound,
    // unlike the two bytes of text.wav.
    write_bytes(dir.path / "empty.wav", audio::wav_bytes(48000, 1, {}));
    const std::string d = dir.path.string();
    const std::pair<std::string, std::string> cases[] = {
        {"missing.wav", "Could not read " + d + "/missing.wav: No such file or directory (os error 2)"},
        {"text.wav", "not a WAV file"},
        {"empty.wav", d + "/empty.wav has no sound in it."},
        {"huge.wav", "Could not read " + d + "/huge.wav: the file is larger than 512 MiB"},
    };
    // A file past the cap (sparse: nothing of it is read).
    std::ofstream(dir.path / "huge.wav").close();
    // One byte over the cap is the smallest size refused. The file holds no WAV header, so the
    // expected sentence also requires the size to be checked before the content is parsed.
    std::filesystem::resize_file(dir.path / "huge.wav", kSampleFileMaxBytes + 1);
    for (const auto& [name, error] : cases) {
        auto s = load_zone_sample(dir.path / name, {}, 48000);
        ASSERT_FALSE(s) << name;
        EXPECT_EQ(s.error(), error);
    }
}

TEST(SampleInstrument, PlayingAllocatesNothing) {
    // The settings and rates take playback through its costlier paths: the 48 kHz sound is
    // resampled to 44.1 kHz, the filter is on, and the loop keeps held notes sounding.
    SampleInstrument s(samples_of(ramp(4800), 2), {{"cutoff", 800}, {"loop", 1}}, 44100);
    std::vector<float> l(64), r(64);
    // Counting starts here, after the instrument and the buffers have been built, since those do
    // allocate.
    bt::AllocationCounter counter;
    // Two note ons a round soon exceed the 32 voices, so voices are stolen as well. Controller 123
    // comes at rounds 49 and 149, controller 120 at 99 and 199.
    for (int i = 0; i < 200; ++i) {
        s.handle_midi(static_cast<std::uint8_t>(i % 16), 0x90, static_cast<std::uint8_t>(30 + i % 60), 100);
        s.note(0, static_cast<std::uint8_t>(i % 128), 90, 2);
        s.handle_midi(0, 0xE0, 0, static_cast<std::uint8_t>(i % 128));
        s.render(l, r);
        if (i % 7 == 0) s.handle_midi(0, 0x80, static_cast<std::uint8_t>(30 + i % 60), 0);
        if (i % 50 == 49) s.handle_midi(0, 0xB0, i % 100 == 99 ? 120 : 123, 0);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
