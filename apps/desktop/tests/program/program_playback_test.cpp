// The program's own states, as install_subsystems makes them for the shell, playing a song file on
// the simulated device through the audio start-up and the commands the front end sends: a song
// opened before the engine exists and one opened while it runs both sound once transport_play is
// answered, the transport position moves, and transport_stop ends both.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "program/program.hpp"
#include "audio/audio_state.hpp"
#include "audio/transport_snapshot.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_audio.hpp"
#include "file_bytes.hpp"
#include "graph_rig.hpp"
#include "programs.hpp"
#include "python_oracle.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::program_playback_test {
namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr std::uint32_t kRate = 48000;

// Opens engines on the simulated device whose output renders the whole graph, as the system's
// opener does on a real device; every engine's output goes to the one capture.
class SimulatedOpener final : public EngineOpener {
public:
    base::Result<std::shared_ptr<audio::Engine>> open(std::shared_ptr<const audio::SoundFont> soundfont,
                                                     const audio::DeviceSetup&) override {
        auto engine = audio::testing::start_simulated_graph_engine(capture, std::move(soundfont));
        if (!engine) return base::fail(std::move(engine).error());
        return std::shared_ptr<audio::Engine>(std::move(*engine));
    }
    base::Result<std::vector<audio::DeviceEntry>> devices(std::uint8_t) override {
        return std::vector<audio::DeviceEntry>{};
    }
    base::Result<std::vector<audio::InputEntry>> inputs() override { return std::vector<audio::InputEntry>{}; }
    std::vector<std::uint8_t> drivers() override { return {audio::kDriverDefault}; }

    std::shared_ptr<audio::OutputCapture> capture = std::make_shared<audio::OutputCapture>();
};

struct ProgramRig {
    base::testing::TempFolder temp{"program-playback"};
    testing::RecordingEmitter events;
    std::shared_ptr<SimulatedOpener> opener = std::make_shared<SimulatedOpener>();
    TaskPool pool{2, 2, "test"};
    App app{events};
    // The Audio state on the simulated opener, with the General MIDI font in its resource folder;
    // install_subsystems keeps it and gives the rest of the program's states, the open document's
    // among them, as the shell has them.
    Audio& audio;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};

    ProgramRig()
        : audio(app.states().manage<Audio>(
              testing::fake_audio_services(temp.path, opener, testing::kept_midi_ports(), nullptr, true))) {
        install_subsystems(app, commands);
    }
    ~ProgramRig() {
        pool.shut_down();
        audio.core.lock()->engine.reset();
    }

    Outcome call(std::string_view name, std::string_view args = "{}") {
        auto payload = json::parse_text(args);
        EXPECT_TRUE(payload) << args;
        return call_and_wait(dispatcher, name, std::move(*payload));
    }

    // A song file of one guitar track with a note on every beat of its eight bars at 120 bpm.
    std::string song_file() {
        core::testing::SongBuilder builder;
        builder.bars(8, 16).tempo(120).guitar();
        for (std::uint32_t space = 0; space < 8 * 16; space += 4) builder.fret(0, space, 1, 3);
        auto bytes = core::write_kve_song(builder.build());
        EXPECT_TRUE(bytes);
        const auto path = temp.path / "song.kve";
        EXPECT_TRUE(base::testing::write_file_bytes(path, *bytes));
        return path.string();
    }
    void open(const std::string& path) {
        const Outcome opened = call("open_song", R"x({"path": )x" + json::write_compact(path) + "}");
        ASSERT_TRUE(opened.ok) << opened.json;
    }

    std::uint64_t played() {
        auto c = opener->capture->lock();
        return c->dropped + c->samples.size();
    }
    // The largest sample of the `window` samples played after `from`; waits at most a minute
    // for the device to play them.
    float peak_after(std::uint64_t from, std::size_t window) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                auto c = opener->capture->lock();
                if (c->dropped + c->samples.size() >= from + window && c->dropped <= from) {
                    const auto begin = c->samples.begin() + static_cast<std::ptrdiff_t>(from - c->dropped);
                    float peak = 0.0f;
                    for (auto it = begin; it != begin + static_cast<std::ptrdiff_t>(window); ++it)
                        peak = std::max(peak, std::fabs(*it));
                    return peak;
                }
                if (c->dropped > from) {
                    ADD_FAILURE() << "the samples after " << from << " are no longer kept";
                    return 0.0f;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the device did not play " << window << " samples after " << from;
        return 0.0f;
    }
    // The `count` samples played from `from` on; waits at most a minute for the device to play them.
    std::vector<float> samples_from(std::uint64_t from, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                auto c = opener->capture->lock();
                if (c->dropped > from) break;
                if (c->dropped + c->samples.size() >= from + count) {
                    const auto begin = c->samples.begin() + static_cast<std::ptrdiff_t>(from - c->dropped);
                    return std::vector<float>(begin, begin + static_cast<std::ptrdiff_t>(count));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the device did not keep " << count << " samples from " << from;
        return {};
    }
    std::optional<TransportPosition> position() { return transport_position(*audio.core.lock()); }
    // Waits (at most a minute) until the engine's transport says `playing`.
    bool wait_playing(bool playing) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto at = position(); at && at->playing == playing) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Play from the start: the song sounds within its first second and the position moves; then
    // Stop: the position holds and the output falls silent.
    void play_then_stop() {
        const std::uint64_t before = played();
        EXPECT_LT(peak_after(before, kRate / 2), 1e-4f) << "the engine sounds before Play";
        const Outcome play = call("transport_play", R"x({"fromSpace": 0, "tracks": null})x");
        ASSERT_TRUE(play.ok) << play.json;
        ASSERT_TRUE(wait_playing(true)) << "the engine's transport never started";
        const std::uint64_t started = played();
        EXPECT_GT(peak_after(started, kRate), 1e-3f) << "a second of playback is silent";
        const auto moved = position();
        ASSERT_TRUE(moved);
        EXPECT_GT(moved->space, 0.0);

        const Outcome stop = call("transport_stop");
        ASSERT_TRUE(stop.ok) << stop.json;
        ASSERT_TRUE(wait_playing(false)) << "the engine's transport never stopped";
        const auto stopped_at = position();
        ASSERT_TRUE(stopped_at);
        // The notes' releases die away within two seconds; then the output stays silent.
        (void)peak_after(played(), 2 * kRate);
        EXPECT_LT(peak_after(played(), kRate / 2), 1e-4f) << "the output goes on sounding after Stop";
        const auto later = position();
        ASSERT_TRUE(later);
        EXPECT_FALSE(later->playing);
        EXPECT_EQ(later->space, stopped_at->space);
    }
};

