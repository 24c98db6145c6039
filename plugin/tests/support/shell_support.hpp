#pragma once
// Shared helpers of the plug-in shell's tests: a test home (HOME and XDG_* in a temporary folder,
// set before any test runs), JUCE's message manager, a listener that records what the processor
// tells its host, and patch and state builders.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gyre_settings.hpp"
#include "processor.hpp"

namespace fernhollow_test {

// The test home's folder (HOME); XDG_DATA_HOME is <home>/data.
std::filesystem::path test_home();
// Empties the data folder so each test starts without presets.
void clear_data_folder();

// Records parameter changes, gestures and host display updates of one processor.
struct HostRecorder : juce::AudioProcessorListener {
    struct Change {
        int index;
        float value;
    };
    std::vector<Change> changes;
    std::vector<int> gestureBegins;
    std::vector<int> gestureEnds;
    int programChanges = 0;
    int latencyChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void clear();
};

// Factory program `index`'s patch.
qze_patch_t factory_patch(int index);
// The QZP1 image of a patch, and its base64 text.
std::vector<std::uint8_t> qzp_image(const qze_patch_t& patch);
juce::String qzp_base64(const qze_patch_t& patch);
// The processor's state block.
std::vector<std::uint8_t> state_of(fernhollow::GorseboxProcessor& processor);
// A state block in the stored XML form around the given XML text.
std::vector<std::uint8_t> state_block(const std::string& xmlText);
// Runs a python3 script (standard library only) with the arguments and returns what it printed;
// none when python3 is missing or the script failed (its error output goes to the test's).
std::optional<std::string> python(const std::string& script, const std::vector<std::filesystem::path>& arguments);
// Writes text or bytes into a file of the test home's scratch folder and returns its path.
std::filesystem::path scratch_file(const std::string& name, const std::string& content);

// A path in the test home's scratch folder (created), for files a test makes.
std::filesystem::path scratch_path(const std::string& name);
// Runs sox with the arguments; false (with a message) when sox is missing or fails.
bool run_sox(const std::vector<std::string>& arguments);
// A decoded sample made in memory: `frames` frames of a sine at `hz` (channel 1 in opposite phase
// when `cancel`), with its embedded copy encoded.
fernhollow::SamplePtr make_sample(const juce::String& name, std::int64_t frames, double rate = 48000.0,
                                  int channels = 1, double hz = 440.0, bool cancel = false);

// Delivers the processor's pending program notification now (the message loop is not running).
void deliver_notifications(fernhollow::GorseboxProcessor& processor);

}  // namespace fernhollow_test
