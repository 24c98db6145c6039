// Fernhollow, our own JUCE-built VST3 instrument, loaded as the host loads any VST3 bundle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "alloc_counter.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "served_host.hpp"
#include "vst3host/vst3_abi.hpp"

#include "ortle/json/write/writer.hpp"
#include "vst3host/vst3_module.hpp"
#include "vst3host/vst3_plugin.hpp"

namespace ortle::plughost {
namespace {

#ifdef TUNVALE_FERNHOLLOW_VST3
const std::string fernhollow = TUNVALE_FERNHOLLOW_VST3;
const std::string fernhollow_source = TUNVALE_FERNHOLLOW_SOURCE;
#else
const std::string fernhollow;
const std::string fernhollow_source;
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
    ::testing::internal::CaptureStderr();
    auto loaded = load_vst3(fernhollow, "", 2, 48000.0, 512);
    const std::string trace = ::testing::internal::GetCapturedStderr();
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

// One MIDI sequence over 40 blocks of 512 frames: notes (one ended by velocity 0), a CC 1 sweep
// and a pitch bend, at frames that are not in order within a block.
std::vector<std::vector<MidiEvent>> sequence(bool controllers = true) {
    const auto event = [](std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        MidiEvent e;
        e.frame = frame;
        e.status = status;
        e.data1 = data1;
        e.data2 = data2;
        return e;
    };
    std::vector<std::vector<MidiEvent>> blocks(40);
    blocks[0] = {event(300, 0x90, 64, 90), event(100, 0x90, 48, 110)};
    blocks[3].push_back(event(37, 0x90, 67, 70));
    for (std::size_t b = 4; b < 36 && controllers; ++b) {
        blocks[b].push_back(event(400, 0xB0, 1, static_cast<std::uint8_t>(b * 4 - 16)));
        if (b >= 10 && b < 30) blocks[b].push_back(event(128, 0xE0, 0, static_cast<std::uint8_t>(64 + b)));
    }
    blocks[30].push_back(event(5, 0x80, 48, 40));
    blocks[33].push_back(event(250, 0x90, 64, 0));
    blocks[36].push_back(event(0, 0x80, 67, 0));
    return blocks;
}

constexpr std::size_t block_frames = 512;

// Both channels of the sequence rendered in process, one after the other.
std::vector<float> render(Vst3Plugin& plugin, const std::vector<std::vector<MidiEvent>>& blocks) {
    std::vector<float> silence(block_frames, 0.0f);
    std::vector<float> left(block_frames), right(block_frames);
    const float* inputs[] = {silence.data(), silence.data()};
    float* outputs[] = {left.data(), right.data()};
    std::vector<float> rendered;
    for (const auto& events : blocks) {
        plugin.process(inputs, outputs, block_frames, events);
        rendered.insert(rendered.end(), left.begin(), left.end());
        rendered.insert(rendered.end(), right.begin(), right.end());
    }
    return rendered;
}

// The same through a served host process, its blocks waited for.
std::vector<float> render(testing::Served& served, const std::vector<std::vector<MidiEvent>>& blocks) {
    std::vector<float> rendered;
    std::vector<std::vector<float>> out;
    for (const auto& events : blocks) {
        const BlockStatus status =
            served.block(out, block_frames, 0.0f, BlockWait::up_to(std::chrono::seconds(30)), events);
        if (status != BlockStatus::Output) throw std::runtime_error("the served host gave no output");
        for (const auto& channel : out) rendered.insert(rendered.end(), channel.begin(), channel.end());
    }
    return rendered;
}

double peak(const std::vector<float>& samples) {
    double top = 0.0;
    for (const float sample : samples) top = std::max(top, std::fabs(static_cast<double>(sample)));
    return top;
}

double largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return INFINITY;
    double top = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) top = std::max(top, std::fabs(static_cast<double>(a[i]) - b[i]));
    return top;
}