bool font_installed() { return static_cast<bool>(audio::load_soundfont(kFont)); }

TEST(ProgramPlayback, ASongOpenedBeforeTheEngineStartsPlaysOnceItRuns) {
    if (!font_installed()) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    ProgramRig rig;
    // As at the program's start with a file named: the document first, the engine after it.
    rig.open(rig.song_file());
    audio_startup(rig.app, rig.audio);
    ASSERT_TRUE(rig.audio.core.lock()->engine) << rig.audio.core.lock()->message.value_or("");
    EXPECT_EQ(rig.audio.core.lock()->soundfont_name, std::optional<std::string>("FluidR3_GM.sf2"));
    rig.play_then_stop();
}

TEST(ProgramPlayback, ASongOpenedWhileTheEngineRunsPlays) {
    if (!font_installed()) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    ProgramRig rig;
    audio_startup(rig.app, rig.audio);
    ASSERT_TRUE(rig.audio.core.lock()->engine) << rig.audio.core.lock()->message.value_or("");
    rig.open(rig.song_file());
    rig.play_then_stop();
}

// An answer that runs `then` the moment it arrives, before the call that answered is done.
class ThenAnswer final : public AnswerSink {
public:
    explicit ThenAnswer(std::function<void(bool)> then) : then_(std::move(then)) {}
    void succeed(std::string) override { then_(true); }
    void succeed_hinted(json::PiecedText, HintsOf) override { then_(true); }
    void fail(std::string) override { then_(false); }

private:
    std::function<void(bool)> then_;
};

