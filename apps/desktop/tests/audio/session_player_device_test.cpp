// The session player end to end on the real engine: launches built by the launch commands from a
// project's slots, played by the engine on the simulated device (its output kept) or by the
// session's own player on a recording rack, so that what sounds, when and how fast is measured.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/controller_actions.hpp"
#include "audio/session_player.hpp"
#include "device_capture.hpp"
#include "document_commands.hpp"
#include "dsp_oracles.hpp"
#include "effects/factory_rigs.hpp"
#include "graph_rig.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/session/session_clip.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/document/docs.hpp"
#include "programs.hpp"
#include "python_oracle.hpp"
#include "recording_rack.hpp"
#include "slot_builders.hpp"
#include "temp_folder.hpp"
#include "test_instrument.hpp"

namespace ortle::desktop::session_player_device_test {
namespace {

using namespace testing;
namespace cmd = audio::cmd;

constexpr double kBar = 3840;  // ticks of a 16-space bar

// A rig whose Audio state runs the engine on the simulated device, output kept.
struct DeviceLauncher {
    explicit DeviceLauncher(project::Project p) {
        rig.open(small_song(), std::move(p));
        {
            auto guard = rig.docs().lock();
            media = rig.docs().engine().media_folder(**guard);
        }
        std::filesystem::create_directories(media);
    }
    bool start() {
        auto started = audio::testing::start_simulated_graph_engine(capture);
        EXPECT_TRUE(started) << (started ? "" : started.error());
        if (!started) return false;
        std::shared_ptr<audio::Engine> engine = std::move(*started);
        (void)start_engine(rig.audio, engine);
        return true;
    }
    ~DeviceLauncher() { rig.audio.core.lock()->engine.reset(); }