// Real-time blocks of silence for three seconds and more, for the plug-in's own workers to finish.
void settle(Vst3Plugin& plugin) {
    std::vector<float> silence(block_frames, 0.0f);
    std::vector<float> left(block_frames), right(block_frames);
    const float* inputs[] = {silence.data(), silence.data()};
    float* outputs[] = {left.data(), right.data()};
    for (int i = 0; i < 300; ++i) {
        plugin.process(inputs, outputs, block_frames, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::unique_ptr<Vst3Plugin> load_fernhollow() {
    auto loaded = load_vst3(fernhollow, "", 2, 48000.0, block_frames);
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(*loaded);
}

std::string preset_id(const Vst3Plugin& plugin, std::size_t index) {
    const json::Value presets = plugin.preset_list();
    return *(*presets.as_array()).at(index).get("id")->as_string();
}

TEST_F(Fernhollow, PlaysNotesControllersAndPitchBendAlikeEachTime) {
    auto first = load_fernhollow();
    auto second = load_fernhollow();
    const auto heard = render(*first, sequence());
    EXPECT_GT(peak(heard), 0.01);
    EXPECT_EQ(largest_difference(heard, render(*second, sequence())), 0.0);
    // The CC 1 sweep and the bend reach the sound through the controller's MIDI mapping.
    auto plain = load_fernhollow();
    EXPECT_GT(largest_difference(heard, render(*plain, sequence(false))), 1e-3);
    EXPECT_GT(first->assignment_questions, 0u);
    // GYRE (program 16) sounds otherwise, and alike each time.
    auto gyre = load_fernhollow();
    auto gyre_again = load_fernhollow();
    ASSERT_TRUE(gyre->load_preset(preset_id(*gyre, 16)));
    ASSERT_TRUE(gyre_again->load_preset(preset_id(*gyre_again, 16)));
    // Its layers are built by a worker of the plug-in's.
    settle(*gyre);
    settle(*gyre_again);
    const auto gyre_heard = render(*gyre, sequence());
    EXPECT_GT(peak(gyre_heard), 0.01);
    EXPECT_GT(largest_difference(heard, gyre_heard), 1e-3);
    // Blocks are real-time, so how far GYRE's worker and its moving layers got before the
    // sequence is the plug-in's timing, not the host's: two instances agree closely, not exactly.
    EXPECT_LT(largest_difference(gyre_heard, render(*gyre_again, sequence())), 2e-3);
}

TEST_F(Fernhollow, ItsStateCarriesToASecondHostProcess) {
    auto first = load_fernhollow();
    ASSERT_TRUE(first->load_preset(preset_id(*first, 5)));
    ASSERT_TRUE(first->set_param("filter 1 cutoff", 0.8));
    ASSERT_TRUE(first->set_param("Glide", 0.05));
    ASSERT_TRUE(first->set_param("Reverb Amount", 0.4));
    (void)render(*first, {{}});  // the processor takes the changes
    const json::Value state = first->get_state();
    ASSERT_NE(state.get("component")->as_string(), nullptr);

    auto here = load_fernhollow();
    ASSERT_TRUE(here->set_state(state));
    const auto heard_here = render(*here, sequence());
    auto fresh = load_fernhollow();
    EXPECT_GT(largest_difference(heard_here, render(*fresh, sequence())), 1e-3) << "the state changed nothing";

    testing::Served served(2, block_frames);
    ASSERT_EQ(served.ask(R"({"op":"hello"})").substr(0, 10), R"({"build":")");
    const std::string loaded = served.ask(R"({"op":"load","kind":"vst3","path":")" + fernhollow + R"("})");
    ASSERT_NE(loaded.find(R"("instrumentInput":{"bus":0,"channels":2})"), std::string::npos) << loaded.substr(0, 300);
    ASSERT_NE(loaded.find(R"("latency":)"), std::string::npos);
    EXPECT_EQ(served.ask(R"({"op":"setState","state":)" + json::write_compact(state) + "}"), R"({"ok":true})");
    const auto heard_there = render(served, sequence());
    EXPECT_LE(largest_difference(heard_here, heard_there), 1e-6);
    // What the second process saves plays the same again.
    const auto saved = json::parse_text(served.ask(R"({"op":"getState"})"));
    ASSERT_TRUE(saved);
    auto third = load_fernhollow();
    ASSERT_TRUE(third->set_state(*saved->get("state")));
    auto reference = load_fernhollow();
    ASSERT_TRUE(reference->set_state(state));
    EXPECT_LE(largest_difference(render(*third, sequence()), render(*reference, sequence())), 1e-6);
    EXPECT_EQ(served.ask(R"({"op":"quit"})"), R"({"ok":true})");
}

TEST_F(Fernhollow, ItsProgramsAreThePresetList) {
    auto plugin = load_fernhollow();
    const json::Value presets = plugin->preset_list();
    const json::Array& entries = *presets.as_array();
    ASSERT_GT(entries.size(), 16u);
    // The sixteen CINDERA factory programs lead, in bank order, all in one unnamed bank.
    std::ifstream programs(fernhollow_source + "/src/factory_programs.inc");
    const std::string text((std::istreambuf_iterator<char>(programs)), std::istreambuf_iterator<char>());
    // Each program starts a line: {"Name", {
    std::size_t index = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t end = line.find("\", {");
        if (!line.starts_with("{\"") || end == std::string::npos) continue;
        ASSERT_LT(index, entries.size());
        EXPECT_EQ(*entries[index].get("name")->as_string(), line.substr(2, end - 2)) << index;
        ++index;
    }
    EXPECT_EQ(index, 16u);
    for (const json::Value& preset : entries) EXPECT_EQ(*preset.get("bank")->as_string(), "");
    // Loading a preset sets the program parameter to index / (count - 1).
    const Vst3ParamRecord* program = find_vst3_param(plugin->param_records, "Program");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(plugin->load_preset(preset_id(*plugin, 16)));
    const std::string params = json::write_compact(plugin->param_list());
    const std::string value = "\"id\":" + std::to_string(program->id) + ",";
    EXPECT_NE(params.find(value), std::string::npos);
    EXPECT_DOUBLE_EQ(plugin->queued_changes.back().value, 16.0 / static_cast<double>(entries.size() - 1));
}

// The value of the parameter titled `title` in the plug-in's params list: what a panel shows.
double listed_value(const Vst3Plugin& plugin, std::string_view title) {
    const json::Value list = plugin.param_list();
    for (const json::Value& entry : *list.as_array()) {
        double value = NAN;
        if (*entry.get("title")->as_string() == title && entry.get("value")->number_as_f64(value)) {
            return value;
        }
    }
    return NAN;
}

// What an export plays: an instance of its own given the live instance's state.
std::unique_ptr<Vst3Plugin> from_state(const json::Value& state) {
    auto plugin = load_fernhollow();
    if (!plugin->set_state(state)) throw std::runtime_error("the state was refused");
    return plugin;
}

// Copper Lead (program 1) chosen while the live blocks run after Brass Section (program 2): the
// state read at once (what the preset load records) and the state after more blocks and a meter
// poll both play Copper Lead, as an instance that chose it alone does.
TEST_F(Fernhollow, APresetLoadedBetweenLiveBlocksReachesTheState) {
    const auto reference = [](std::size_t program) {
        auto alone = load_fernhollow();
        if (!alone->load_preset(preset_id(*alone, program))) throw std::runtime_error("no preset");
        (void)render(*alone, {{}});
        return render(*from_state(alone->get_state()), sequence());
    };
    const auto copper = reference(1);
    ASSERT_GT(largest_difference(copper, reference(2)), 1e-3);

    auto live = load_fernhollow();
    ASSERT_TRUE(live->load_preset(preset_id(*live, 2)));
    (void)render(*live, {{}, {}});
    ASSERT_TRUE(live->load_preset(preset_id(*live, 1)));
    (void)live->param_list();  // the loadPreset reply lists the parameters
    const json::Value recorded = live->get_state();
    (void)render(*live, {{}, {}});
    (void)live->meter_list();
    (void)render(*live, {{}});
    EXPECT_LE(largest_difference(render(*from_state(recorded), sequence()), copper), 1e-6);
    EXPECT_LE(largest_difference(render(*from_state(live->get_state()), sequence()), copper), 1e-6);
}

// A program set by a value between two steps: what the set's reply names is what the live
// instance and an export of its state play, and a preset loaded afterwards replaces it in both.
// (JUCE names the program of value × 26 rounded and plays that of value × 27 truncated: 0.0645
// read "Brass Section" and played Copper Lead, so loading Copper Lead changed nothing.)
TEST_F(Fernhollow, AProgramSetBetweenStepsPlaysWhatItShowsUntilAPresetReplacesIt) {
    const auto alone = [](std::size_t program) {
        auto plugin = load_fernhollow();
        if (!plugin->load_preset(preset_id(*plugin, program))) throw std::runtime_error("no preset");
        (void)render(*plugin, {{}});
        return render(*from_state(plugin->get_state()), sequence());
    };
    const std::vector<std::vector<float>> programs{alone(0), alone(1), alone(2), alone(3)};
    struct Case {
        double value;
        std::size_t shown;  // the program the set's reply names
        const char* name;
        std::size_t then;  // the preset loaded afterwards
    };
    for (const Case& c : {Case{0.0645, 2, "Brass Section", 1}, Case{0.1, 3, "Velvet Pad", 1},
                          Case{0.02, 1, "Copper Lead", 0}}) {
        SCOPED_TRACE(c.value);
        auto live = load_fernhollow();
        const std::string program = std::to_string(find_vst3_param(live->param_records, "Program")->id);
        ASSERT_TRUE(live->set_param(program, c.value));
        const std::string params = json::write_compact(live->param_list());
        EXPECT_NE(params.find(std::string(R"("display":")") + c.name + "\""), std::string::npos) << params.substr(0, 400);
        EXPECT_NEAR(listed_value(*live, "Program"), static_cast<double>(c.shown) / 26.0, 1e-12);
        (void)render(*live, {{}, {}});
        const auto set = render(*from_state(live->get_state()), sequence());
        EXPECT_LE(largest_difference(set, programs[c.shown]), 1e-6);

        ASSERT_TRUE(live->load_preset(preset_id(*live, c.then)));
        (void)render(*live, {{}, {}});
        const auto loaded = render(*from_state(live->get_state()), sequence());
        EXPECT_GT(largest_difference(loaded, set), 1e-3);
        EXPECT_LE(largest_difference(loaded, programs[c.then]), 1e-6);
    }
}

// Two changes before one block, in either order, and an edit of the plug-in's own editor followed
// by a set: the panel shows what the processor plays and the state saves, and a set made after a
// program or an edit is the value that holds.
TEST_F(Fernhollow, ChangesBeforeOneBlockShowWhatIsProcessedAndSaved) {
    enum class Order { program_then_master, master_then_program, edit_then_master };
    const double wanted = 0.37;
    for (const Order order : {Order::program_then_master, Order::master_then_program, Order::edit_then_master}) {
        SCOPED_TRACE(static_cast<int>(order));
        auto live = load_fernhollow();
        (void)render(*live, {{}});
        const std::string program = std::to_string(find_vst3_param(live->param_records, "Program")->id);
        const double copper = 1.0 / (static_cast<double>(live->preset_list().as_array()->size()) - 1.0);
        const std::uint32_t master = find_vst3_param(live->param_records, "Master Volume")->id;
        auto* handler = vst3::vtable<vst3::ComponentHandlerTable>(live->component_handler);
        switch (order) {
            case Order::program_then_master:
                ASSERT_TRUE(live->set_param(program, copper));
                ASSERT_TRUE(live->set_param("Master Volume", wanted));
                break;
            case Order::master_then_program:
                ASSERT_TRUE(live->set_param("Master Volume", wanted));
                ASSERT_TRUE(live->set_param(program, copper));
                break;
            case Order::edit_then_master:
                handler->handler.perform_edit(live->component_handler, master, 0.8);
                ASSERT_TRUE(live->set_param("Master Volume", wanted));
                break;
        }
        const double shown_at_once = listed_value(*live, "Master Volume");
        (void)render(*live, {{}, {}});
        (void)live->meter_list();
        (void)render(*live, {{}, {}});
        const double shown = listed_value(*live, "Master Volume");
        auto exported = from_state(live->get_state());
        const double saved = listed_value(*exported, "Master Volume");
        // The state keeps the value in the patch's steps.
        EXPECT_NEAR(shown, saved, 1e-4);
        EXPECT_NEAR(shown_at_once, shown, 1e-6);
        if (order != Order::master_then_program) {
            EXPECT_NEAR(saved, wanted, 1e-4);
        }
    }
}

// Stands in the plug-in's processor for the host: counts what the plug-in's own process
// allocates, so that the host's part can be told apart.
struct CountingProcessor {
    const v3_audio_processor_cpp* table;
    void* real;
    std::uint64_t plugin_allocations = 0;
};

v3_result V3_API counting_process(void* self, v3_process_data* data) {
    auto* shim = static_cast<CountingProcessor*>(self);
    base::testing::AllocationCounter inner;
    const v3_result result = vst3::vtable<v3_audio_processor_cpp>(shim->real)->proc.process(shim->real, data);
    shim->plugin_allocations += inner.allocations();
    return result;
}

TEST_F(Fernhollow, TheHostsPartOfABlockAllocatesNothing) {
    if (!base::testing::AllocationCounter::counts_c_allocations()) GTEST_SKIP() << "C allocations are not counted here";
    auto plugin = load_fernhollow();
    const auto blocks = sequence();
    std::vector<float> silence(block_frames, 0.0f);
    std::vector<float> left(block_frames), right(block_frames);
    const float* inputs[] = {silence.data(), silence.data()};
    float* outputs[] = {left.data(), right.data()};
    // The first blocks may set up the plug-in's own state.
    for (const auto& events : blocks) plugin->process(inputs, outputs, block_frames, events);
    v3_audio_processor_cpp table = *vst3::vtable<v3_audio_processor_cpp>(plugin->processor);
    table.proc.process = counting_process;
    CountingProcessor shim{&table, plugin->processor};
    plugin->processor = &shim;
    std::uint64_t allocations = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(plugin->set_param("Glide", 0.1 * round));
        plugin->set_param_index(find_vst3_param(plugin->param_records, "Reverb Amount")->id, 0.3);
        auto* handler = vst3::vtable<vst3::ComponentHandlerTable>(plugin->component_handler);
        handler->handler.perform_edit(plugin->component_handler, find_vst3_param(plugin->param_records, "Tape Drive")->id,
                                      0.2);
        base::testing::AllocationCounter counter;
        for (const auto& events : blocks) plugin->process(inputs, outputs, block_frames, events);
        allocations += counter.allocations();
    }
    plugin->processor = shim.real;
    EXPECT_EQ(allocations, shim.plugin_allocations) << "the host's part allocated " << allocations - shim.plugin_allocations;
    EXPECT_GT(shim.plugin_allocations + 1, 0u);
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
