// Fernhollow, our own JUCE-built VST3 instrument, loaded as the host loads any VST3 bundle.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ortle/json/write/writer.hpp"
#include "vst3host/vst3_module.hpp"
#include "vst3host/vst3_plugin.hpp"

namespace ortle::plughost {
namespace {

#ifdef TUNVALE_FERNHOLLOW_VST3
const std::string fernhollow = TUNVALE_FERNHOLLOW_VST3;
#else
const std::string fernhollow;
#endif

class Fernhollow : public ::testing::Test {
protected:
    void SetUp() override {
        if (fernhollow.empty()) GTEST_SKIP() << "Fernhollow is not built in this tree";
    }
};

TEST_F(Fernhollow, ListsItsProcessorAndControllerClasses) {
    auto opened = open_vst3_module(fernhollow);
    ASSERT_TRUE(opened) << opened.error();
    const auto classes = collect_vst3_classes(*opened);
    drop_vst3_module(*opened);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].category, "Audio Module Class");
    EXPECT_EQ(classes[0].name, "Fernhollow");
    EXPECT_EQ(classes[0].vendor, "Fernhollow");
    EXPECT_EQ(classes[0].sub_categories, "Instrument|Synth");
    EXPECT_EQ(classes[1].category, "Component Controller Class");
    EXPECT_EQ(vst3_cid_text(classes[0].cid).size(), 32u);
    // The processor's id text chooses it as its name does.
    auto by_id = choose_vst3_class(classes, fernhollow, vst3_cid_text(classes[0].cid));
    ASSERT_TRUE(by_id);
    EXPECT_EQ(by_id->index, 0u);
    // The controller class shares the processor's name, which chooses the processor; its id chooses nothing.
    EXPECT_EQ(choose_vst3_class(classes, fernhollow, classes[1].name)->index, 0u);
    EXPECT_FALSE(choose_vst3_class(classes, fernhollow, vst3_cid_text(classes[1].cid)));
}

TEST_F(Fernhollow, ClassEntriesMarkOnlyTheProcessorAsAPlugin) {
    auto listed = list_vst3_classes(fernhollow);
    ASSERT_TRUE(listed) << listed.error();
    const std::string text = json::write_compact(*listed);
    const auto processor = text.find(R"({"category":"Audio Module Class","cid":")");
    const auto controller = text.find(R"({"category":"Component Controller Class","cid":")");
    ASSERT_NE(processor, std::string::npos) << text;
    ASSERT_NE(controller, std::string::npos) << text;
    EXPECT_LT(processor, controller);
    EXPECT_NE(text.find(R"("name":"Fernhollow","plugin":true,"subCategories":"Instrument|Synth","vendor":"Fernhollow","version":"1.2.1"})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("plugin":false)", controller), std::string::npos) << text;
}

TEST_F(Fernhollow, LoadsWithASeparateConnectedControllerAndItsSidechainInput) {
    ::setenv("ORTLE_VST3_TRACE", "", 1);
    testing::internal::CaptureStderr();
    auto loaded = load_vst3(fernhollow, "", 2, 48000.0, 512);
    const std::string trace = testing::internal::GetCapturedStderr();
    ::unsetenv("ORTLE_VST3_TRACE");
    ASSERT_TRUE(loaded) << loaded.error();
    Vst3Plugin& plugin = **loaded;
    std::string steps;
    for (std::size_t at = 0; (at = trace.find("vst3 load: ", at)) != std::string::npos; at += 11) {
        steps += trace.substr(at + 11, trace.find('\n', at) - at - 11) + ";";
    }
    EXPECT_EQ(steps, "module;create;initialize;controller;buses;setupProcessing;setActive;setProcessing;ready;");
    EXPECT_EQ(plugin.name(), "Fernhollow");
    EXPECT_TRUE(plugin.separate_controller);
    EXPECT_NE(plugin.controller, nullptr);
    EXPECT_NE(plugin.component_point, nullptr);
    EXPECT_NE(plugin.controller_point, nullptr);
    EXPECT_EQ(plugin.instrument_input, std::optional<std::uint64_t>(0));
    ASSERT_EQ(plugin.input_bus_channels.size(), 1u);
    EXPECT_EQ(plugin.input_bus_channels[0], 2u);
    EXPECT_EQ(plugin.input_bus_map, (std::vector<std::optional<std::uint64_t>>{0}));
    ASSERT_FALSE(plugin.output_bus_channels.empty());
    EXPECT_EQ(plugin.output_bus_channels[0], 2u);
    EXPECT_TRUE(plugin.has_event_input);
    EXPECT_FALSE(plugin.param_records.empty());
    EXPECT_EQ(plugin.scratch_buffers.size(), 2u + 2u + 4u);
}

TEST_F(Fernhollow, LoadsAndDropsRepeatedly) {
    for (int i = 0; i < 50; ++i) {
        auto loaded = load_vst3(fernhollow, "Fernhollow", 2, 44100.0, 256);
        ASSERT_TRUE(loaded) << loaded.error();
        drop_vst3_plugin(**loaded);
    }
}

}  // namespace
}  // namespace ortle::plughost
