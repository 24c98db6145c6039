// The plug-in host's own VST3 loading (ortle-plughost's vst3host) against JUCE 7's VST3 hosting
// as the outside reference: the same bundle, the same parameter titles and units, the same
// program names, and the same samples from one MIDI sequence whichever factory program plays; and
// the scan mode's result file, read with JUCE's JSON parser, against JUCE's plug-in description.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "render_sequence.hpp"
#include "scan/scan_modes.hpp"
#include "vst3host/vst3_module.hpp"
#include "vst3host/vst3_plugin.hpp"

namespace {

std::string bundle_path() {
    const char* path = std::getenv("FERNHOLLOW_VST3");
    return path != nullptr ? juce::File(path).getFullPathName().toStdString() : std::string();
}

class PlughostReference : public ::testing::Test {
protected:
    void SetUp() override {
        if (bundle_path().empty() || !juce::File(bundle_path()).isDirectory()) {
            GTEST_SKIP() << "FERNHOLLOW_VST3 names no bundle";
        }
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile(types, bundle_path());
        ASSERT_EQ(types.size(), 1);
        description = *types[0];
        formats.addFormat(new juce::VST3PluginFormat());
        juce::String error;
        juce_instance = formats.createPluginInstance(description, 48000.0, 512, error);
        ASSERT_NE(juce_instance, nullptr) << error;
        auto loaded = ortle::plughost::load_vst3(bundle_path(), "", 2, 48000.0, 512);
        ASSERT_TRUE(loaded) << loaded.error();
        ours = std::move(*loaded);
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> juce_instance;
    std::unique_ptr<ortle::plughost::Vst3Plugin> ours;
};

TEST_F(PlughostReference, ClassNameVendorAndSubCategoriesAgree) {
    auto module = ortle::plughost::open_vst3_module(bundle_path());
    ASSERT_TRUE(module) << module.error();
    const auto classes = ortle::plughost::collect_vst3_classes(*module);
    ortle::plughost::drop_vst3_module(*module);
    ASSERT_FALSE(classes.empty());
    EXPECT_EQ(juce::String(classes[0].name), description.name);
    EXPECT_EQ(juce::String(classes[0].vendor), description.manufacturerName);
    EXPECT_EQ(juce::String(classes[0].sub_categories), description.category);
    EXPECT_EQ(juce::String(classes[0].version), description.version);
    EXPECT_EQ(juce::String(ours->name()), juce_instance->getName());
}

// Every factory class is listed; the audio classes ("plugin" true) are the types JUCE finds, with
// the same name, vendor, sub-categories, version and instrument flag.
TEST_F(PlughostReference, ScanModeClassesAgreeWithJucesDescription) {
    const juce::TemporaryFile result(".json");
    ASSERT_EQ(ortle::plughost::run_scan_mode(bundle_path(), result.getFile().getFullPathName().toStdString()), 0);
    const juce::var parsed = juce::JSON::parse(result.getFile());
    const juce::Array<juce::var>* classes = parsed["classes"].getArray();
    ASSERT_NE(classes, nullptr) << result.getFile().loadFileAsString();
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile(types, bundle_path());
    std::vector<juce::var> audio;
    for (const juce::var& c : *classes) {
        if (static_cast<bool>(c["plugin"])) {
            EXPECT_EQ(c["category"].toString(), "Audio Module Class");
            audio.push_back(c);
        } else {
            EXPECT_NE(c["category"].toString(), "Audio Module Class");
        }
    }
    EXPECT_GT(classes->size(), 1) << "the processor and its controller";
    ASSERT_EQ(static_cast<int>(audio.size()), types.size());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const juce::PluginDescription& theirs = *types[static_cast<int>(i)];
        EXPECT_EQ(audio[i]["name"].toString(), theirs.name);
        EXPECT_EQ(audio[i]["vendor"].toString(), theirs.manufacturerName);
        EXPECT_EQ(audio[i]["subCategories"].toString(), theirs.category);
        EXPECT_EQ(audio[i]["version"].toString(), theirs.version);
        EXPECT_EQ(audio[i]["subCategories"].toString().contains("Instrument"), theirs.isInstrument);
        EXPECT_EQ(audio[i]["cid"].toString().length(), 32) << audio[i]["cid"].toString();
    }
}

TEST_F(PlughostReference, ParameterTitlesAndUnitsAgree) {
    const auto& parameters = juce_instance->getParameters();
    const auto& records = ours->param_records;
    ASSERT_EQ(static_cast<std::size_t>(parameters.size()), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(juce::String::fromUTF8(records[i].title.c_str()), parameters[static_cast<int>(i)]->getName(1024));
        EXPECT_EQ(juce::String::fromUTF8(records[i].units.c_str()), parameters[static_cast<int>(i)]->getLabel());
    }
}

TEST_F(PlughostReference, ProgramNamesAgree) {
    const auto programs = ortle::plughost::collect_vst3_programs(*ours);
    ASSERT_EQ(programs.size(), static_cast<std::size_t>(juce_instance->getNumPrograms()));
    ASSERT_FALSE(programs.empty());
    for (std::size_t i = 0; i < programs.size(); ++i) {
        EXPECT_EQ(juce::String::fromUTF8(programs[i].name.c_str()), juce_instance->getProgramName(static_cast<int>(i)))
            << i;
        EXPECT_EQ(programs[i].list_count, static_cast<std::int32_t>(programs.size()));
    }
}

// The host's fixed context: 120 BPM in 4/4, not playing.
struct FixedPlayHead : juce::AudioPlayHead {
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setBpm(120.0);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        info.setIsPlaying(false);
        info.setTimeInSamples(0);
        return info;
    }
};

