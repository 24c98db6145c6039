// A second, independent VST3 implementation: Debian's DPF wrapper around the probe effect in
// dpf_probe_plugin/, a single-object plug-in (its component is its controller) with a main and a
// sidechain input bus, two programs and a state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "alloc_counter.hpp"
#include "ortle/json/write/writer.hpp"
#include "served_host.hpp"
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
    // A skip in SetUp keeps the test body from running, so the tests can use the path without
    // checking it.
    void SetUp() override {
        if (dpf_bundle.empty()) GTEST_SKIP() << "dpf-source is not installed";
    }
};

TEST_F(DpfVst3, ListsItsClass) {
    auto opened = open_vst3_module(dpf_bundle);
    ASSERT_TRUE(opened) << opened.error();
    const auto classes = collect_vst3_classes(*opened);
    // The module is dropped before the entries are read, so the test also relies on them not
    // pointing into it.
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
    // With one object for both roles there is a controller but no second object to connect, so the
    // component's connection point stays null.
    EXPECT_FALSE(plugin.separate_controller);
    EXPECT_NE(plugin.controller, nullptr);
    EXPECT_EQ(plugin.component_point, nullptr);
    EXPECT_FALSE(plugin.instrument_input);
    EXPECT_EQ(plugin.input_bus_channels, (std::vector<std::uint64_t>{2, 2}));
    EXPECT_EQ(plugin.output_bus_channels, (std::vector<std::uint64_t>{2}));
    // Each entry is the exchange channel where that bus begins: the main bus at 0, and the
    // sidechain at 2, after the main bus's two channels.
    EXPECT_EQ(plugin.input_bus_map, (std::vector<std::optional<std::uint64_t>>{0, 2}));
    EXPECT_EQ(plugin.scratch_buffers.size(), 4u + 2u + 8u);

    const std::string params = json::write_compact(vst3_param_entries(plugin.param_records, plugin.controller));
    EXPECT_NE(params.find(R"("title":"Gain","units":"dB")"), std::string::npos) << params;
    const std::string meters = json::write_compact(vst3_meter_entries(plugin.param_records, plugin.controller));
    EXPECT_NE(meters.find(R"("output":true)"), std::string::npos) << meters;
    EXPECT_NE(meters.find(R"("title":"Level")"), std::string::npos) << meters;
    // Gain belongs to the parameter list alone; the meter list holds what the plug-in puts out.
    EXPECT_EQ(meters.find("Gain"), std::string::npos) << meters;

    // DPF selects its programs through a hidden program-change parameter and publishes no
    // IUnitInfo, so there are no program lists to read.
    const auto program = std::find_if(plugin.param_records.begin(), plugin.param_records.end(),
                                      [](const Vst3ParamRecord& record) { return record.program_change; });
    // An assertion, not an expectation, because the iterator is dereferenced next.
    ASSERT_NE(program, plugin.param_records.end());
    EXPECT_TRUE(program->hidden);
    // The comma ends the number, so id 1 does not match an entry with id 12.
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
    // Guards the access to classes[1] below.
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[1].category, "Component Controller Class");
    // Each pass destroys its plug-in at the end of the scope, so every load after the first runs
    // in a process that has already torn one down.
    for (int i = 0; i < 20; ++i) {
        auto loaded = load_vst3(split, "", 2, 48000.0, 256);
        ASSERT_TRUE(loaded) << loaded.error();
        Vst3Plugin& plugin = **loaded;
        EXPECT_TRUE(plugin.separate_controller);
        ASSERT_NE(plugin.controller, nullptr);
        // Both connection points must be there, one on each object, where the single-object bundle
        // has none on its component.
        EXPECT_NE(plugin.component_point, nullptr);
        EXPECT_NE(plugin.controller_point, nullptr);
        const std::string params = json::write_compact(vst3_param_entries(plugin.param_records, plugin.controller));
        EXPECT_NE(params.find(R"("title":"Gain","units":"dB")"), std::string::npos) << params;
    }
#else
    GTEST_SKIP() << "dpf-source is not installed";
#endif
}

// A four-channel block through the effect: its main bus reads exchange channels 0 and 1, its
// sidechain 2 and 3, and output channels 2 and 3 repeat channel 0.
std::vector<std::vector<float>> run_block(Vst3Plugin& plugin, float level, std::size_t frames = 64) {
    std::vector<std::vector<float>> in(4, std::vector<float>(frames));
    // Each channel gets its own level, so an output shows which input it came from: a level of 0.1
    // gives 0.1, 0.2, 0.3 and 0.4.
    for (std::size_t c = 0; c < 4; ++c) std::fill(in[c].begin(), in[c].end(), level * static_cast<float>(c + 1));
    // The fill is a value the effect would not produce from these inputs, so a channel that
    // process leaves unwritten stands out.
    std::vector<std::vector<float>> out(4, std::vector<float>(frames, -9.0f));
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (std::size_t c = 0; c < 4; ++c) {
        // These pointers lead into the vectors' storage, so in and out must not be resized before
        // process has run.
        ins.push_back(in[c].data());
        outs.push_back(out[c].data());
    }
    plugin.process(ins, outs, frames, {});
    return out;
}

