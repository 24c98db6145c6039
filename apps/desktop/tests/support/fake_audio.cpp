#include "fake_audio.hpp"

namespace ortle::desktop::testing {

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

namespace {

AudioServices services_for(FakeAudio& fake, bool with_font) {
    fake.data_folder = fake.temp.path / "data" / "com.nadrel.tunvale";
    fake.resource_folder = fake.temp.path / "resources";
    std::filesystem::create_directories(fake.resource_folder / "soundfonts");
    if (with_font) {
        std::filesystem::create_symlink("/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                        fake.resource_folder / "soundfonts" / kGeneralMidiFontName);
    }
    AudioServices s;
    s.opener = fake.opener;
    s.crash = &fake.crash;
    s.resource_folder = [folder = fake.resource_folder] { return std::optional(folder); };
    s.data_folder = [folder = fake.data_folder] { return std::optional(folder); };
    return s;
}

}  // namespace

FakeAudio::FakeAudio(bool with_font) : audio(services_for(*this, with_font)) {}

}  // namespace ortle::desktop::testing
