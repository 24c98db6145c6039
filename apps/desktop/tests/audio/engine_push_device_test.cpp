// The pushes end to end on the simulated device: a song pushed to the engine sounds through the
// SoundFont source, bypassing an EQ bell on an audio track's tone changes the output by the
// bell's gain, and a section's rig distorts the tone from that section's start on (numpy).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "audio/controller_actions.hpp"
#include "audio/effect_chains.hpp"
#include "audio/input_plan.hpp"
#include "audio/param_pushes.hpp"
#include "audio/sound_sources.hpp"
#include "device_capture.hpp"
#include "dsp_oracles.hpp"
#include "effects/factory_rigs.hpp"
#include "audio/section_rigs.hpp"
#include "fake_audio.hpp"
#include "graph_rig.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "python_oracle.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::engine_push_device_test {
namespace {

using testing::FakeAudio;
constexpr const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

struct Device {
    explicit Device(std::shared_ptr<const audio::SoundFont> font = nullptr) {
        auto started = audio::testing::start_simulated_graph_engine(capture, std::move(font));
        EXPECT_TRUE(started) << (started ? "" : started.error());
        if (!started) return;
        std::shared_ptr<audio::Engine> engine = std::move(*started);
        (void)start_engine(fake.audio, engine);
    }
    ~Device() { fake.audio.core.lock()->engine.reset(); }

    std::uint64_t played() { return testing::played_samples(*capture); }
    std::vector<float> wait_for(std::uint64_t count, std::size_t window) {
        return testing::wait_for_samples(*capture, count, window);
    }

    std::shared_ptr<audio::OutputCapture> capture = std::make_shared<audio::OutputCapture>();
    FakeAudio fake;
};

double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float s : samples) sum += double(s) * double(s);
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// A song of `bars` 16-space bars at 120 BPM, and the first audio lane playing a 1 kHz tone of
// the amplitude for `seconds` from the song's start.
void play_tone(Device& device, std::uint32_t bars, std::uint32_t seconds, float amplitude) {
    core::testing::SongBuilder builder;
    builder.bars(bars, 16).tempo(120).guitar();
    device.fake.audio.load_new_song(builder.build(), {}, {}, {});
    auto tone = std::make_shared<std::vector<float>>(std::size_t(seconds) * 48000);
    for (std::size_t i = 0; i < tone->size(); ++i)
        (*tone)[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
    std::shared_ptr<const std::vector<float>> take = tone;
    device.fake.fakes.lanes->adjust = [take, seconds](AudioLanePlan& plan) {
        plan.lanes.at(0).clips = {{take, 0.0, double(seconds), 1, 0, 0.0, 0.0, 1.0f, false}};
    };
}

TEST(EnginePushDevice, APushedSongSoundsThroughTheSoundFontSource) {
    auto font = audio::load_soundfont(kFont);
    if (!font) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    Device device(*font);
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(120).guitar();
    for (std::uint32_t space = 0; space < 64; space += 4) builder.fret(0, space, 0, 5);
    device.fake.audio.load_new_song(builder.build(), {}, {}, {});
    // The track had another instrument first, so the built-in sound is pushed as a source.
    device.fake.audio.core.lock()->instruments_dir = device.fake.temp.path;
    EXPECT_TRUE(push_sound_sources(device.fake.audio, {project::Sampler{"Quiet"}}).empty());
    EXPECT_TRUE(push_sound_sources(device.fake.audio, {project::BuiltIn{}}).empty());
    const std::uint64_t start = device.played();
    toggle_play_stop(device.fake.audio);
    const std::vector<float> sound = device.wait_for(start + 2 * 48000, 48000);
    float peak = 0.0f;
    for (const float s : sound) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 1e-3f);
}

