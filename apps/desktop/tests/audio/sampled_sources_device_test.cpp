// The sampled sound sources through the real pushes on the simulated device: a MIDI track whose
// source is a kit of sox hits sounds at its notes (numpy finds the hits a second apart, within a
// block), a missing pad is reported with its key, a tab track whose source is one sample
// sounds at its notes, and a MIDI track playing the shipped tape flute sounds its notes'
// fundamentals.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/controller_actions.hpp"
#include "audio/sound_sources.hpp"
#include "device_capture.hpp"
#include "dsp_oracles.hpp"
#include "fake_audio.hpp"
#include "graph_rig.hpp"
#include "ortle/document/rows.hpp"
#include "ortle/project/midi_fx/midi_playback.hpp"
#include "ortle/sampler/builtin/builtin_instruments.hpp"
#include "programs.hpp"
#include "python_oracle.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::sampled_sources_device_test {
namespace {

// An Audio state with the program's own sampled-instrument loaders, on the simulated device.
struct SampledDevice {
    SampledDevice() {
        auto started = audio::testing::start_simulated_graph_engine(capture, nullptr);
        EXPECT_TRUE(started) << (started ? "" : started.error());
        if (started) (void)start_engine(audio, std::shared_ptr<audio::Engine>(std::move(*started)));
        std::filesystem::create_directories(media);
    }
    ~SampledDevice() { audio.core.lock()->engine.reset(); }