// Returns the value of the first entry with this title that holds a number. The fallback of -1
// lies outside the normalised range 0 to 1, so a missing entry fails the comparison instead of
// passing by chance.
double value_of(const json::Value& list, std::string_view title) {
    for (const json::Value& entry : *list.as_array()) {
        double value = -1.0;
        if (*entry.get("title")->as_string() == title && entry.get("value")->number_as_f64(value)) return value;
    }
    return -1.0;
}

TEST_F(DpfVst3, AnEffectPlaysItsGainReportsItsLevelAndKeepsItsState) {
    auto loaded = load_vst3(dpf_bundle, "DPF Probe", 4, 48000.0, 256);
    ASSERT_TRUE(loaded) << loaded.error();
    Vst3Plugin& plugin = **loaded;
    // The gain starts at 0.5 of -24..24 dB, which is 0 dB, so the first block comes through
    // unchanged.
    auto out = run_block(plugin, 0.1f);
    EXPECT_FLOAT_EQ(out[0][10], 0.1f);
    EXPECT_FLOAT_EQ(out[1][10], 0.2f);
    // Channel 2 repeats channel 0; had the sidechain leaked through, it would read 0.3.
    EXPECT_FLOAT_EQ(out[2][10], 0.1f);
    EXPECT_FLOAT_EQ(out[3][63], 0.1f);
    // 0.75 of -24..24 dB is 12 dB, heard from the next block on, and the level meter follows.
    ASSERT_TRUE(plugin.set_param("gain", 0.75));
    out = run_block(plugin, 0.1f);
    // Decibels to amplitude: 12 dB is a factor of about 3.98, so 0.1 becomes about 0.398 and 0.2
    // about 0.796.
    const float factor = std::pow(10.0f, 12.0f / 20.0f);
    // Frame 0 is checked, so the new gain must hold from the start of the block, with no ramp
    // towards it.
    EXPECT_NEAR(out[0][0], 0.1f * factor, 1e-5);
    EXPECT_NEAR(out[1][0], 0.2f * factor, 1e-5);
    // The meter matches the louder main channel, 0.2 times the factor, and not the sidechain's
    // higher 0.3 and 0.4. It is read after the block because the block is what brings the value.
    EXPECT_NEAR(value_of(plugin.meter_list(), "Level"), 0.2 * factor, 1e-4);
    EXPECT_NEAR(value_of(plugin.param_list(), "Gain"), 0.75, 1e-6);

    // The state carries the gain into a second instance.
    const json::Value state = plugin.get_state();
    EXPECT_EQ(*state.get("format")->as_string(), "vst3");
    // The first instance is still alive here, so the two must also keep their gains apart within
    // one process.
    auto second = load_vst3(dpf_bundle, "DPF Probe", 4, 48000.0, 256);
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE((*second)->set_state(state));
    // The restored gain is heard in the second instance's very first block.
    EXPECT_NEAR(run_block(**second, 0.1f)[0][0], 0.1f * factor, 1e-5);
    EXPECT_NEAR(value_of((*second)->param_list(), "Gain"), 0.75, 1e-6);
    // No program lists (DPF publishes no IUnitInfo): no presets, and none loads.
    EXPECT_EQ(json::write_compact(plugin.preset_list()), "[]");
    EXPECT_EQ(plugin.load_preset("0:1").error(), "No preset 0:1.");
}

TEST_F(DpfVst3, ABlockAllocatesNothing) {
    // Without a count of C allocations a zero would prove little, since a plug-in may call malloc
    // directly.
    if (!base::testing::AllocationCounter::counts_c_allocations()) GTEST_SKIP() << "C allocations are not counted here";
    auto loaded = load_vst3(dpf_bundle, "DPF Probe", 4, 48000.0, 256);
    ASSERT_TRUE(loaded) << loaded.error();
    Vst3Plugin& plugin = **loaded;
    std::vector<std::vector<float>> in(4, std::vector<float>(256, 0.25f)), out(4, std::vector<float>(256));
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (std::size_t c = 0; c < 4; ++c) {
        ins.push_back(in[c].data());
        outs.push_back(out[c].data());
    }
    MidiEvent events[16];
    for (std::uint32_t i = 0; i < 16; ++i) {
        // The frames run backwards, from 250 down to 25, so the events arrive out of order and
        // putting them in order must not allocate either. With 16 events the subtraction stays
        // above zero and does not wrap.
        events[i].frame = 250 - i * 15;
        // Note-ons and controller changes alternate, so both kinds of event pass through the
        // counted blocks.
        events[i].status = i % 2 == 0 ? 0x90 : 0xB0;
        events[i].data1 = static_cast<std::uint8_t>(40 + i);
        events[i].data2 = 90;
    }
    // One block runs before the counter exists, so what is set up on first use is not counted.
    plugin.process(ins, outs, 256, events);
    base::testing::AllocationCounter counter;
    for (int block = 0; block < 50; ++block) {
        // Takes the parameter's id, not its position in the list. The value moves from 0 to 0.49
        // in steps of 0.01, so each counted block follows a new setting.
        plugin.set_param_index(plugin.param_records.front().id, 0.01 * block);
        plugin.process(ins, outs, 256, events);
    }
    // The effect is called directly here, so the zero covers its own processing as well as the
    // host's part.
    EXPECT_EQ(counter.allocations(), 0u);
}