TEST(EnginePushDevice, BypassingATwelveDecibelBellChangesTheTonesLevelByTwelveDecibels) {
    Device device;
    // One audio track playing a 1 kHz tone at −40 dBFS for 30 seconds.
    play_tone(device, 16, 30, 0.01f);
    project::Arrangement arrangement;
    project::AudioTrack track;
    track.id = "a-1";
    track.name = "Tone";
    project::EffectSpec bell;
    bell.id = "fx-1";
    bell.kind = "eq.parametric";
    bell.params = {{"b3freq", 1000.0f}, {"b3gain", 12.0f}, {"b3q", 1.0f}, {"b3type", 2.0f}, {"b3on", 1.0f}};
    track.effects = {bell};
    arrangement.audio_tracks = {track};
    EXPECT_TRUE(input_monitoring_plan(device.fake.audio, arrangement, {"t-1"}, {project::Routing{}}, "/media").empty());
    const std::uint64_t start = device.played();
    toggle_play_stop(device.fake.audio);
    const double with_bell = rms(device.wait_for(start + 48000, 24000));
    const std::uint64_t switched = device.played();
    push_effect_bypass(device.fake.audio, AudioChain{"a-1"}, 0, true);
    const double without = rms(device.wait_for(switched + 48000, 24000));
    ASSERT_GT(without, 0.0);
    const double change = 20.0 * std::log10(with_bell / without);
    EXPECT_NEAR(change, 12.0, 0.5) << with_bell << " against " << without;
    EXPECT_NEAR(20.0 * std::log10(without), -43.0, 1.0);  // the tone's own level in the mono mix
}

// A 1 kHz tone on an audio track with an empty chain; the chorus (space 16, two seconds in at
// 120 BPM) carries the "High gain" rig. The output holds the tone's odd harmonics (THD above
// -30 dB) only from the chorus on, within the engine's crossfade.
TEST(EnginePushDevice, ASectionsRigDistortsTheToneFromTheSectionsStart) {
    const auto& python = audio::testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    Device device;
    play_tone(device, 8, 16, 0.05f);
    device.fake.fakes.rigs->otherwise = section_rig_planner();
    project::Arrangement arrangement;
    project::AudioTrack track;
    track.id = "a-1";
    track.name = "Guitar";
    arrangement.audio_tracks = {track};
    arrangement.sections.resize(2);
    arrangement.sections[0].name = "Verse";
    arrangement.sections[1].name = "Chorus";
    arrangement.sections[1].space = 16;
    arrangement.sections[1].rigs = {{"a-1", "High gain", *factory_rig("High gain")}};
    EXPECT_TRUE(input_monitoring_plan(device.fake.audio, arrangement, {"t-1"}, {project::Routing{}}, "/media").empty());
    push_audio_track_chain(device.fake.audio, arrangement);
    const std::uint64_t start = device.played();
    toggle_play_stop(device.fake.audio);
    // Half a second more than was played since the start, so the tone's onset is in the window.
    std::vector<float> heard = device.wait_for(start + 5 * 48000, 5 * 48000 + 24000);
    ASSERT_FALSE(heard.empty());

    base::testing::TempFolder dir("section-rig");
    ASSERT_TRUE(audio::testing::write_floats(dir.path / "out.f32", heard));
    const std::string script =
        "import numpy as np\n"
        "x = np.fromfile('out.f32', dtype=np.float32).astype(np.float64)\n"
        "rate = 48000\n"
        "onset = int(np.argmax(np.abs(x) > 1e-3))\n"
        "chorus = onset + 2 * rate\n"
        "def thd(a, b):\n"
        "    w = x[a:b] * np.hanning(b - a)\n"
        "    s = np.abs(np.fft.rfft(w)) ** 2\n"
        "    f = np.fft.rfftfreq(b - a, 1 / rate)\n"
        "    band = lambda hz: s[np.abs(f - hz) < 20].sum()\n"
        "    return 10 * np.log10(sum(band(h * 1000) for h in (3, 5, 7, 9)) / band(1000))\n"
        "margin = int(0.05 * rate)\n"
        "before = thd(onset + rate // 2, chorus - margin)\n"
        "after = thd(chorus + margin, chorus + rate)\n"
        "print('onset', onset, 'THD before', before, 'dB, after', after, 'dB')\n"
        "sys.exit(0 if 0 < onset and onset + 3 * rate <= len(x) and before < -30 and after > -30 else 1)\n";
    EXPECT_EQ(audio::testing::run_python_script(*python, dir.path, script), 0);
}

}  // namespace
}  // namespace ortle::desktop::engine_push_device_test