    std::vector<float> wait_for(std::uint64_t count, std::size_t window) {
        return testing::wait_for_samples(*capture, count, window);
    }
    std::uint64_t played() { return testing::played_samples(*capture); }
    // The sources as the document side resolves them into the media folder, pushed.
    std::vector<std::string> push(const std::vector<project::SoundSource>& sources) {
        std::vector<std::string> messages;
        std::vector<project::SoundSource> resolved;
        for (const project::SoundSource& s : sources) resolved.push_back(resolve_engine_source(media, resolved.size(), s, messages));
        for (std::string& m : push_sound_sources(audio, resolved)) messages.push_back(std::move(m));
        return messages;
    }
    // Plays from the start for `seconds` and returns the onsets python finds in the output,
    // in seconds from the first.
    std::string onsets(double seconds) {
        const std::uint64_t start = played();
        toggle_play_stop(audio);
        const auto frames = static_cast<std::size_t>(seconds * 48000);
        const std::vector<float> heard = wait_for(start + frames, frames);
        EXPECT_TRUE(audio::testing::write_floats(temp.path / "out.f32", heard));
        const std::string script =
            "import numpy as np\n"
            "x = np.abs(np.fromfile('out.f32', dtype=np.float32))\n"
            "loud = np.flatnonzero(x > 0.05)\n"
            "starts = [i for k, i in enumerate(loud) if k == 0 or i - loud[k - 1] > 4800]\n"
            "open('onsets.txt', 'w').write(' '.join('%.4f' % ((i - starts[0]) / 48000) for i in starts))\n";
        EXPECT_EQ(audio::testing::run_python_script(*python, temp.path, script), 0);
        std::ifstream in(temp.path / "onsets.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    base::testing::TempFolder temp{"sampled-device"};
    std::filesystem::path media = temp.path / "Song Audio";
    std::shared_ptr<audio::OutputCapture> capture = std::make_shared<audio::OutputCapture>();
    Audio audio{testing::fake_audio_services(temp.path, std::make_shared<testing::ScriptedOpener>(), nullptr, nullptr)};
    const std::optional<std::filesystem::path>& python = audio::testing::python_with_scipy();
};

// Checks that each onset lies within a block (64 frames) of a second after the one before.
void expect_a_second_apart(const std::string& onsets, std::size_t count) {
    std::istringstream in(onsets);
    std::vector<double> at;
    for (double t; in >> t;) at.push_back(t);
    ASSERT_EQ(at.size(), count) << onsets;
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 1.0, 64.0 / 48000) << onsets;
}

TEST(SampledSourcesDevice, AKitOnAMidiTrackHitsAtItsNotesAndNamesAMissingPad) {
    const auto sox = base::testing::find_program("sox");
    SampledDevice device;
    if (!sox || !device.python) GTEST_SKIP() << "sox or python3 with numpy is missing";
    for (const char* name : {"kick.wav", "snare.wav"}) {
        ASSERT_EQ(base::testing::run_program(*sox, {"-V1", "-n", "-r", "44100", "-b", "16", device.media / name, "synth",
                                                    "0.08", "whitenoise", "fade", "q", "0", "0.08", "0.07", "vol", "0.8"}),
                  0);
    }
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(240).guitar();
    const core::Song song = builder.build();
    project::MidiTrack drums;
    drums.id = "m-1";
    drums.drums = true;
    // Spaces are sixteenths at 240 BPM: hits at 0.5, 1.5 and 2.5 seconds.
    drums.clips = {{"mc-1", 0, 64, {{8, 1, 36, 120}, {24, 1, 38, 120}, {40, 1, 36, 120}}, {}, false}};
    const std::vector<project::MidiTrack> tracks = {drums};
    device.audio.load_new_song(song, {}, project::midi_tracks_to_song(tracks, song), {});
    const project::Kit kit{{{36, "kick.wav", {}, 0.0f, 0.0f, 0},
                            {38, "snare.wav", {}, 0.0f, 0.0f, 0},
                            {50, "tom.wav", {}, 0.0f, 0.0f, 0}}};
    EXPECT_EQ(device.push({project::BuiltIn{}, kit}),
              std::vector<std::string>{"Track 2: drum kit pad 50: Could not read " + (device.media / "tom.wav").string() +
                                       ": No such file or directory (os error 2)"});
    expect_a_second_apart(device.onsets(3.2), 3);
}

TEST(SampledSourcesDevice, ATabTrackWithASampleSoundsAtItsNotes) {
    const auto sox = base::testing::find_program("sox");
    SampledDevice device;
    if (!sox || !device.python) GTEST_SKIP() << "sox or python3 with numpy is missing";
    ASSERT_EQ(base::testing::run_program(*sox, {"-V1", "-n", "-r", "48000", "-b", "24", device.media / "tone.wav", "synth",
                                                "0.3", "sine", "330", "vol", "0.8"}),
              0);
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(240).guitar();
    builder.fret(0, 8, 0, 5).fret(0, 24, 0, 5);
    device.audio.load_new_song(builder.build(), {}, {}, {});
    EXPECT_TRUE(device.push({project::Sample{"tone.wav", {{"oneShot", 1}}}}).empty());
    expect_a_second_apart(device.onsets(2.2), 2);
    // A name that leaves the audio folder is refused and the track keeps the built-in sound.
    EXPECT_EQ(device.push({project::Sample{"../tone.wav", {}}}),
              std::vector<std::string>{"Track 1: sample instrument: \"../tone.wav\" isn't a file of this song's audio folder."});
}

// The tapes are the ones the build rendered beside the test program (the factory's folder when
// start-up recorded none). Two flute notes, C5 and G5 (a recording of F#5 raised a semitone).
TEST(SampledSourcesDevice, AMidiTrackPlaysTheTapeFlute) {
    SampledDevice device;
    if (!device.python) GTEST_SKIP() << "python3 with numpy is missing";
    const auto assets = sampler::builtin_asset_folder();
    if (!assets || !std::filesystem::is_directory(*assets / "tape" / "flute")) GTEST_SKIP() << "the tapes were not rendered";
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(240).guitar();
    const core::Song song = builder.build();
    project::MidiTrack flute;
    flute.id = "m-1";
    // Spaces are sixteenths at 240 BPM: 0.5 to 1.25 s, then 2 to 2.75 s.
    flute.clips = {{"mc-1", 0, 64, {{8, 12, 72, 110}, {32, 12, 79, 110}}, {}, false}};
    const std::vector<project::MidiTrack> tracks = {flute};
    device.audio.load_new_song(song, {}, project::midi_tracks_to_song(tracks, song), {});
    EXPECT_TRUE(device.push({project::BuiltIn{}, project::Instrument{"tape-flute", {{"hiss", 0}}}}).empty());
    const std::uint64_t start = device.played();
    toggle_play_stop(device.audio);
    const std::size_t frames = 48000 * 3;
    const std::vector<float> heard = device.wait_for(start + frames, frames);
    ASSERT_TRUE(audio::testing::write_floats(device.temp.path / "out.f32", heard));
    const std::string script =
        "import numpy as np\n"
        "x = np.fromfile('out.f32', dtype=np.float32).astype(np.float64)\n"
        "at = np.flatnonzero(np.abs(x) > 0.01)[0]\n"
        "def peak(a, b):\n"
        "    y = x[at + int(a * 48000):at + int(b * 48000)]\n"
        "    n = 1 << 20\n"
        "    s = np.abs(np.fft.rfft(y * np.hanning(len(y)), n))\n"
        "    f = np.fft.rfftfreq(n, 1 / 48000)\n"
        "    band = (f > 200) & (f < 2000)\n"
        "    return f[band][np.argmax(s[band])]\n"
        "open('peaks.txt', 'w').write('%f %f' % (peak(0.1, 0.6), peak(1.6, 2.1)))\n";
    ASSERT_EQ(audio::testing::run_python_script(*device.python, device.temp.path, script), 0);
    std::ifstream in(device.temp.path / "peaks.txt");
    double first = 0, second = 0;
    in >> first >> second;
    EXPECT_NEAR(first, 523.25, 523.25 * 0.01);
    EXPECT_NEAR(second, 783.99, 783.99 * 0.01);
}

}  // namespace
}  // namespace ortle::desktop::sampled_sources_device_test
