/*
 * Gives tests an Audio state whose engines, devices and MIDI ports come from a script. Each open
 * takes one scripted answer and keeps the engine it made, so a test can look at it afterwards. The
 * services are assembled over folders under one temporary path, the neighbour fakes are put in,
 * and the Audio state is built from the result.
 */
#include "arrange/take_lanes.hpp"
#include "fake_audio.hpp"

#include <gtest/gtest.h>

namespace ortle::desktop::testing {

// The request is recorded before the script is consulted, so a refused open still counts: with one
// device and one sentence scripted, two calls leave opened at 2 entries and engines at 1.
base::Result<std::shared_ptr<audio::Engine>> ScriptedOpener::open(std::shared_ptr<const audio::SoundFont> soundfont,
                                                                 const audio::DeviceSetup& setup) {
    std::lock_guard lock(mutex_);
    opened.push_back(setup);
    with_soundfont.push_back(soundfont != nullptr);
    if (answers.empty()) return base::fail("no device");
    Answer answer = std::move(answers.front());
    answers.pop_front();
    if (auto* text = std::get_if<std::string>(&answer)) return base::fail(*text);
    auto fake = std::make_shared<audio::testing::FakeEngine>(std::get<audio::testing::FakeDevice>(answer), setup);
    engines.push_back(fake);
    return fake->engine;
}

base::Result<std::vector<audio::DeviceEntry>> ScriptedOpener::devices(std::uint8_t driver) {
    std::lock_guard lock(mutex_);
    const auto it = device_lists.find(driver);
    // A driver without an entry succeeds with no devices; to make the query fail, store a failed
    // result under that driver.
    if (it == device_lists.end()) return std::vector<audio::DeviceEntry>{};
    return it->second;
}

base::Result<std::vector<audio::InputEntry>> ScriptedOpener::inputs() {
    std::lock_guard lock(mutex_);
    return input_list;
}

std::vector<std::uint8_t> ScriptedOpener::drivers() {
    std::lock_guard lock(mutex_);
    return driver_list;
}

std::shared_ptr<audio::testing::FakeMidiPorts> kept_midi_ports() {
    static std::mutex mutex;
    // Allocated with new and never deleted, so static destruction at exit cannot free ports a
    // sending thread still uses.
    static auto* const kept = new std::vector<std::shared_ptr<audio::testing::FakeMidiPorts>>;
    std::lock_guard lock(mutex);
    kept->push_back(std::make_shared<audio::testing::FakeMidiPorts>(
        audio::testing::FakeMidiPortsSpec{.outputs = {"USB MIDI 1", "Loop"}}));
    return kept->back();
}

AudioServices fake_audio_services(const std::filesystem::path& temp, std::shared_ptr<EngineOpener> opener,
                                  std::shared_ptr<audio::MidiPortLayer> midi, CrashContext* crash, bool with_font) {
    const auto data = temp / "data" / "com.nadrel.tunvale";
    const auto resources = temp / "resources";
    std::filesystem::create_directories(resources / "soundfonts");
    // create_symlink throws when the link exists, so a folder can be set up with the font only
    // once.
    if (with_font) {
        std::filesystem::create_symlink("/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                        resources / "soundfonts" / kGeneralMidiFontName);
    }
    AudioServices s;
    s.opener = std::move(opener);
    s.midi_ports = std::move(midi);
    s.crash = crash;
    s.resource_folder = [resources] { return std::optional(resources); };
    s.data_folder = [data] { return std::optional(data); };
    return with_take_lanes(std::move(s));
}

// These two paths repeat the ones built in fake_audio_services and must change with them.
FakeAudio::FakeAudio(bool with_font)
    : data_folder(temp.path / "data" / "com.nadrel.tunvale"),
      resource_folder(temp.path / "resources"),
      audio(fakes.put_into(fake_audio_services(temp.path, opener, midi, &crash, with_font))) {}

audio::testing::FakeEngine& run_fake_engine(ScriptedOpener& opener, Audio& audio, audio::testing::FakeDevice device,
                                            audio::DeviceSetup setup) {
    // Goes to the back while open() takes the front, so device is used only if no earlier answers
    // are waiting.
    opener.answers.push_back(std::move(device));
    auto engine = opener.open(nullptr, setup);
    EXPECT_TRUE(engine);
    (void)start_engine(audio, *engine);
    auto& fake = *opener.engines.back();
    (void)fake.take_commands();
    return fake;
}

}  // namespace ortle::desktop::testing
