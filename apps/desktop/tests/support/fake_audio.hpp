#pragma once
// The audio side for tests: an engine opener that answers from a script (a fake engine, whose
// commands stay queued for the test, or a sentence), a crash context that keeps its lines, and
// an Audio state on them with its data and resource folders in a temporary folder.
//
//   FakeAudio fake;                          // folders under a new temporary folder
//   fake.opener->answers = {audio::testing::FakeDevice{}, std::string("no device")};
//   audio_startup(fake.app(), fake.audio);
//   fake.opener->engines[0]->take_command_names();

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "audio/audio_state.hpp"
#include "fake_engine.hpp"
#include "fake_neighbours.hpp"
#include "fake_midi_ports.hpp"
#include "temp_folder.hpp"
#include "recording_emitter.hpp"
#include "recording_slots.hpp"

namespace ortle::desktop::testing {

class ScriptedOpener final : public EngineOpener {
public:
    using Answer = std::variant<audio::testing::FakeDevice, std::string>;

    base::Result<std::shared_ptr<audio::Engine>> open(std::shared_ptr<const audio::SoundFont> soundfont,
                                                     const audio::DeviceSetup& setup) override;
    base::Result<std::vector<audio::DeviceEntry>> devices(std::uint8_t driver) override;
    base::Result<std::vector<audio::InputEntry>> inputs() override;
    std::vector<std::uint8_t> drivers() override;

    // Taken in order by open(); with none left open() refuses with "no device".
    std::deque<Answer> answers;
    // Every set-up asked for, in order, and whether a SoundFont came with it.
    std::vector<audio::DeviceSetup> opened;
    std::vector<bool> with_soundfont;
    // The engines made, in order (kept, so their commands can be taken after they were dropped).
    std::vector<std::shared_ptr<audio::testing::FakeEngine>> engines;
    std::map<std::uint8_t, base::Result<std::vector<audio::DeviceEntry>>> device_lists;
    base::Result<std::vector<audio::InputEntry>> input_list = std::vector<audio::InputEntry>{};
    std::vector<std::uint8_t> driver_list{0};

private:
    std::mutex mutex_;
};


// New MIDI ports "USB MIDI 1" and "Loop" for the MIDI clock, kept for the whole test program: a
// clock's sending thread is never joined and closes its port after the test may have ended.
std::shared_ptr<audio::testing::FakeMidiPorts> kept_midi_ports();

// The services of an Audio state on the opener, the ports and the crash context, with its data
// folder "<temp>/data/com.nadrel.tunvale" and resource folder "<temp>/resources".
AudioServices fake_audio_services(const std::filesystem::path& temp, std::shared_ptr<EngineOpener> opener,
                                  std::shared_ptr<audio::MidiPortLayer> midi, CrashContext* crash,
                                  bool with_font = false);

struct FakeAudio {
    // The resource folder holds soundfonts/ (with Debian's General MIDI font when `with_font`).
    explicit FakeAudio(bool with_font = false);

    App& app() { return app_; }

    base::testing::TempFolder temp{"audio"};
    RecordingEmitter events;
    std::shared_ptr<ScriptedOpener> opener = std::make_shared<ScriptedOpener>();
    RecordingCrashContext crash;
    std::shared_ptr<audio::testing::FakeMidiPorts> midi = kept_midi_ports();
    std::filesystem::path data_folder;
    std::filesystem::path resource_folder;
    FakeNeighbours fakes;  // what the pushes build with
    App app_{events};  // before the audio state, whose threads use it until they are joined
    Audio audio;
};

// Opens a fake engine on the opener and installs it into `audio` as start-up does; the commands
// start-up sent are taken, so a test sees only its own.
audio::testing::FakeEngine& run_fake_engine(ScriptedOpener& opener, Audio& audio,
                                            audio::testing::FakeDevice device = {}, audio::DeviceSetup setup = {});

}  // namespace ortle::desktop::testing
