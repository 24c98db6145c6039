// A second, independent VST3 implementation: Debian's DPF wrapper around the probe effect in
// dpf_probe_plugin/, a single-object plug-in (its component is its controller) with a main and a
// sidechain input bus, two programs and a state.
#include <gtest/gtest.h>

#include <algorithm>

#include "ortle/json/write/writer.hpp"
#include "vst3host/vst3_module.hpp"
#include "vst3host/vst3_plugin.hpp"

namespace ortle::plughost {
namespace {

#ifdef TUNVALE_TEST_DPF_VST3
const std::string dpf_bundle = TUNVALE_TEST_DPF_VST3;
#else
const std::string dpf_bundle;
#endif

class DpfVst3 : public ::testing::Test {
protected:
    void SetUp() override {
        if (dpf_bundle.empty()) GTEST_SKIP() << "dpf-source is not installed";
    }
};

TEST_F(DpfVst3, ListsItsClass) {
    auto opened = open_vst3_module(dpf_bundle);
    ASSERT_TRUE(opened) << opened.error();
    const auto classes = collect_vst3_classes(*opened);
    drop_vst3_module(*opened);
    ASSERT_FALSE(classes.empty());
    EXPECT_EQ(classes[0].category, "Audio Module Class");
    EXPECT_EQ(classes[0].name, "DPF Probe");
    EXPECT_EQ(classes[0].vendor, "Tunvale Tests");
    EXPECT_EQ(classes[0].sub_categories, "Fx|Dynamics");
}

TEST_F(DpfVst3, LoadsAsOneObjectWithItsSidechainBus) {
    auto loaded = load_vst3(dpf_bundle, "DPF Probe", 4, 48000.0, 256);
    ASSERT_TRUE(loaded) << loaded.error();
    Vst3Plugin& plugin = **loaded;
    EXPECT_FALSE(plugin.separate_controller);
    EXPECT_NE(plugin.controller, nullptr);
    EXPECT_EQ(plugin.component_point, nullptr);
    EXPECT_FALSE(plugin.instrument_input);
    EXPECT_EQ(plugin.input_bus_channels, (std::vector<std::uint64_t>{2, 2}));
    EXPECT_EQ(plugin.output_bus_channels, (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(plugin.input_bus_map, (std::vector<std::optional<std::uint64_t>>{0, 2}));
    EXPECT_EQ(plugin.scratch_buffers.size(), 4u + 2u + 8u);

    const std::string params = json::write_compact(vst3_param_entries(plugin.param_records, plugin.controller));
    EXPECT_NE(params.find(R"("title":"Gain","units":"dB")"), std::string::npos) << params;
    const std::string meters = json::write_compact(vst3_meter_entries(plugin.param_records, plugin.controller));
    EXPECT_NE(meters.find(R"("output":true)"), std::string::npos) << meters;
    EXPECT_NE(meters.find(R"("title":"Level")"), std::string::npos) << meters;
    EXPECT_EQ(meters.find("Gain"), std::string::npos) << meters;

    // DPF selects its programs through a hidden program-change parameter and publishes no
    // IUnitInfo, so there are no program lists to read.
    const auto program = std::find_if(plugin.param_records.begin(), plugin.param_records.end(),
                                      [](const Vst3ParamRecord& record) { return record.program_change; });
    ASSERT_NE(program, plugin.param_records.end());
    EXPECT_TRUE(program->hidden);
    EXPECT_EQ(params.find("\"id\":" + std::to_string(program->id) + ","), std::string::npos) << params;
    EXPECT_TRUE(collect_vst3_programs(plugin).empty());
}

TEST_F(DpfVst3, ASplitPluginGetsItsControllerConnectedAndInStep) {
#ifdef TUNVALE_TEST_DPF_SPLIT_VST3
    const std::string split = TUNVALE_TEST_DPF_SPLIT_VST3;
    auto opened = open_vst3_module(split);
    ASSERT_TRUE(opened) << opened.error();
    const auto classes = collect_vst3_classes(*opened);
    drop_vst3_module(*opened);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[1].category, "Component Controller Class");
    for (int i = 0; i < 20; ++i) {
        auto loaded = load_vst3(split, "", 2, 48000.0, 256);
        ASSERT_TRUE(loaded) << loaded.error();
        Vst3Plugin& plugin = **loaded;
        EXPECT_TRUE(plugin.separate_controller);
        ASSERT_NE(plugin.controller, nullptr);
        EXPECT_NE(plugin.component_point, nullptr);
        EXPECT_NE(plugin.controller_point, nullptr);
        const std::string params = json::write_compact(vst3_param_entries(plugin.param_records, plugin.controller));
        EXPECT_NE(params.find(R"("title":"Gain","units":"dB")"), std::string::npos) << params;
    }
#else
    GTEST_SKIP() << "dpf-source is not installed";
#endif
}

TEST_F(DpfVst3, LoadsAndDropsRepeatedly) {
    for (int i = 0; i < 50; ++i) {
        auto loaded = load_vst3(dpf_bundle, "", 2, 44100.0, 128);
        ASSERT_TRUE(loaded) << loaded.error();
        drop_vst3_plugin(**loaded);
    }
}

}  // namespace
}  // namespace ortle::plughost