// The requests of the desktop program on a served host with the effect loaded.
TEST_F(DpfVst3, TheRequestsOfAServedHost) {
    // Four channels, so that both two-channel input buses have a place in the exchange.
    testing::Served served(4, 64);
    const std::string loaded = served.ask(R"({"op":"load","kind":"vst3","path":")" + dpf_bundle + R"("})");
    EXPECT_NE(loaded.find(R"("inputBuses":[2,2],"instrumentInput":null,"latency":0,"name":"DPF Probe","ok":true,"params":[{"default":0.5,"id":)"),
              std::string::npos)
        << loaded;
    EXPECT_EQ(loaded.find("\"display\""), std::string::npos) << "the load's parameters have no display";
    // Any case sets the parameter; the reply's entry is found by the exact title only.
    EXPECT_EQ(served.ask(R"({"op":"set","param":"GAIN","value":0.2})"), R"({"ok":true,"param":null})");
    // The value 2 lies above the normalised range and is taken as 1, as the block and the
    // parameter list below show. It also replaces the 0.2 set just before.
    const std::string set = served.ask(R"({"op":"set","param":"Gain","value":2})");
    EXPECT_NE(set.find(R"("ok":true,"param":{"default":0.5,"display":)"), std::string::npos) << set;
    EXPECT_NE(set.find(R"("title":"Gain","units":"dB","value":)"), std::string::npos) << set;
    EXPECT_EQ(served.ask(R"({"op":"set","param":"Volume","value":0.5})"), R"({"error":"No parameter Volume.","ok":false})");
    std::vector<std::vector<float>> out;
    // The wait is bounded, so a host process that stops answering fails the test instead of
    // hanging it.
    ASSERT_EQ(served.block(out, 64, 0.1f, BlockWait::up_to(std::chrono::seconds(20))), BlockStatus::Output);
    // The top of the range is 24 dB, a factor of about 15.85, so 0.1 comes out at about 1.585.
    EXPECT_NEAR(out[0][0], 0.1f * std::pow(10.0f, 24.0f / 20.0f), 1e-4);
    EXPECT_NEAR(out[3][0], out[0][0], 1e-6) << "channel 0 repeats beyond the plug-in's two";
    // DPF's controller answers the processor's value, which the block brought.
    const std::string params = served.ask(R"({"op":"params"})");
    EXPECT_NE(params.find(R"("title":"Gain","units":"dB","value":1.0})"), std::string::npos) << params;
    const std::string meters = served.ask(R"({"op":"meters"})");
    EXPECT_NE(meters.find(R"("output":true)"), std::string::npos) << meters;
    EXPECT_EQ(served.ask(R"({"op":"presets"})"), R"({"ok":true,"presets":[]})");
    EXPECT_EQ(served.ask(R"({"op":"loadPreset","id":"0:0"})"), R"({"error":"No preset 0:0.","ok":false})");
    EXPECT_EQ(served.ask(R"({"op":"openEditor","show":false})"), R"({"error":"This plugin has no window.","ok":false})");
    // The refused editor is no lasting error: the host still answers, and says that nothing is
    // open.
    EXPECT_EQ(served.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":false})");
    const std::string state = served.ask(R"({"op":"getState"})");
    EXPECT_NE(state.find(R"("format":"vst3")"), std::string::npos) << state;
    // A state that cannot be decoded is refused with an error reply, and the host goes on serving,
    // as the answer to quit shows.
    EXPECT_EQ(served.ask(R"({"op":"setState","state":{"component":"!!"}})"), R"({"error":"Bad state encoding.","ok":false})");
    EXPECT_EQ(served.ask(R"({"op":"quit"})"), R"({"ok":true})");
}

TEST_F(DpfVst3, LoadsAndDropsRepeatedly) {
    for (int i = 0; i < 50; ++i) {
        auto loaded = load_vst3(dpf_bundle, "", 2, 44100.0, 128);
        ASSERT_TRUE(loaded) << loaded.error();
        // The plug-in is dropped by hand and its owner goes out of scope right after, so the drop
        // must leave an object that can still be destroyed.
        drop_vst3_plugin(**loaded);
    }
}

}  // namespace
}  // namespace ortle::plughost