    std::shared_ptr<audio::Engine> engine() { return rig.audio.core.lock()->engine; }
    std::uint64_t played() { return played_samples(*capture); }
    // Polls the engine's status row of session track `track` until `ready` holds (a minute at most).
    template <class Ready>
    bool wait_for_status(std::size_t track, Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto status = audio::session_track_status(engine()->player_status->session_status,
                                                            track < 64 ? 0 : 1, std::uint16_t(track % 64));
            if (status && ready(*status)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::uint32_t speed_permille() { return engine()->player_status->speed.load(); }
    // The `count` samples the device played from sample `from` on, once it has played them (a
    // minute at most); empty when it did not, or when the capture let go of them already.
    std::vector<float> samples_from(std::uint64_t from, std::uint64_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                auto c = capture->lock();
                if (c->dropped + c->samples.size() >= from + count) {
                    if (from < c->dropped) return {};
                    const auto first = c->samples.begin() + static_cast<std::ptrdiff_t>(from - c->dropped);
                    return std::vector<float>(first, first + static_cast<std::ptrdiff_t>(count));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    MixerRig rig;
    std::filesystem::path media;
    std::shared_ptr<audio::OutputCapture> capture = std::make_shared<audio::OutputCapture>();
};

// A MIDI slot launched on "1 bar" while bar 3 plays starts its notes with bar 4, on the session's
// own player (the engine's applier and segment step) feeding a recording rack.
TEST(SessionPlayerDevice, AMidiSlotLaunchedInBarThreeStartsAtBarFour) {
    project::Project p = mixer_project();
    project::MidiContent notes;
    notes.notes = {project::MidiNote{0, 1, 60, 100}, project::MidiNote{4, 1, 64, 100}};
    project::SlotClip clip = slot(0, notes, 16);
    clip.quantise = project::Quantise::Bar;
    put(p, "m-1", clip);
    core::Song song = small_song();
    const auto pair = std::make_shared<const audio::TimelinePair>(audio::new_timeline(1, song, {}, {}));
    audio::TakeAudioCache cache;
    const std::filesystem::path media = "/nowhere";
    const SlotLaunchInputs in{p, 76, *pair, media, cache, 48000};
    auto launch = build_slot_launch(in, "m-1", 0);
    ASSERT_TRUE(launch && *launch) << (launch ? "" : launch.error());

    auto state = audio::new_render_state(48000, std::make_shared<audio::PlayerStatus>());
    audio::SourceRack sources{[] { return audio::testing::test_instrument({}); }, std::make_shared<audio::RackMeters>()};
    audio::testing::RecordingRack rack;
    const auto apply = [&](audio::EngineCommand c) { audio::apply_engine_command(*state, c, sources); };
    apply(cmd::SetTimeline{pair});
    apply(cmd::Play{0, std::nullopt});
    std::uint64_t frame = 0;
    const auto play_to = [&](double tick) {
        while (state->player.transport.position < tick) {
            rack.frame = frame;
            frame += audio::play_segment(state->player, rack, 64);
        }
    };
    play_to(2 * kBar + 500);  // inside bar 3
    rack.clear();
    apply(cmd::SessionCommand{cmd::LaunchClip{**launch, cmd::TrackRef::tab(3), 0, 1}});
    play_to(4 * kBar - 100);  // before the clip loops
    // The MIDI track's notes (the tab tracks go on playing the song meanwhile).
    std::vector<audio::testing::RackMessage> ons;
    for (const audio::testing::RackMessage& m : rack.notes_on())
        if (m.slot == std::optional<std::uint16_t>(3)) ons.push_back(m);
    ASSERT_EQ(ons.size(), 2u);
    // 120 BPM: a bar is 2 s, 96000 frames; bar 4 starts at frame 288000, its second beat 24000 later.
    EXPECT_NEAR(double(ons[0].frame), 3 * 96000.0, 64);
    EXPECT_EQ(ons[0].data1, 60);
    EXPECT_NEAR(double(ons[1].frame), 3 * 96000.0 + 24000, 64);
    EXPECT_EQ(ons[1].data1, 64);
}

// An audio slot from a sox-made take sounds from its launch on and repeats with its loop period
// (1 s: eight spaces at 120 BPM), found by cross-correlating the output with the take; the
// song's playback rate stays 1 meanwhile, and a 75 % practice speed makes it 0.75.
TEST(SessionPlayerDevice, AnAudioSlotSoundsAndRepeatsWithItsLoop) {
    const auto sox = base::testing::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    const auto& python = audio::testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    project::Project p = mixer_project();
    project::Take take;
    take.id = "take-1";
    take.file = "burst.wav";
    p.arrangement.audio_tracks[0].takes = {take};
    project::SlotClip clip = slot(0, project::AudioContent{"take-1", 0, 0, {}}, 8);
    clip.quantise = project::Quantise::None;
    put(p, "a-1", clip);
    project::SlotClip slow = clip;
    slow.id = "sc-9";
    slow.row = 1;
    slow.practice.speed = 75;
    put(p, "a-1", slow);
    DeviceLauncher l(p);
    // A quarter second of a 440 Hz tone sweeping up to 1760 Hz, at -12 dBFS.
    ASSERT_EQ(base::testing::run_program(*sox, {"-V1", "-D", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e",
                                                "floating-point", (l.media / "burst.wav").string(), "synth", "0.25",
                                                "sine", "440-1760", "gain", "-12"}),
              0);
    ASSERT_TRUE(l.start());
    ASSERT_FALSE(l.samples_from(0, 4800).empty());
    const std::uint64_t before = l.played();
    ASSERT_TRUE(l.rig.call("launch_clip", R"({"track":"a-1","row":0})").ok);
    ASSERT_TRUE(l.wait_for_status(64, [](const audio::SessionTrackStatus& s) { return s.playing && s.playing_id == 0; }));
    EXPECT_EQ(l.speed_permille(), 1000u) << "an audio clip's own tempo is no playback rate";
    // Five seconds from a tenth of a second before the launch on, with the silence before it.
    const std::vector<float> heard = l.samples_from(before - 4800, 5 * 48000);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(l.speed_permille(), 1000u);

    base::testing::TempFolder dir("session-audio");
    ASSERT_TRUE(audio::testing::write_floats(dir.path / "out.f32", heard));
    std::filesystem::copy_file(l.media / "burst.wav", dir.path / "burst.wav");
    const std::string script =
        "import numpy as np, struct\n"
        "from scipy.signal import fftconvolve\n"
        "x = np.fromfile('out.f32', dtype=np.float32).astype(np.float64)\n"
        "raw = open('burst.wav', 'rb').read()\n"
        "i = raw.find(b'data')\n"
        "n = struct.unpack('<I', raw[i + 4:i + 8])[0]\n"
        "b = np.frombuffer(raw[i + 8:i + 8 + n], dtype='<f4').astype(np.float64)\n"
        "c = fftconvolve(x, b[::-1], mode='valid') / np.dot(b, b)\n"
        "peaks = [k for k in range(1, len(c) - 1) if c[k] > 0.3 and c[k] >= c[k - 1] and c[k] > c[k + 1]]\n"
        "print('peaks', peaks[:8], [round(c[k], 3) for k in peaks[:8]])\n"
        "gaps = np.diff(peaks)\n"
        "onset = int(np.argmax(np.abs(x) > 1e-3))\n"
        "print('onset', onset, 'gaps', list(gaps))\n"
        "ok = len(peaks) >= 4 and all(abs(g - 48000) <= 2 for g in gaps) and onset > 0\n"
        "ok = ok and abs(onset - peaks[0]) <= 3 and all(abs(c[k] - c[peaks[0]]) < 0.05 * c[peaks[0]] for k in peaks)\n"
        "sys.exit(0 if ok else 1)\n";
    EXPECT_EQ(audio::testing::run_python_script(*python, dir.path, script), 0)
        << "the take sounds from the launch on, at one level, once a second";

    ASSERT_TRUE(l.rig.call("launch_clip", R"({"track":"a-1","row":1})").ok);
    ASSERT_TRUE(l.wait_for_status(64, [](const audio::SessionTrackStatus& s) { return s.playing_id == 1; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (l.speed_permille() != 750 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(l.speed_permille(), 750u);
    ASSERT_TRUE(l.rig.call("back_to_arrangement").ok);
    ASSERT_TRUE(l.wait_for_status(64, [](const audio::SessionTrackStatus& s) { return !s.playing; }));
}

// Two tracks play row 3; an edit of one track's clip reaches that track alone.
TEST(SessionPlayerDevice, OfTwoTracksPlayingRowThreeAnEditChangesOnlyOne) {
    project::Project p = mixer_project();
    p.arrangement.midi_tracks.push_back(test_midi_track("m-2"));
    project::MidiContent notes;
    notes.notes = {project::MidiNote{0, 1, 60, 100}};
    project::SlotClip clip = slot(3, notes, 16);
    clip.quantise = project::Quantise::None;
    put(p, "m-1", clip);
    put(p, "m-2", clip);
    DeviceLauncher l(p);
    ASSERT_TRUE(l.start());
    ASSERT_TRUE(l.rig.call("launch_clip", R"({"track":"m-1","row":3})").ok);
    ASSERT_TRUE(l.rig.call("launch_clip", R"({"track":"m-2","row":3})").ok);
    for (std::size_t track : {3u, 4u})
        ASSERT_TRUE(l.wait_for_status(track, [](const audio::SessionTrackStatus& s) {
            return s.playing && s.playing_id == 3 && s.length == kBar;
        }));
    ASSERT_TRUE(l.rig.call("update_slot_clip", R"({"track":"m-1","row":3,"patch":{"length":8}})").ok);
    EXPECT_TRUE(l.wait_for_status(3, [](const audio::SessionTrackStatus& s) { return s.length == kBar / 2; }));
    // Some blocks later the other track still plays its own clip.
    const std::uint64_t now = l.played();
    (void)wait_for_samples(*l.capture, now + 48000 / 4, 1);
    EXPECT_TRUE(l.wait_for_status(4, [](const audio::SessionTrackStatus& s) { return s.playing && s.length == kBar; }));
    ASSERT_TRUE(l.rig.call("stop_all").ok);
}

// A tab track's section whose slot carries a rig for the audio track: while the section plays in
// the launcher, the audio track's tone goes through that rig (odd harmonics above -30 dB THD),
// and before the launch it sounds clean.
TEST(SessionPlayerDevice, ARiggedSectionSwitchesTheAudioTracksRig) {
    const auto sox = base::testing::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    const auto& python = audio::testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    project::Project p = mixer_project();
    p.arrangement.sections = {{"Intro", 0, {}, {}}, {"Verse", 16, {}, {}}, {"Chorus", 48, {}, {}}};
    project::Take take;
    take.id = "take-1";
    take.file = "tone.wav";
    take.length = 12;
    take.sample_rate = 48000;
    p.arrangement.audio_tracks[0].takes = {take};
    project::AudioClip arranged;
    arranged.id = "clip-1";
    arranged.take = "take-1";
    arranged.length = 12;
    p.arrangement.audio_tracks[0].clips = {arranged};
    project::SectionSlot verse;
    verse.start = 16;
    verse.quantise = project::Quantise::None;
    verse.rigs = {project::SectionRig{"a-1", "High gain", *factory_rig("High gain")}};
    p.arrangement.session.tracks.push_back(project::TrackSlots{"t-1", {}, {verse}});
    DeviceLauncher l(p);
    ASSERT_EQ(base::testing::run_program(*sox, {"-V1", "-D", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e",
                                                "floating-point", (l.media / "tone.wav").string(), "synth", "12",
                                                "sine", "1000", "gain", "-26"}),
              0);
    ASSERT_TRUE(l.start());
    toggle_play_stop(l.rig.audio);
    const std::uint64_t start = l.played();
    const std::vector<float> clean = l.samples_from(start + 48000, 24000);
    ASSERT_TRUE(l.rig.call("launch_clip", R"({"track":"t-1","row":1})").ok);
    ASSERT_TRUE(l.wait_for_status(0, [](const audio::SessionTrackStatus& s) { return s.playing && s.playing_id == 1; }));
    const std::uint64_t launched = l.played();
    const std::vector<float> rigged = l.samples_from(launched + 24000, 24000);
    ASSERT_FALSE(clean.empty());
    ASSERT_FALSE(rigged.empty());

    base::testing::TempFolder dir("session-rig");
    ASSERT_TRUE(audio::testing::write_floats(dir.path / "clean.f32", clean));
    ASSERT_TRUE(audio::testing::write_floats(dir.path / "rigged.f32", rigged));
    const std::string script =
        "import numpy as np\n"
        "rate = 48000\n"
        "def thd(name):\n"
        "    x = np.fromfile(name, dtype=np.float32).astype(np.float64)\n"
        "    w = x * np.hanning(len(x))\n"
        "    s = np.abs(np.fft.rfft(w)) ** 2\n"
        "    f = np.fft.rfftfreq(len(x), 1 / rate)\n"
        "    band = lambda hz: s[np.abs(f - hz) < 20].sum()\n"
        "    return 10 * np.log10(sum(band(h * 1000) for h in (3, 5, 7, 9)) / band(1000))\n"
        "before, after = thd('clean.f32'), thd('rigged.f32')\n"
        "print('THD before', before, 'dB, while the section plays', after, 'dB')\n"
        "sys.exit(0 if before < -30 and after > -30 else 1)\n";
    EXPECT_EQ(audio::testing::run_python_script(*python, dir.path, script), 0);
    ASSERT_TRUE(l.rig.call("stop_all").ok);
}

}  // namespace
}  // namespace ortle::desktop::session_player_device_test