// The page presses Play the moment a typed fret's answer arrives, before the edit's task has sent
// the song: Play goes out on the edited song's timeline, whose notes then sound.
TEST(ProgramPlayback, PlayRightAfterAnEditsAnswerPlaysTheEditedSong) {
    if (!font_installed()) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    ProgramRig rig;
    audio_startup(rig.app, rig.audio);
    ASSERT_TRUE(rig.audio.core.lock()->engine) << rig.audio.core.lock()->message.value_or("");
    core::testing::SongBuilder builder;
    builder.bars(8, 16).tempo(120).guitar();
    auto bytes = core::write_kve_song(builder.build());
    ASSERT_TRUE(bytes);
    const auto path = rig.temp.path / "silent.kve";
    ASSERT_TRUE(base::testing::write_file_bytes(path, *bytes));
    rig.open(path.string());
    const auto events = [&] {
        auto core = rig.audio.core.lock();
        return core->timeline ? core->timeline->main.events.size() : std::size_t{0};
    };
    const std::size_t silent = events();  // the track's set-up alone

    std::promise<std::pair<bool, std::size_t>> played;
    const auto dispatch = [&](const char* name, const char* args, std::function<void(bool)> then) {
        auto payload = json::parse_text(args);
        ASSERT_TRUE(payload) << args;
        ASSERT_TRUE(rig.dispatcher.dispatch(
            Invocation{name, std::move(*payload), "main", Reply(std::make_unique<ThenAnswer>(std::move(then)))}));
    };
    std::string ops = R"({"edits":[)";
    for (int space = 0; space < 16; space += 4)
        ops += std::string(space ? "," : "") + R"({"op":"setNote","track":0,"space":)" + std::to_string(space) +
               R"(,"string":1,"value":{"fret":3}})";
    ops += "]}";
    dispatch("edit", ops.c_str(), [&](bool edited) {
        ASSERT_TRUE(edited);
        dispatch("transport_play", R"x({"fromSpace": 0, "tracks": null})x",
                 [&](bool ok) { played.set_value({ok, events()}); });
    });
    const auto [ok, at_play] = played.get_future().get();
    ASSERT_TRUE(ok);
    EXPECT_GT(at_play, silent) << "Play went out before the edited song";
    ASSERT_TRUE(rig.wait_playing(true)) << "the engine's transport never started";
    EXPECT_GT(rig.peak_after(rig.played(), kRate), 1e-3f) << "the typed notes do not sound";
    const Outcome stop = rig.call("transport_stop");
    ASSERT_TRUE(stop.ok) << stop.json;
}

TEST(ProgramPlayback, AnImportedTakeSoundsUnderItsClipAndSilencesItsLinkedTrack) {
    if (!font_installed()) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    const auto python = base::testing::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    ProgramRig rig;
    audio_startup(rig.app, rig.audio);
    ASSERT_TRUE(rig.audio.core.lock()->engine) << rig.audio.core.lock()->message.value_or("");
    rig.open(rig.song_file());
    // One second of a 440 Hz sine, laid from 2 s on a track linked to the guitar.
    std::vector<float> sine(kRate);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate));
    const auto wav = rig.temp.path / "sine.wav";
    ASSERT_TRUE(base::testing::write_file_bytes(wav, audio::wav_bytes(kRate, 1, sine)));
    const Outcome added = rig.call("add_audio_track", R"({"name": "Sine", "linkedTrack": "t-1"})");
    ASSERT_TRUE(added.ok) << added.json;
    const Outcome imported =
        rig.call("import_audio", R"x({"track": "a-1", "path": )x" + json::write_compact(wav.string()) + R"x(, "start": 2})x");
    ASSERT_TRUE(imported.ok) << imported.json;

    const Outcome play = rig.call("transport_play", R"x({"fromSpace": 0, "tracks": null})x");
    ASSERT_TRUE(play.ok) << play.json;
    ASSERT_TRUE(rig.wait_playing(true)) << "the engine's transport never started";
    const std::vector<float> played = rig.samples_from(rig.played(), 4 * kRate);
    ASSERT_EQ(played.size(), 4u * kRate);
    (void)rig.call("transport_stop");
    std::ofstream(rig.temp.path / "played.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(played.data()), static_cast<std::streamsize>(played.size() * sizeof(float)));
    // Before and after the clip the guitar plays and the sine does not; inside it the sine alone.
    EXPECT_EQ(audio::testing::run_python_script(*python, rig.temp.path, R"(
import numpy as np
x = np.fromfile("played.f32", dtype=np.float32)
def share(a, b):
    w = x[int(a * 48000):int(b * 48000)]
    spectrum = np.abs(np.fft.rfft(w * np.hanning(len(w)))) ** 2
    hz = np.fft.rfftfreq(len(w), 1 / 48000)
    return spectrum[(hz > 430) & (hz < 450)].sum() / spectrum.sum(), np.sqrt(np.mean(w ** 2))
for a, b, under in ((0.2, 1.8, False), (2.2, 2.8, True), (3.3, 3.9, False)):
    sine, level = share(a, b)
    print(a, b, "sine share", sine, "level", level)
    if level < 1e-3 or (sine < 0.95 if under else sine > 0.5):
        sys.exit(1)
)"),
              0);
}

}  // namespace
}  // namespace ortle::desktop::program_playback_test