constexpr int frames = fernhollow::testing::render_block_frames;

// Our host hands a plug-in a controller or a pitch bend at its own frame, as the plug-in hears
// the same MIDI fed to it directly (the processor comparison holds that within 1e-6). JUCE's
// hosting does not: one inside a block is heard from another frame, and the renders part from
// that block on. Here those events sit at their blocks' first frames, where both hosts agree.
std::vector<std::vector<fernhollow::testing::SequenceEvent>> sequence_for_juce() {
    auto out = fernhollow::testing::render_sequence();
    for (auto& block : out)
        for (auto& e : block)
            if ((e.status & 0xF0) == 0xB0 || (e.status & 0xF0) == 0xE0) e.frame = 0;
    return out;
}

// The left channel of the sequence through JUCE's hosting of the bundle, with a program chosen.
std::vector<float> render_in_juce(juce::AudioPluginInstance& instance, int program) {
    FixedPlayHead head;
    instance.setPlayHead(&head);
    instance.setRateAndBufferSizeDetails(48000.0, frames);
    instance.prepareToPlay(48000.0, frames);
    instance.setCurrentProgram(program);
    juce::AudioBuffer<float> buffer(std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                    frames);
    std::vector<float> heard;
    for (const auto& events : sequence_for_juce()) {
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& e : events) {
            const juce::uint8 bytes[] = {e.status, e.data1, e.data2};
            midi.addEvent(juce::MidiMessage(bytes, 3), static_cast<int>(e.frame));
        }
        instance.processBlock(buffer, midi);
        heard.insert(heard.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + frames);
    }
    instance.releaseResources();
    instance.setPlayHead(nullptr);
    return heard;
}

// The same through the plug-in host, the program loaded as a preset.
std::vector<float> render_in_ours(int program) {
    auto loaded = ortle::plughost::load_vst3(bundle_path(), "", 2, 48000.0, frames);
    if (!loaded) throw std::runtime_error(loaded.error());
    ortle::plughost::Vst3Plugin& plugin = **loaded;
    const auto presets = plugin.preset_list();
    const auto done = plugin.load_preset(*(*presets.as_array()).at(static_cast<std::size_t>(program)).get("id")->as_string());
    if (!done) throw std::runtime_error(done.error());
    return fernhollow::testing::play_through_host(plugin, sequence_for_juce(), 0, [] {});
}

TEST_F(PlughostReference, EachCinderaProgramRendersAsInJuce) {
    for (int program = 0; program < 16; ++program) {
        SCOPED_TRACE(program);
        const auto juce_heard = render_in_juce(*juce_instance, program);
        const auto ours_heard = render_in_ours(program);
        EXPECT_GT(fernhollow::testing::peak(juce_heard), 0.01);
        EXPECT_LE(fernhollow::testing::largest_difference(juce_heard, ours_heard), 1e-6);
    }
}

}  // namespace
