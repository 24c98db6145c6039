// The automation commands heard on the simulated device: a tab track playing a steady sine into a
// bus whose gain lane the commands wrote as a ramp from −40 to 0 dB follows the ramp (numpy,
// 100 ms windows, within 1 dB); a held bus gain of −6 dB scales the output by 0.501 and its
// release gives the level back; and a 65th send hold is refused by the running engine's table
// while the send it names goes on sounding, until it is the only one asked for.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "device_capture.hpp"
#include "dsp_oracles.hpp"
#include "file_bytes.hpp"
#include "graph_rig.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/engine/hold_table.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/write/writer.hpp"
#include "python_oracle.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::automation_device_test {
namespace {

using testing::MixerRig;
constexpr std::uint32_t kRate = 48000;

double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float s : samples) sum += double(s) * double(s);
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// The program's commands over a running engine on the simulated device, and a document whose
// first tab track plays six seconds of a 440 Hz sine (amplitude 0.5) from the song's start.
struct DeviceRig {
    DeviceRig() {
        auto started = audio::testing::start_simulated_graph_engine(capture, nullptr);
        EXPECT_TRUE(started) << (started ? "" : started.error());
        if (started) (void)start_engine(rig.audio, std::shared_ptr<audio::Engine>(std::move(*started)));
    }
    ~DeviceRig() { rig.audio.core.lock()->engine.reset(); }
    DeviceRig(const DeviceRig&) = delete;
    DeviceRig& operator=(const DeviceRig&) = delete;

    // A song of four 16-space bars at 120 BPM (eight seconds) with one guitar track and a note at
    // its first space, and the project, whose first set-up (routing kept) plays the sine from the
    // song's audio folder.
    void open(project::Project project) {
        const std::filesystem::path song_path = rig.temp.path / "song.tnv";
        const std::filesystem::path media = rig.temp.path / "song Audio";
        std::filesystem::create_directories(media);
        std::vector<float> sine(6 * kRate);
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kRate));
        ASSERT_TRUE(base::testing::write_file_bytes(media / "sine.wav", audio::wav_bytes(kRate, 1, sine)));
        core::testing::SongBuilder builder;
        builder.bars(4, 16).tempo(120).guitar();
        builder.fret(0, 0, 0, 5);
        project.tracks.resize(1);
        project.tracks[0].id = "t-1";
        project.tracks[0].source = project::Sample{"sine.wav", {{"oneShot", 1}}};
        (void)install_document(rig.docs(),
                               new_document_state(core::edit_session_from_song(builder.build()), song_path.string(), {},
                                                  std::move(project)),
                               {});
        const auto guard = rig.docs().lock();
        ASSERT_TRUE(*guard);
        EXPECT_TRUE((**guard).warnings.empty()) << (**guard).warnings.front();
    }

    void call_ok(std::string_view name, std::string_view args) {
        const Outcome out = rig.call(name, args);
        EXPECT_TRUE(out.ok) << name << ": " << out.json;
    }

    std::uint64_t played() { return testing::played_samples(*capture); }
    // The `seconds` of output played from `skip` seconds after now on.
    std::vector<float> next(double seconds, double skip = 0.0) {
        const std::uint64_t from = played() + static_cast<std::uint64_t>(skip * kRate);
        const auto count = static_cast<std::size_t>(seconds * kRate);
        return testing::wait_for_samples(*capture, from + count, count);
    }
    // Plays from the song's start and waits (at most ten seconds) until the sine sounds.
    bool play_until_sounding() {
        call_ok("transport_play", R"({"fromSpace": 0, "tracks": null})");
        for (int i = 0; i < 200; ++i)
            if (rms(next(0.05)) > 1e-3) return true;
        return false;
    }
    audio::HeldValue held(audio::HoldTarget target) {
        auto core = rig.audio.core.lock();
        return audio::held_value(*core->engine->player_status->holds, target);
    }

    std::shared_ptr<audio::OutputCapture> capture = std::make_shared<audio::OutputCapture>();
    MixerRig rig;
};

project::Bus bus(std::string id, project::BusKind kind = project::BusKind::Group) {
    return testing::test_bus(std::move(id), "Bus", kind);
}

// The tab track's output into the group bus b-1.
project::Project into_bus() {
    project::Project p;
    p.arrangement.buses = {bus("b-1")};
    p.tracks.resize(1);
    p.tracks[0].routing.output = "b-1";
    return p;
}

