// The plug-in host's own VST3 loading (ortle-plughost's vst3host) against JUCE 7's VST3 hosting
// as the outside reference: the same bundle, the same parameter titles and units, the same
// program names.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace
