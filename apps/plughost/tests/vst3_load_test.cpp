// Loading VST3 classes from the probe plug-in built beside the tests, whose answers each test
// sets and whose log shows what the host called, in order.
#include "ortle/json/write/writer.hpp"
#include "temp_folder.hpp"
#include "vst3_probe.hpp"
#include "vst3_probe_module.hpp"
#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_module.hpp"
#include "vst3host/vst3_objects.hpp"
#include "vst3host/vst3_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>

namespace ortle::plughost {
namespace {

using testing::kProbeBinary;
using testing::kProbeBundle;
using testing::param;
using testing::ProbeModule;

namespace fs = std::filesystem;

// Directory that the build passes in. The tests take the loose modules probe-nofactory.so and
// probe-noentry.so from it, while kProbeBundle names a whole bundle.
const std::string probe_dir = TUNVALE_TEST_VST3;

// Throws the loader's message on failure, so a test that expects success fails with the cause
// instead of going on with a null plug-in. The sample rate is fixed at 48000, which the
// setupProcessing check below relies on.
std::unique_ptr<Vst3Plugin> load(const std::string& path = kProbeBundle, std::string_view class_text = "",
                                 unsigned channels = 2, unsigned max_block = 256) {
    auto loaded = load_vst3(path, class_text, channels, 48000.0, max_block);
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(*loaded);
}

// Gives "loaded" on success so that one string comparison covers both outcomes. Whatever was
// loaded is destroyed before this returns, so the log counters read afterwards already include the
// teardown.
std::string load_error(std::string_view path, std::string_view class_text = "") {
    auto loaded = load_vst3(path, class_text, 2, 48000.0, 256);
    return loaded ? std::string("loaded") : loaded.error();
}

TEST(Vst3Module, RefusalsNameTheirCause) {
    base::testing::TempFolder temp("vst3module");
    const fs::path text = temp.path / "Text.vst3";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the loader opens the file.
    std::ofstream(text) << "not a module";
    const std::string nofactory = probe_dir + "/probe-nofactory.so";
    const std::string missing_bundle = (temp.path / "Gone.vst3").string();
    // An empty directory is enough to be taken for a bundle: the loader then looks for
    // Contents/x86_64-linux/ and a .so named after the folder's stem, here Gone.so.
    fs::create_directories(missing_bundle);
    // The check stops at the colon because what follows is the system's own wording.
    EXPECT_TRUE(load_error(text.string()).starts_with("Could not load " + text.string() + ": "));
    EXPECT_TRUE(load_error(missing_bundle).starts_with("Could not load " + missing_bundle +
                                                        "/Contents/x86_64-linux/Gone.so: "))
        << load_error(missing_bundle);
    // A trailing slash leaves a path with an empty last component, yet the binary's name must
    // still come out as Gone.so.
    EXPECT_TRUE(load_error(missing_bundle + "/").starts_with("Could not load " + missing_bundle +
                                                              "/Contents/x86_64-linux/Gone.so: "));
    EXPECT_EQ(load_error(nofactory), nofactory + " is not a VST3 plugin (no GetPluginFactory).");
    // Listing the classes opens the module by the same rules as loading, so the refusal reads the
    // same.
    EXPECT_EQ(list_vst3_classes(nofactory).error(), nofactory + " is not a VST3 plugin (no GetPluginFactory).");
    ProbeModule probe;
    probe.config().module_entry_refuses = true;
    EXPECT_EQ(load_error(kProbeBundle), "The plugin refused to start (ModuleEntry).");
    EXPECT_EQ(probe.log().module_entries, 1);
    EXPECT_EQ(probe.log().module_exits, 0);  // never after a refusal
    probe.config().module_entry_refuses = false;
    probe.config().null_factory = true;
    EXPECT_EQ(load_error(kProbeBundle), "The plugin has no factory.");
    // Here ModuleEntry had succeeded, so the matching ModuleExit is owed even though the load ends
    // at the null factory. The count is 1 and not 2 because the earlier refusal added none.
    EXPECT_EQ(probe.log().module_exits, 1);
}

TEST(Vst3Module, PlainModulesAndModulesWithoutEntryPointsLoad) {
    // The probe is bound to the module without entry points, so its log counts what happens in
    // that binary and not in the bundle.
    ProbeModule plain(probe_dir + "/probe-noentry.so");
    auto opened = open_vst3_module(probe_dir + "/probe-noentry.so");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(collect_vst3_classes(*opened).size(), 2u);
    drop_vst3_module(*opened);
    EXPECT_EQ(plain.log().factory_refs, 0);
    // The null library marks the module as already dropped, which is the state the second drop
    // starts from.
    EXPECT_EQ(opened->library, nullptr);
    drop_vst3_module(*opened);  // a second drop does nothing
}

TEST(Vst3Module, ClassesComeFromTheNewerStructureElseTheOlder) {
    ProbeModule probe;
    // Gives each class the sub-categories "Fx|Delay", so an empty value in a result shows that the
    // older structure was read. The id is one byte repeated, which makes its text easy to predict:
    // 0xA0 becomes "A0" sixteen times.
    auto cls = [](std::string name, std::string category, std::uint8_t id) {
        Vst3ProbeClass c;
        c.name = std::move(name);
        c.category = std::move(category);
        c.sub_categories = "Fx|Delay";
        std::fill(std::begin(c.cid), std::end(c.cid), id);
        return c;
    };
    auto& classes = probe.config().classes;
    classes = {cls("A", "Audio Module Class", 0xA0), cls("B", "Audio Module Class", 0xB0),
               cls("C", "Audio Module Class", 0xC0), cls("D", "Component Controller Class", 0xD0)};
    classes[0].vendor = "Own Vendor";
    classes[1].info2_fails = true;  // read through PClassInfo
    classes[2].info2_fails = true;
    classes[2].info_fails = true;   // left out
    // 64 characters fill the name field of the class structure exactly, so the reader has to stop
    // at the field's end and can't rely on a terminator.
    std::string long_name(64, 'n');
    long_name[3] = '\xff';
    classes[3].name = long_name;  // no zero byte in the field
    auto opened = open_vst3_module(kProbeBundle);
    ASSERT_TRUE(opened) << opened.error();
    const auto entries = collect_vst3_classes(*opened);
    // Four classes are offered and C answers neither structure, so A, B and D remain.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "A");
    EXPECT_EQ(entries[0].vendor, "Own Vendor");
    EXPECT_EQ(entries[0].sub_categories, "Fx|Delay");
    EXPECT_EQ(entries[0].version, "1.2.3");
    EXPECT_EQ(entries[0].index, 0u);
    EXPECT_EQ(entries[1].name, "B");
    // PClassInfo has no vendor, sub-categories or version. The vendor therefore falls back to the
    // factory's, and the other two stay empty.
    EXPECT_EQ(entries[1].vendor, "Probe Works");
    EXPECT_EQ(entries[1].sub_categories, "");
    EXPECT_EQ(entries[1].version, "");
    // The index is the class's place in the factory, not in the returned list: D is third here but
    // keeps 3 because C was skipped.
    EXPECT_EQ(entries[2].index, 3u);
    // The byte 0xFF can't occur in UTF-8, so it becomes U+FFFD, which takes three bytes. The
    // 64-byte field yields 3 + 3 + 60 = 66 bytes.
    EXPECT_EQ(entries[2].name, "nnn\xEF\xBF\xBD" + std::string(60, 'n'));
    EXPECT_EQ(vst3_cid_text(entries[0].cid), "A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0");
    drop_vst3_module(*opened);
    auto listed = list_vst3_classes(kProbeBundle);
    ASSERT_TRUE(listed);
    // Element 1 is B, read through the older structure. The comparison is on the whole text, so
    // the order of the keys counts too.
    EXPECT_EQ(json::write_compact((*listed->as_array())[1]),
              R"({"category":"Audio Module Class","cid":"B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0","name":"B","plugin":true,)"
              R"("subCategories":"","vendor":"Probe Works","version":""})");
    opened = open_vst3_module(kProbeBundle);
    drop_vst3_module(*opened);

    // Without IPluginFactory2 every class is read through PClassInfo, with the factory's vendor.
    probe.config().factory2 = false;
    opened = open_vst3_module(kProbeBundle);
    ASSERT_TRUE(opened);
    const auto older = collect_vst3_classes(*opened);
    ASSERT_EQ(older.size(), 3u);
    // A still has "Own Vendor" in its own configuration, but the older structure can't carry it,
    // so the factory's name appears.
    EXPECT_EQ(older[0].vendor, "Probe Works");
    EXPECT_EQ(older[0].sub_categories, "");
    drop_vst3_module(*opened);
    // A factory whose getFactoryInfo fails gives an empty vendor.
    probe.config().factory_vendor = "";
    opened = open_vst3_module(kProbeBundle);
    ASSERT_TRUE(opened);
    EXPECT_EQ(collect_vst3_classes(*opened)[0].vendor, "");
    drop_vst3_module(*opened);
    // Checked after all the opens and drops of this test, so one factory reference kept by any of
    // them would show here.
    EXPECT_EQ(probe.log().factory_refs, 0);
}

// Works on hand-made entries without loading a module; the path "/p.vst3" serves just to fill in
// the error messages.
TEST(Vst3Module, ClassChoiceTakesAudioClassesByNameThenIdInOrder) {
    auto entry = [](std::string name, std::string category, std::uint8_t id) {
        Vst3ClassEntry e;
        e.name = std::move(name);
        e.category = std::move(category);
        e.cid.fill(id);
        return e;
    };
    const std::string id_ab(32, 'A');  // the id text of bytes 0xAA
    const std::vector<Vst3ClassEntry> entries = {
        entry("Ctl", "Component Controller Class", 0x01), entry("First", "Audio Module Class", 0xAA),
        entry(id_ab, "Audio Module Class", 0x02), entry("Second", "Audio Module Class", 0x03)};
    // Thirty-two capital A's are both the id of First and the name of the third entry, and First
    // wins because it comes earlier. Matching is case-sensitive for names and ids alike, so
    // "second" and thirty-two small a's find nothing. "Ctl" exists, but its category rules it out.
    const struct {
        std::string text;
        std::string chosen;  // or the error
    } cases[] = {
        {"", "First"},
        {"Second", "Second"},
        {id_ab, "First"},  // the earlier class's id wins over a later class's name
        {std::string(32, 'a'), "/p.vst3 has no audio plugin called " + std::string(32, 'a') + "."},
        {"03030303030303030303030303030303", "Second"},
        {"Ctl", "/p.vst3 has no audio plugin called Ctl."},
        {"second", "/p.vst3 has no audio plugin called second."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto chosen = choose_vst3_class(entries, "/p.vst3", c.text);
        // Either the chosen name or the error goes into the one expected column, so a wrong choice
        // and a wrong refusal both print what was returned.
        EXPECT_EQ(chosen ? chosen->name : chosen.error(), c.chosen);
    }
    // With no audio class at all and no text asked for, the message leaves out the "called" part.
    EXPECT_EQ(choose_vst3_class({entries[0]}, "/p.vst3", "").error(), "/p.vst3 has no audio plugin.");
}

TEST(Vst3Load, ASeparateControllerIsConnectedSyncedAndTracedInOrder) {
    ProbeModule probe;
    probe.config().params = {param(1, u"Gain"), param(7, u"Mix")};
    ::setenv("ORTLE_VST3_TRACE", "", 1);
    ::testing::internal::CaptureStderr();
    // The variable is set to an empty string above, and the trace still appears: being set is what
    // counts, not the value. The block size of 1024 returns below in setupProcessing and in the
    // buffers' capacity.
    auto plugin = load(kProbeBundle, "", 2, 1024);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ::unsetenv("ORTLE_VST3_TRACE");
    EXPECT_EQ(trace,
              "vst3 load: module\nvst3 load: create\nvst3 load: initialize\nvst3 load: controller\n"
              "vst3 load: buses\nvst3 load: setupProcessing\nvst3 load: setActive\nvst3 load: setProcessing\n"
              "vst3 load: ready\n");
    EXPECT_EQ(plugin->name(), "Probe");
    EXPECT_TRUE(plugin->separate_controller);
    ASSERT_NE(plugin->controller, nullptr);
    EXPECT_NE(plugin->component_point, nullptr);
    EXPECT_NE(plugin->controller_point, nullptr);
    EXPECT_EQ(probe.log().host_name, "Tunvale");
    EXPECT_EQ(probe.log().message_received, "hello controller");
    EXPECT_EQ(probe.log().synced_state_bytes, 11u);
    // The state stream must be rewound between the two state calls. "at 0 of 11" shows that the
    // controller receives it at its start; without the rewind it would stand at 11 with nothing
    // left to read.
    EXPECT_EQ(probe.calls({"component.", "controller.", "setComponent", "connect"}),
              (std::vector<std::string>{"component.initialize", "controller.initialize", "setComponentHandler",
                                        "connect", "connect", "component.getState", "setComponentState at 0 of 11"}));
    // Arrangement 3 is the stereo pair, left and right bits set. The activateBus numbers are media
    // type, direction, index and state, so "0 1 0 1" switches on audio output 0 and "1 0 0 1"
    // event input 0. All of this has to come before setupProcessing and setActive.
    EXPECT_EQ(probe.calls({"setBus", "activateBus", "setup", "setActive", "setProcessing"}),
              (std::vector<std::string>{"setBusArrangements 3 / 3", "activateBus 0 0 0 1", "activateBus 0 1 0 1",
                                        "activateBus 1 0 0 1", "setupProcessing 0 0 1024 48000", "setActive 1",
                                        "setProcessing 1"}));
    EXPECT_FALSE(plugin->instrument_input);
    EXPECT_EQ(plugin->input_bus_channels, std::vector<std::uint64_t>{2});
    EXPECT_EQ(plugin->output_bus_channels, std::vector<std::uint64_t>{2});
    EXPECT_TRUE(plugin->has_event_input);
    EXPECT_NE(plugin->midi_mapping, nullptr);
    ASSERT_EQ(plugin->param_records.size(), 2u);
    EXPECT_EQ(plugin->param_records[1].title, "Mix");
    // The handler keeps what the plug-in's side edited.
    const auto edits = take_vst3_edits(plugin->component_handler);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].id, 7u);
    // 2 + 2 + 2 × 2 buffers of 1024 samples, 64-byte aligned.
    ASSERT_EQ(plugin->scratch_buffers.size(), 8u);
    for (const auto& buffer : plugin->scratch_buffers) {
        // The alignment is checked on the address of the samples themselves, since the vector's
        // own position says nothing about it.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 64, 0u);
        EXPECT_EQ(buffer.capacity(), 1024u);
    }

    // Clears the calls made while loading, so the list compared next is the teardown alone and in
    // full.
    probe.log().calls.clear();
    plugin.reset();
    // Teardown runs against the order of loading: processing stops before the plug-in is switched
    // off, both connections are cut while both sides are still initialised, and the controller
    // loses its handler before it is terminated. The component goes last.
    EXPECT_EQ(probe.log().calls,
              (std::vector<std::string>{"setProcessing 0", "setActive 0", "disconnect", "disconnect",
                                        "setComponentHandler null", "controller.terminate", "component.terminate"}));
    EXPECT_EQ(probe.log().live_objects, 0);
    EXPECT_EQ(probe.log().factory_refs, 0);
    EXPECT_EQ(probe.log().module_exits, 1);
}

TEST(Vst3Load, SingleObjectAndControllerlessPluginsLoad) {
    {
        // The probe is declared before the plug-in in each of these blocks, so a plug-in still
        // loaded at the closing brace is destroyed first, while the probe is still there.
        ProbeModule probe;
        probe.config().single_object = true;
        probe.config().params = {param(3, u"Drive")};
        auto plugin = load();
        EXPECT_FALSE(plugin->separate_controller);
        EXPECT_EQ(plugin->controller_point, nullptr);
        EXPECT_EQ(plugin->param_records.size(), 1u);
        // One object plays both parts, so initialising the component has initialised the
        // controller too. A second initialise, a connection to itself or a state sync would be
        // calls made twice on the same object.
        EXPECT_TRUE(probe.calls({"controller.", "connect", "component.getState"}).empty());
        probe.log().calls.clear();
        plugin.reset();
        // For the same reason terminate has to arrive once, not once for each role.
        EXPECT_EQ(probe.calls({"component.", "controller.", "disconnect"}),
                  std::vector<std::string>{"component.terminate"});
        EXPECT_EQ(probe.log().live_objects, 0);
    }
    {
        ProbeModule probe;
        probe.config().controller_class_fails = true;
        probe.config().params = {param(3, u"Drive")};
        auto plugin = load();
        // The flag tells that the plug-in's controller is a separate one, not that it was
        // obtained. Code that needs the controller has to test the pointer: here the load succeeds
        // without it, with no parameters, MIDI mapping or programs.
        EXPECT_TRUE(plugin->separate_controller);
        EXPECT_EQ(plugin->controller, nullptr);
        EXPECT_TRUE(plugin->param_records.empty());
        EXPECT_EQ(plugin->midi_mapping, nullptr);
        EXPECT_TRUE(collect_vst3_programs(*plugin).empty());
    }
    {
        ProbeModule probe;
        probe.config().controller_init_fails = true;
        auto plugin = load();
        EXPECT_EQ(plugin->controller, nullptr);
        EXPECT_EQ(probe.log().live_objects, 1);  // the refused controller is gone
    }
    {
        // Only the controller is a connection point: nothing is connected, the state still syncs.
        ProbeModule probe;
        probe.config().component_point = false;
        auto plugin = load();
        // A connection needs both ends, so the controller's point isn't kept when the component
        // has none.
        EXPECT_EQ(plugin->controller_point, nullptr);
        EXPECT_TRUE(probe.calls({"connect"}).empty());
        EXPECT_EQ(probe.calls({"setComponentState"}).size(), 1u);
        plugin.reset();
        EXPECT_EQ(probe.log().live_objects, 0);
    }
}

// Each row gives the buses and the answers expected from them. Input buses 0 and 1 and the
// instrument's chosen input ask for channels and are activated; other inputs are given arrangement
// 0 and stay off. In the "aux at 3" row that makes "3,3,0,3", with bus 2 never activated.
TEST(Vst3Load, ArrangementsActivationsAndTheInputMapFollowTheBuses) {
    const auto bus = [](std::int32_t channels, bool aux = false) { return Vst3ProbeBus{channels, aux, false}; };
    const struct {
        const char* name;
        std::string sub_categories;
        std::vector<Vst3ProbeBus> inputs;
        unsigned channels;
        // Refusing stereo leads to a second request with mono, 524288 or 1 << 19, just for an
        // instrument that has an input. The "Instrumental" row refuses as well and sees a single
        // request.
        bool refuse_stereo;
        std::string arrangements;  // the setBusArrangements calls, joined by ";"
        std::string activations;
        // The index of the bus that feeds an instrument: its aux input if it has one, else bus 0,
        // and empty for effects and for instruments without inputs.
        std::optional<std::uint64_t> instrument_input;
        // One entry for each input bus. For effects the first bus maps to 0, the second to 2 and
        // later ones to nothing. For instruments just the chosen bus is mapped, to 0.
        std::vector<std::optional<std::uint64_t>> map;
        // Buffers are the input channels, the output channels and twice the exchanged channels.
        // "Three effect inputs" has 2 + 2 + 0 in, 2 out and 2 × 4, which makes 14.
        std::size_t scratch;
    } cases[] = {
        {"mono exchange", "Fx", {bus(2), bus(2)}, 1, false, "524288,524288 / 524288", "0 0 0;0 1 0;0 0 1;1 0 0",
         std::nullopt, {0, 2}, 1 + 1 + 1 + 2},
        {"three effect inputs", "Fx", {bus(2), bus(2), bus(2)}, 4, false, "3,3,0 / 3", "0 0 0;0 1 0;0 0 1;1 0 0",
         std::nullopt, {0, 2, std::nullopt}, 2 + 2 + 0 + 2 + 8},
        {"instrument, aux at 0", "Instrument|Synth", {bus(2, true)}, 2, true,
         "3 / 3;524288 / 3", "0 0 0;0 1 0;1 0 0", 0, {0}, 1 + 2 + 4},
        {"instrument, aux at 3", " instrument |Synth", {bus(2), bus(2), bus(2), bus(2, true)}, 2, false,
         "3,3,0,3 / 3", "0 0 0;0 1 0;0 0 1;0 0 3;1 0 0", 3, {std::nullopt, std::nullopt, std::nullopt, 0},
         2 + 2 + 0 + 2 + 2 + 4},
        {"instrument without aux", "Instrument", {bus(2), bus(2)}, 2, false, "3,3 / 3", "0 0 0;0 1 0;0 0 1;1 0 0",
         0, {0, std::nullopt}, 2 + 2 + 2 + 4},
        {"instrument without inputs", "Instrument", {}, 2, true, " / 3", "0 1 0;1 0 0", std::nullopt, {}, 2 + 4},
        {"instrumental is no instrument", "Instrumental", {bus(2)}, 2, true, "3 / 3", "0 0 0;0 1 0;1 0 0",
         std::nullopt, {0}, 2 + 2 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeModule probe;
        // The controller class is put first, so an empty class text has to pass over it to reach
        // the audio class.
        Vst3ProbeClass controller{"Probe Controller", "Component Controller Class", "", "", false, false, {}};
        std::fill(std::begin(controller.cid), std::end(controller.cid), 0x22);
        controller.cid[15] = 0xCD;
        Vst3ProbeClass component{"Probe", "Audio Module Class", c.sub_categories, "", false, false, {}};
        std::fill(std::begin(component.cid), std::end(component.cid), 0x11);
        component.cid[15] = 0xAB;
        probe.config().classes = {controller, component};
        probe.config().inputs = c.inputs;
        probe.config().refuse_stereo_inputs = c.refuse_stereo;
        ::setenv("ORTLE_VST3_TRACE", "1", 1);
        ::testing::internal::CaptureStderr();
        auto plugin = load(kProbeBundle, "", c.channels, 64);
        const std::string trace = ::testing::internal::GetCapturedStderr();
        ::unsetenv("ORTLE_VST3_TRACE");
        std::string arrangements;
        for (const std::string& call : probe.calls({"setBusArrangements "})) {
            // 19 is the length of "setBusArrangements " with its space, which leaves just the
            // arrangements.
            arrangements += (arrangements.empty() ? "" : ";") + call.substr(19);
        }
        EXPECT_EQ(arrangements, c.arrangements);
        std::string activations;
        for (const std::string& call : probe.calls({"activateBus "})) {
            // Drops the 12 characters of "activateBus " and the last two, a space and the state.
            // "activateBus 0 1 0 1" becomes "0 1 0".
            activations += (activations.empty() ? "" : ";") + call.substr(12, call.size() - 14);
        }
        EXPECT_EQ(activations, c.activations);
        EXPECT_EQ(plugin->instrument_input, c.instrument_input);
        EXPECT_EQ(plugin->input_bus_map, c.map);
        EXPECT_EQ(plugin->scratch_buffers.size(), c.scratch);
        // A semicolon in the expected text means two requests, so the row itself tells whether the
        // trace must mention the retry.
        const bool retried = c.arrangements.find(';') != std::string::npos;
        EXPECT_EQ(trace.find("vst3 load: setBusArrangements: stereo input refused, asking for mono\n") !=
                      std::string::npos,
                  retried);
        if (retried) {
            EXPECT_LT(trace.find("vst3 load: buses\n"), trace.find("asking for mono"));
        }
    }
}

// Teardown has to undo exactly the steps that succeeded. A component that refused to initialise
// isn't terminated, and one that refused to switch on isn't switched off, but whatever was
// connected or initialised before that is undone in order.
TEST(Vst3Load, FailedLoadsGiveBackWhatTheyObtained) {
    const struct {
        const char* name;
        void (*set)(Vst3ProbeConfig&);
        std::string error;
        std::vector<std::string> ending;  // the calls after the failing one
    } cases[] = {
        {"create", [](Vst3ProbeConfig& c) { c.create_fails = true; }, "The plugin could not be created.", {}},
        {"initialize", [](Vst3ProbeConfig& c) { c.component_init_fails = true; }, "The plugin failed to initialise.",
         {}},
        {"processor", [](Vst3ProbeConfig& c) { c.no_processor = true; }, "The plugin doesn't process audio.",
         {"component.terminate"}},
        {"setup", [](Vst3ProbeConfig& c) { c.refuse_setup = true; },
         "The plugin refused the sample rate or block size.",
         {"disconnect", "disconnect", "setComponentHandler null", "controller.terminate", "component.terminate"}},
        {"active", [](Vst3ProbeConfig& c) { c.refuse_active = true; }, "The plugin failed to switch on.",
         {"disconnect", "disconnect", "setComponentHandler null", "controller.terminate", "component.terminate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeModule probe;
        c.set(probe.config());
        EXPECT_EQ(load_error(kProbeBundle), c.error);
        auto calls = probe.log().calls;
        // Searches from the end for the last of the calls a case can fail at. base() of the
        // reverse iterator points one past that call, so the copy starts with the first teardown
        // call. With no match it equals begin(), and the list stays empty, as in the "create"
        // case.
        const auto failing = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& call) {
            return call == "component.initialize" || call.starts_with("setupProcessing") || call == "setActive 1";
        }).base();
        std::vector<std::string> after;
        if (failing != calls.begin()) after.assign(failing, calls.end());
        // For this case just the terminate calls are compared, so anything else logged after
        // component.initialize doesn't matter.
        if (std::string(c.name) == "processor") after = probe.calls({"component.terminate"});
        EXPECT_EQ(after, c.ending);
        EXPECT_TRUE(probe.calls({"setProcessing", "setActive 0"}).empty());
        EXPECT_EQ(probe.log().live_objects, 0);
        EXPECT_EQ(probe.log().factory_refs, 0);
        EXPECT_EQ(probe.log().module_exits, 1);
    }
    {
        // Absurd channel counts are refused after switching the plug-in off again.
        ProbeModule probe;
        probe.config().inputs = {Vst3ProbeBus{5000, false, false}};
        probe.config().refuse_stereo_inputs = true;  // the counts stay as the plug-in gave them
        EXPECT_EQ(load_error(kProbeBundle),
                  "The plugin asks for more audio channels than the host can give.");
        // The channel counts are judged after processing has been switched on, so this failure
        // must undo both switches before the component is terminated.
        EXPECT_EQ(probe.calls({"setProcessing", "setActive", "component.terminate"}),
                  (std::vector<std::string>{"setActive 1", "setProcessing 1", "setProcessing 0", "setActive 0",
                                            "component.terminate"}));
        EXPECT_EQ(probe.log().live_objects, 0);
        EXPECT_EQ(probe.log().module_exits, 1);
    }
    ProbeModule probe;
    // The class is refused after the module was entered and its factory taken, so both have to be
    // given back although no object was created.
    EXPECT_EQ(load_error(kProbeBundle, "Nothing"), kProbeBundle + " has no audio plugin called Nothing.");
    EXPECT_EQ(probe.log().module_exits, 1);
    EXPECT_EQ(probe.log().factory_refs, 0);
}

TEST(Vst3Load, UnreadableBusesKeepTheirPlaceWithNoChannels) {
    ProbeModule probe;
    probe.config().inputs = {Vst3ProbeBus{2, false, true}, Vst3ProbeBus{2, false, false}};
    auto plugin = load(kProbeBundle, "", 2, 0);
    // Bus 0 reports two channels but can't be read, so it counts as 0 instead of being left out.
    // Dropping it would move bus 1 to index 0, and the host's numbering would no longer match the
    // plug-in's.
    EXPECT_EQ(plugin->input_bus_channels, (std::vector<std::uint64_t>{0, 2}));
    ASSERT_EQ(plugin->scratch_buffers.size(), 0u + 2 + 2 + 4);
    // 16 samples of 32 bits fill one 64-byte alignment unit.
    EXPECT_EQ(plugin->scratch_buffers[0].capacity(), 16u);  // a block of 0 still gets one group
}

TEST(Vst3Params, RecordsAndEntriesFollowTheFlags) {
    ProbeModule probe;
    // 128 units fill the title field without leaving room for a terminator, so the reader must
    // stop at the field's end.
    std::u16string full(128, u'x');
    full[0] = 0xD800;  // an unpaired high surrogate
    auto hidden_meter = param(4, u"Level", V3_PARAM_READ_ONLY | V3_PARAM_IS_HIDDEN);
    auto nan_default = param(5, u"Odd");
    // JSON has no way to write NaN, so this default has to come out as null. The step count of -1
    // is passed on as it is.
    nan_default.default_value = std::nan("");
    nan_default.steps = -1;
    nan_default.display_fails = true;
    auto broken = param(6, u"Broken");
    broken.info_fails = true;
    probe.config().params = {param(1, u"Gain"), broken, param(2, full), param(3, u"Program", V3_PARAM_PROGRAM_CHANGE | V3_PARAM_IS_BYPASS),
                             hidden_meter, nan_default, param(8, u"Meter", V3_PARAM_READ_ONLY)};
    probe.config().params[0].units = u"dB";
    probe.probe->values = {{1, 0.5}, {8, 0.125}};
    auto plugin = load();
    const auto& records = plugin->param_records;
    // Seven parameters are offered and "Broken" can't be read, so six records remain. Later ones
    // move up: Program is record 2 and Level record 3.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1].title, "\xEF\xBF\xBD" + std::string(127, 'x'));
    // The bypass bit is set along with program change, which checks that the flags are told apart
    // by bit and not by comparing the whole value.
    EXPECT_TRUE(records[2].program_change);
    EXPECT_FALSE(records[2].read_only);
    EXPECT_FALSE(records[2].hidden);
    EXPECT_TRUE(records[3].hidden);
    const std::string params = json::write_compact(vst3_param_entries(records, plugin->controller));
    EXPECT_NE(params.find(R"({"default":0.0,"display":"1=0.50","id":1,"output":false,"steps":0,"title":"Gain","units":"dB","value":0.5})"),
              std::string::npos)
        << params;
    // Read-only parameters belong to the meters, not the parameters. Level is hidden too and still
    // appears among the meters.
    EXPECT_EQ(params.find("Level"), std::string::npos);
    EXPECT_NE(params.find(R"({"default":null,"display":"","id":5,"output":false,"steps":-1,"title":"Odd")"),
              std::string::npos)
        << params;
    const std::string meters = json::write_compact(vst3_meter_entries(records, plugin->controller));
    EXPECT_NE(meters.find("\"title\":\"Level\""), std::string::npos);
    // 0.125 is exact in binary, so two decimals round the tie to the even digit and give 0.12.
    EXPECT_NE(meters.find(R"("display":"8=0.12","id":8,"output":true)"), std::string::npos) << meters;
    // Values are asked for at each request.
    probe.probe->values = {{1, 0.75}};
    EXPECT_NE(json::write_compact(vst3_param_entries(records, plugin->controller)).find("\"value\":0.75"),
              std::string::npos);
}

TEST(Vst3Programs, ListsAreTiedToTheirSelectingParameters) {
    ProbeModule probe;
    auto& c = probe.config();
    // The last argument is the unit. Parameter 10 sits in unit 1, whose list is 100, and parameter
    // 11 in unit 2, whose list is 200.
    c.params = {param(10, u"Bank A", V3_PARAM_PROGRAM_CHANGE, 1), param(11, u"Bank B", V3_PARAM_PROGRAM_CHANGE, 2)};
    c.unit_list = {{1, 100}, {2, 200}};
    Vst3ProbeList a{100, u"List A", 2, false, true};
    Vst3ProbeList b{200, u"List B", 5000, false, false};
    Vst3ProbeList loose{300, u"Loose", 3, false, false};
    Vst3ProbeList empty{400, u"Empty", 0, false, false};
    c.program_lists = {a, b, loose, empty};
    auto plugin = load();
    const auto programs = collect_vst3_programs(*plugin);
    // List A gives its 2 programs and list B stops at 4096 of its 5000. Loose belongs to neither
    // unit and Empty has no programs, so they add nothing.
    ASSERT_EQ(programs.size(), 2u + 4096u);
    // The first program of list A has no name from the plug-in, so the host makes one, counting
    // from 1. The probe's own names count from 0, which is why the second program reads "L100 P1".
    EXPECT_EQ(programs[0].name, "Program 1");
    EXPECT_EQ(programs[0].list_name, "List A");
    EXPECT_EQ(programs[0].param_id, 10u);
    EXPECT_EQ(programs[1].name, "L100 P1");
    EXPECT_EQ(programs[2].param_id, 11u);
    EXPECT_EQ(programs[2].list_id, 200);
    EXPECT_EQ(programs.back().index, 4095);
    // The count keeps the plug-in's figure even though fewer entries were collected.
    EXPECT_EQ(programs.back().list_count, 5000);
    // The old plug-in is gone before the configuration changes, since the next load reads the same
    // probe.
    plugin.reset();

    // One selecting parameter takes every list; without IUnitInfo there are none.
    c.params = {param(10, u"Program", V3_PARAM_PROGRAM_CHANGE, 9)};
    c.program_lists = {loose};
    plugin = load();
    const auto single = collect_vst3_programs(*plugin);
    ASSERT_EQ(single.size(), 3u);
    EXPECT_EQ(single[2].name, "L300 P2");
    EXPECT_EQ(single[2].param_id, 10u);
    plugin.reset();
    c.units = false;
    plugin = load();
    EXPECT_TRUE(collect_vst3_programs(*plugin).empty());
}

TEST(Vst3Load, LoadAndDropManyTimesLeavesNothingBehind) {
    ProbeModule probe;
    for (int i = 0; i < 50; ++i) {
        auto plugin = load();
        plugin.reset();
    }
    // 50 entries and 50 exits show that each load enters the module anew and leaves it again, with
    // no use carried over to the next round.
    EXPECT_EQ(probe.log().module_entries, 50);
    EXPECT_EQ(probe.log().module_exits, 50);
    EXPECT_EQ(probe.log().live_objects, 0);
    EXPECT_EQ(probe.log().factory_refs, 0);
}

// The text is split at "|", blanks and tabs around each part are dropped, and the whole part is
// compared without regard to case. "Instrument Synth" is one part and so no match, while
// "|\tInstrument\t|" has a matching part between two empty ones.
TEST(Vst3Text, InstrumentSubCategories) {
    const struct {
        const char* text;
        bool instrument;
    } cases[] = {{"Instrument|Synth", true}, {"Fx| instrument ", true}, {"INSTRUMENT", true},
                 {"Instrumental", false},    {"Fx|Synth", false},        {"", false},
                 {"Instrument Synth", false}, {"|\tInstrument\t|", true}};
    for (const auto& c : cases) EXPECT_EQ(vst3_is_instrument(c.text), c.instrument) << c.text;
}

}  // namespace
}  // namespace ortle::plughost