TEST(AutomationDevice, ABusGainRampWrittenByTheCommandsShapesTheTracksLevel) {
    const auto& python = audio::testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    DeviceRig device;
    device.open(into_bus());
    // A point at 1 s that the range then replaces shows the replacement reaching the engine.
    device.call_ok("set_bus_automation_point",
                   R"({"bus": "b-1", "at": 1, "effect": "mix", "param": "gain", "value": 12, "ramp": false})");
    device.call_ok("replace_automation_ranges", R"({"edits": [{"lane": ["bus", "b-1", "mix", "gain"],
        "from": 0, "to": 2, "points": [[0, -40, false], [2, 0, true]]}]})");
    ASSERT_EQ(device.rig.project().arrangement.buses[0].automation.size(), 2u);

    // A tenth of a second of the silence before Play, so the onset is in the window.
    (void)device.next(0.1);
    const std::uint64_t start = device.played();
    device.call_ok("transport_play", R"({"fromSpace": 0, "tracks": null})");
    const std::vector<float> heard =
        testing::wait_for_samples(*device.capture, start + 3 * kRate, 3 * kRate + kRate / 10);
    ASSERT_FALSE(heard.empty());
    base::testing::TempFolder dir("automation-ramp");
    ASSERT_TRUE(audio::testing::write_floats(dir.path / "out.f32", heard));
    // From the sine's onset (the song's start), each 100 ms window of the first two seconds
    // against the level after the ramp, where the lane holds 0 dB.
    const std::string script =
        "import numpy as np\n"
        "x = np.fromfile('out.f32', dtype=np.float32).astype(np.float64)\n"
        "rate = 48000\n"
        "onset = int(np.argmax(np.abs(x) > 1e-4))\n"
                "if onset == 0 or onset + int(2.8 * rate) > len(x): sys.exit('no onset: %d' % onset)\n"
        "w = rate // 10\n"
        "level = lambda a: np.sqrt(np.mean(x[a:a + w] ** 2))\n"
        "top = np.mean([level(onset + int(t * rate)) for t in np.arange(2.1, 2.75, 0.1)])\n"
        "worst = 0\n"
        "for k in range(20):\n"
        "    heard = 20 * np.log10(level(onset + k * w) / top)\n"
        "    ramp = np.interp(k * 0.1 + 0.05, [0, 2], [-40, 0])\n"
        "    print('%.2f s: %.2f dB, the ramp %.2f dB' % (k * 0.1, heard, ramp))\n"
        "    worst = max(worst, abs(heard - ramp))\n"
        "sys.exit(0 if worst < 1 and top > 0.01 else 1)\n";
    EXPECT_EQ(audio::testing::run_python_script(*python, dir.path, script), 0);
}

TEST(AutomationDevice, AHeldBusGainOfMinusSixDecibelsHalvesTheOutputUntilReleased) {
    DeviceRig device;
    device.open(into_bus());
    ASSERT_TRUE(device.play_until_sounding());
    const double open = rms(device.next(0.3, 0.05));
    ASSERT_GT(open, 0.01);

    EXPECT_EQ(device.rig.call("set_automation_holds", R"({"holds": [{"target": ["bus", "b-1", "gain"], "value": -6}]})")
                  .json,
              "null");
    const double held = rms(device.next(0.3, 0.05));
    EXPECT_NEAR(held / open, 0.501, 0.501 * 0.01) << held << " against " << open;

    EXPECT_EQ(device.rig.call("set_automation_holds", R"({"holds": [{"target": ["bus", "b-1", "gain"]}]})").json, "null");
    const double released = rms(device.next(0.3, 0.05));
    EXPECT_NEAR(released / open, 1.0, 0.01) << released << " against " << open;
}

// The sine's own output goes to a muted bus, so only its send to b-1 is heard. 64 send holds of
// the tab and audio tracks to 32 other buses fill the engine's send table; the 65th, on that
// send, is refused and the send plays at its level. Asked for alone, after a clear, it is stored
// and the send plays 20 dB down.
TEST(AutomationDevice, ASixtyFifthSendHoldIsRefusedByTheRunningEngine) {
    DeviceRig device;
    project::Project p;
    p.arrangement.buses = {bus("b-1", project::BusKind::Return)};
    for (int n = 2; n <= 33; ++n) p.arrangement.buses.push_back(bus("b-" + std::to_string(n), project::BusKind::Return));
    project::Bus silent = bus("b-34");
    silent.mix.mute = true;
    p.arrangement.buses.push_back(silent);
    p.arrangement.audio_tracks = {testing::test_audio_track("a-1")};
    p.tracks.resize(1);
    p.tracks[0].routing.output = "b-34";
    p.tracks[0].routing.sends = {testing::test_send("b-1")};
    device.open(p);
    ASSERT_TRUE(device.play_until_sounding());
    const double open = rms(device.next(0.3, 0.05));
    ASSERT_GT(open, 0.01);

    std::string holds = R"({"holds": [)";
    for (int n = 2; n <= 33; ++n)
        for (const char* source : {"t-1", "a-1"})
            holds += R"({"target": ["send", ")" + std::string(source) + R"(", "b-)" + std::to_string(n) +
                     R"("], "value": -20}, )";
    holds += R"({"target": ["send", "t-1", "b-1"], "value": -20}]})";
    EXPECT_EQ(device.rig.call("set_automation_holds", holds).json,
              json::write_compact(json::Value(std::string("Too many automation lanes are being written at once."))));
    using audio::HoldKind;
    EXPECT_EQ(device.held({HoldKind::TrackSend, 0, 1}).state, audio::HoldState::Held) << "the first is stored";
    EXPECT_EQ(device.held({HoldKind::AudioSend, 0, 32}).state, audio::HoldState::Held) << "the 64th is stored";
    EXPECT_EQ(device.held({HoldKind::TrackSend, 0, 0}).state, audio::HoldState::None) << "the 65th is refused";
    const double refused = rms(device.next(0.3, 0.05));
    EXPECT_NEAR(refused / open, 1.0, 0.01) << refused << " against " << open;

    EXPECT_EQ(device.rig.call("set_automation_holds",
                              R"({"clear": true, "holds": [{"target": ["send", "t-1", "b-1"], "value": -20}]})")
                  .json,
              "null");
    EXPECT_EQ(device.held({HoldKind::AudioSend, 0, 32}).state, audio::HoldState::None) << "the clear released it";
    const double stored = rms(device.next(0.3, 0.05));
    EXPECT_NEAR(stored / open, 0.1, 0.001) << stored << " against " << open;
}

}  // namespace
}  // namespace ortle::desktop::automation_device_test
