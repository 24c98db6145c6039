/*
 * Gives the shell tests one temporary home and builds the patches, state blocks, scripts and
 * samples they feed to the processor. A global test environment owns the folder and JUCE;
 * test_home() reads the folder through it, and the data and scratch helpers build on test_home(),
 * so they work only between SetUp and TearDown. The patch and state builders need no folder and
 * return plain bytes or text.
 */
#include "shell_support.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "layer_samples.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include <cmath>
#include <fstream>
#include <iostream>

namespace fernhollow_test {

namespace {

// Points HOME and the XDG folders at a temporary folder before the first test and starts JUCE's
// message manager for the processor's notifier.
class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder = std::make_unique<ortle::base::testing::TempFolder>("fernhollow_home");
        const auto home = folder->path;
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        // The other XDG folders are only named; data alone exists from the start, the same state
        // clear_data_folder() restores.
        std::filesystem::create_directories(home / "data");
        // Comes after the variables are set, so whatever JUCE looks up as it starts already sees
        // the temporary home.
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    // Reverse order of SetUp: JUCE shuts down while its home folder still exists.
    void TearDown() override {
        juce.reset();
        folder.reset();
    }
    std::unique_ptr<ortle::base::testing::TempFolder> folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Registered during static initialisation, before the tests run. GoogleTest owns and deletes the
// object; this pointer only gives the helpers access to it.
ShellEnvironment* const environment =
    static_cast<ShellEnvironment*>(::testing::AddGlobalTestEnvironment(new ShellEnvironment));

}  // namespace

std::filesystem::path test_home() { return environment->folder->path; }

// A data folder that is already gone is no error, since remove_all then removes nothing.
void clear_data_folder() {
    std::filesystem::remove_all(test_home() / "data");
    std::filesystem::create_directories(test_home() / "data");
}

void HostRecorder::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) {
    changes.push_back({index, value});
}
// One report can set both flags, so each is counted on its own; other kinds of change are ignored.
void HostRecorder::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) {
    if (details.programChanged) ++programChanges;
    if (details.latencyChanged) ++latencyChanges;
}
void HostRecorder::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) {
    gestureBegins.push_back(index);
}
void HostRecorder::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) {
    gestureEnds.push_back(index);
}
void HostRecorder::clear() {
    changes.clear();
    gestureBegins.clear();
    gestureEnds.clear();
    programChanges = 0;
    latencyChanges = 0;
}

// The index goes straight into the program table, so it must name an existing program.
qze_patch_t factory_patch(int index) {
    qze_patch_t patch;
    EXPECT_EQ(qze_preset_read(&patch, fernhollow::factoryPrograms[index].image, QZE_PRESET_SIZE), 0);
    return patch;
}

std::vector<std::uint8_t> qzp_image(const qze_patch_t& patch) {
    std::vector<std::uint8_t> out(2048);
    // The buffer starts with room to spare and is cut to the size the writer reports.
    out.resize(qze_preset_write(&patch, out.data(), out.size()));
    return out;
}

juce::String qzp_base64(const qze_patch_t& patch) {
    const auto image = qzp_image(patch);
    return juce::Base64::toBase64(image.data(), image.size());
}

std::vector<std::uint8_t> state_of(fernhollow::GorseboxProcessor& processor) {
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    // Copies the bytes out, because the block dies with this call.
    return {bytes, bytes + block.getSize()};
}

// The stored length leaves out the closing 0 byte: "<a/>" gives 8 + 4 + 1 = 13 bytes with length
// 4.
std::vector<std::uint8_t> state_block(const std::string& xmlText) {
    // Laid out at its final size: magic, length, text, 0 byte.
    std::vector<std::uint8_t> out(8 + xmlText.size() + 1, 0);
    const char magic[4] = {'V', 'C', '2', '!'};
    std::copy(std::begin(magic), std::end(magic), out.begin());
    const auto n = static_cast<std::uint32_t>(xmlText.size());
    // Lowest byte first whatever the machine: 300 is stored as 2C 01 00 00.
    for (std::size_t k = 0; k < 4; ++k) out[4 + k] = static_cast<std::uint8_t>(n >> (8 * k));
    std::copy(xmlText.begin(), xmlText.end(), out.begin() + 8);
    return out;
}

std::optional<std::string> python(const std::string& script, const std::vector<std::filesystem::path>& arguments) {
    const auto python3 = ortle::base::testing::python_with_modules("json, struct, zlib, xml.dom.minidom");
    if (!python3) return std::nullopt;
    // The script comes first, so the caller's arguments start at sys.argv[1]. Each call overwrites
    // the previous script.py.
    std::vector<std::filesystem::path> args = {scratch_file("script.py", script)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return ortle::base::testing::program_output(*python3, args);
}

std::filesystem::path scratch_file(const std::string& name, const std::string& content) {
    const auto folder = test_home() / "scratch";
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Does not create or clear the file itself: one left by an earlier test under this name is still
// there.
std::filesystem::path scratch_path(const std::string& name) {
    const auto folder = test_home() / "scratch";
    std::filesystem::create_directories(folder);
    return folder / name;
}

bool run_sox(const std::vector<std::string>& arguments) {
    const auto sox = ortle::base::testing::find_program("sox");
    if (!sox) {
        std::cerr << "sox is not installed\n";
        return false;
    }
    const std::vector<std::filesystem::path> args(arguments.begin(), arguments.end());
    return ortle::base::testing::run_program(*sox, args) == 0;
}

// Only a count of exactly 2 fills channel 1. With cancel, the two channels sum to zero in every
// frame.
fernhollow::SamplePtr make_sample(const juce::String& name, std::int64_t frames, double rate, int channels, double hz,
                                  bool cancel) {
    auto sample = std::make_shared<fernhollow::gyre::SampleData>();
    sample->name = name;
    sample->path = "/home/someone/kits/" + name;
    sample->sampleRate = rate;
    sample->numChannels = channels;
    for (std::int64_t i = 0; i < frames; ++i) {
        // Peaks at 0.5: at 480 Hz and 48000 frames a second a period is 100 frames, so frame 25
        // holds 0.5.
        const float v = static_cast<float>(0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        sample->channel0.push_back(v);
        if (channels == 2) sample->channel1.push_back(cancel ? -v : v);
    }
    // Needs the finished audio and rate, so it follows the loop.
    sample->detected = fernhollow::detectPitch(*sample);
    sample->encodeEmbedded();
    return sample;
}

void deliver_notifications(fernhollow::GorseboxProcessor& processor) {
    // Runs the callback inside this call if an update is pending and does nothing otherwise; call
    // it on the message thread.
    processor.programNotify.handleUpdateNowIfNeeded();
}

}  // namespace fernhollow_test
