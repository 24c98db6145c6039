// Installed Debian LV2 plug-ins loaded, run and set through our host; sound is compared with
// lilv-utils' lv2apply, a host no one here wrote.
#include "alloc_counter.hpp"
#include "file_bytes.hpp"
#include "host_test_values.hpp"
#include "lv2_rig.hpp"
#include "lv2apply_reference.hpp"
#include "lv2host/lv2_plugin.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

namespace ortle::plughost {
namespace {

using testing::write_text;

namespace fs = std::filesystem;
using testing::installed_bundle;
using testing::load_or_throw;
using testing::Lv2Blocks;
using testing::Reference;
using testing::port_of;
using testing::write_control;

// A bundle of our own whose manifest names one plug-in `uri` with `binary`.
fs::path made_bundle(const fs::path& folder, const std::string& uri, const std::string& binary) {
    fs::create_directories(folder);
    write_text(folder / "manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<" + uri +
                                            "> a lv2:Plugin ; lv2:binary <" + binary + "> .\n");
    return folder;
}

TEST(Lv2Load, RefusalsNameTheirCause) {
    NEED_BUNDLE(amp, "eg-amp.lv2");
    NEED_BUNDLE(sampler, "eg-sampler.lv2");
    base::testing::TempFolder temp("lv2load");
    const fs::path empty = temp.path / "empty.lv2";
    fs::create_directories(empty);
    write_text(empty / "manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");
    const fs::path text_binary = made_bundle(temp.path / "text.lv2", "urn:test:text", "text.so");
    write_text(text_binary / "text.so", "not a library");
    const fs::path no_entry = made_bundle(temp.path / "noentry.lv2", "urn:test:noentry", "file:///lib/x86_64-linux-gnu/libm.so.6");
    const fs::path zero = made_bundle(temp.path / "zero.lv2", "urn:test:zero", "file://" + (*amp / "amp.so%00x").string());
    const fs::path wrong_uri = made_bundle(temp.path / "wrong.lv2", "urn:test:wrong", "file://" + (*amp / "amp.so").string());
    struct Case {
        fs::path bundle;
        std::optional<std::string> class_id;
        std::string error;
    } cases[] = {
        {empty, std::nullopt, empty.string() + " has no plugins."},
        {*amp, "urn:none", amp->string() + " has no plugin urn:none."},
        {amp->string() + std::string("\0/x", 3), std::nullopt, "Bad bundle path."},
        {*sampler, std::nullopt,
         "Exampler needs an LV2 feature Tunvale doesn't provide yet (http://lv2plug.in/ns/ext/state#loadDefaultState)."},
        {no_entry, std::nullopt, "/lib/x86_64-linux-gnu/libm.so.6 has no lv2_descriptor."},
        {zero, std::nullopt, "Could not load " + (*amp / "amp.so\xEF\xBF\xBDx").string() + ": its path holds a zero character."},
        {wrong_uri, std::nullopt, (*amp / "amp.so").string() + " doesn't contain urn:test:wrong."},
    };
    for (const Case& c : cases) {
        const auto loaded = load_lv2(c.bundle.string(), c.class_id, 48000, 256);
        ASSERT_FALSE(loaded) << c.bundle;
        EXPECT_EQ(loaded.error(), c.error);
    }
    const auto bad = load_lv2(text_binary.string(), std::nullopt, 48000, 256);
    ASSERT_FALSE(bad);
    const std::string prefix = "Could not load " + (text_binary / "text.so").string() + ": ";
    EXPECT_EQ(bad.error().substr(0, prefix.size()), prefix);
    EXPECT_GT(bad.error().size(), prefix.size());  // the loader's own words follow
    EXPECT_FALSE(load_lv2((temp.path / "missing.lv2").string(), std::nullopt, 48000, 256));
}

TEST(Lv2Load, ChoosesByClassAndNumbersUridsTheFixedWay) {
    NEED_BUNDLE(fil4, "fil4.lv2");
    auto first = load_or_throw(*fil4, std::nullopt);
    EXPECT_EQ(first->description().uri, "http://gareus.org/oss/lv2/fil4#mono");
    auto stereo = load_or_throw(fil4->string() + "/", "http://gareus.org/oss/lv2/fil4#stereo");
    EXPECT_EQ(stereo->description().uri, "http://gareus.org/oss/lv2/fil4#stereo");
    for (Lv2Plugin* plugin : {first.get(), stereo.get()}) {
        UridTable& table = plugin->urids();
        EXPECT_EQ(table.map(LV2_ATOM__Float), 1u);
        EXPECT_EQ(table.map(LV2_ATOM__Int), 2u);
        EXPECT_EQ(table.map("http://lv2plug.in/ns/ext/parameters#sampleRate"), 3u);
        EXPECT_EQ(table.map(LV2_BUF_SIZE__nominalBlockLength), 6u);
        EXPECT_GT(plugin->host_urids().sequence, 6u);
        EXPECT_EQ(plugin->host_urids().atom_float, 1u);
    }
}

// The worker probe's binary under a description of other ports (the probe is only loaded; the one
// silent block a load runs for a latency output lets it write its own outputs, ports 3, 7, 8 and
// 9): which ports become the latency, MIDI and message ports, and how big the buffers are.
// A bundle describing the worker probe's binary with other ports (and `more` statements).
fs::path probe_bundle(const fs::path& folder, const std::string& ports, const std::string& more = "") {
    fs::create_directories(folder);
    write_text(folder / "manifest.ttl", R"(
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .
@prefix patch: <http://lv2plug.in/ns/ext/patch#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<urn:tunvale:test:worker> a lv2:Plugin ; doap:name "Layout" ;
  lv2:binary <file://)" + std::string(TUNVALE_TEST_LV2_WORKER) + R"(/worker_plugin.so> ;
  lv2:port )" + ports + " .\n" + more);
    return folder;
}

TEST(Lv2Load, PortLayout) {
    base::testing::TempFolder temp("lv2layout");
    const fs::path bundle = probe_bundle(temp.path / "layout.lv2", R"(
    [ a lv2:OutputPort , lv2:ControlPort ; lv2:index 0 ; lv2:symbol "l0" ; lv2:designation lv2:latency ] ,
    [ a lv2:OutputPort , lv2:ControlPort ; lv2:index 1 ; lv2:symbol "l1" ; lv2:portProperty lv2:reportsLatency ] ,
    [ a lv2:InputPort , atom:AtomPort ; lv2:index 2 ; lv2:symbol "m0" ; atom:supports <http://lv2plug.in/ns/ext/midi#MidiEvent> ] ,
    [ a lv2:InputPort , atom:AtomPort ; lv2:index 3 ; lv2:symbol "m1" ; atom:supports <http://lv2plug.in/ns/ext/midi#MidiEvent> ] ,
    [ a lv2:InputPort , atom:AtomPort ; lv2:index 4 ; lv2:symbol "p0" ; atom:supports patch:Message ] ,
    [ a lv2:InputPort , atom:AtomPort ; lv2:index 5 ; lv2:symbol "p1" ; atom:supports patch:Message ;
      lv2:designation lv2:control ; rsz:minimumSize 20 ] ,
    [ a lv2:OutputPort , atom:AtomPort ; lv2:index 6 ; lv2:symbol "big" ; rsz:minimumSize 100000 ] ,
    [ a lv2:InputPort , lv2:CVPort ; lv2:index 7 ; lv2:symbol "cv" ] ,
    [ a lv2:InputPort , lv2:AudioPort ; lv2:index 8 ; lv2:symbol "side" ; lv2:portProperty lv2:isSideChain ] ,
    [ a lv2:InputPort , lv2:AudioPort ; lv2:index 9 ; lv2:symbol "main" ])");
    auto plugin = load_or_throw(bundle, std::nullopt, 48000, 100);
    EXPECT_EQ(plugin->latency_port(), 1u);
    EXPECT_EQ(plugin->midi_input_port(), 2u);
    EXPECT_EQ(plugin->message_input_port(), 5u);
    EXPECT_EQ(plugin->atom_buffer(5).size(), 16384u);
    EXPECT_EQ(plugin->atom_buffer(6).size(), 100000u);
    EXPECT_TRUE(plugin->atom_buffer(7).empty());
    EXPECT_EQ(plugin->audio_input_ports(), (std::vector<std::uint32_t>{9, 8}));  // side chains last
    for (std::uint32_t port : {7u, 8u, 9u}) {
        const float* buffer = plugin->sample_buffer(port);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 64, 0u);
    }
    EXPECT_EQ(plugin->sample_buffer(2), nullptr);
    // Every atom input starts as an empty sequence (port 3 the binary wrote).
    for (std::uint32_t port : {2u, 4u, 5u}) {
        std::uint32_t head[4] = {};
        std::memcpy(head, plugin->atom_buffer(port).data(), 16);
        EXPECT_EQ(head[0], 8u);
        EXPECT_EQ(head[1], plugin->host_urids().sequence);
        EXPECT_EQ(head[2], plugin->host_urids().frame);
        EXPECT_EQ(head[3], 0u);
    }
}

// The sequences a block writes: the changed parameter's patch:Set into the message input, the
// MIDI in frame order with times cut to the last frame and bodies of 2 or 3 bytes, as many as fit.
// Without an atom input the changes go nowhere, and are cleared all the same.
TEST(Lv2Process, SequencesAsWritten) {
    base::testing::TempFolder temp("lv2seq");
    const std::string controls = R"(
    [ a lv2:InputPort , lv2:ControlPort ; lv2:index 0 ; lv2:symbol "requests" ] ,
    [ a lv2:InputPort , lv2:ControlPort ; lv2:index 1 ; lv2:symbol "size" ; lv2:default 4 ] ,
    [ a lv2:InputPort , lv2:ControlPort ; lv2:index 2 ; lv2:symbol "reschedule" ])";
    const std::string parameter = R"(<urn:tunvale:test:worker> patch:writable <urn:tunvale:test:p> .
<urn:tunvale:test:p> a lv2:Parameter ; rdfs:label "P" ; rdfs:range atom:Int ; lv2:minimum 0 ; lv2:maximum 10 .
)";
    // The probe writes its outputs 3 to 10 in run(): the atom ports come after them.
    std::string outputs;
    for (int i = 3; i <= 10; ++i) {
        outputs += " ,\n    [ a lv2:OutputPort , lv2:ControlPort ; lv2:index " + std::to_string(i) + " ; lv2:symbol \"o" +
                   std::to_string(i) + "\" ]";
    }
    const fs::path with_atoms = probe_bundle(temp.path / "atoms.lv2", controls + outputs + R"( ,
    [ a lv2:InputPort , atom:AtomPort ; lv2:index 11 ; lv2:symbol "midi" ; atom:supports <http://lv2plug.in/ns/ext/midi#MidiEvent> ] ,
    [ a lv2:InputPort , atom:AtomPort ; lv2:index 12 ; lv2:symbol "messages" ; atom:supports patch:Message ])",
                                             parameter);
    auto plugin = load_or_throw(with_atoms, std::nullopt, 48000, 512);
    ASSERT_TRUE(plugin->set_param("P", 0.25));  // 2.5, rounded to 3
    // Program changes at frame 5 after note-ons from frame 400 to 698: sorted, cut to 511.
    std::vector<MidiEvent> events;
    for (std::uint32_t i = 0; i < 300; ++i) {
        events.push_back(i % 2 == 0 ? MidiEvent{400 + i, 0x90, 60, 100} : MidiEvent{5, 0xC3, 7, 0});
    }
    Lv2Blocks blocks(0, 0, 512);
    blocks.run(*plugin, 0, 512, events);
    EXPECT_FALSE(plugin->parameter_changed(0));
    auto u32_at = [](std::span<const std::uint8_t> bytes, std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const auto midi = plugin->atom_buffer(11);
    EXPECT_EQ(u32_at(midi, 0), 8 + 300 * 24);
    EXPECT_EQ(u32_at(midi, 4), plugin->host_urids().sequence);
    for (std::size_t e = 0; e < 300; ++e) {
        const std::size_t at = 16 + e * 24;
        std::int64_t time = 0;
        std::memcpy(&time, midi.data() + at, 8);
        const bool program = e < 150;
        EXPECT_EQ(time, program ? 5 : std::min<std::int64_t>(400 + 2 * (static_cast<std::int64_t>(e) - 150), 511)) << e;
        EXPECT_EQ(midi[at + 16], program ? 0xC3 : 0x90);
        EXPECT_EQ(u32_at(midi, at + 8), program ? 2u : 3u);
        EXPECT_EQ(u32_at(midi, at + 12), plugin->host_urids().midi_event);
    }
    const auto messages = plugin->atom_buffer(12);
    EXPECT_EQ(u32_at(messages, 0), 8u + 16u + 56u);
    EXPECT_EQ(u32_at(messages, 16 + 8), 56u);
    EXPECT_EQ(u32_at(messages, 16 + 12), plugin->host_urids().object);
    EXPECT_EQ(u32_at(messages, 32 + 24), plugin->urids().map("urn:tunvale:test:p"));
    EXPECT_EQ(u32_at(messages, 32 + 44), plugin->host_urids().atom_int);
    EXPECT_EQ(u32_at(messages, 32 + 48), 3u);
    // A full block of events: as many as the buffer holds; nothing changed, so no messages.
    const std::vector<MidiEvent> full(max_block_midi, MidiEvent{1, 0x90, 61, 1});
    blocks.run(*plugin, 0, 512, full);
    EXPECT_EQ(u32_at(plugin->atom_buffer(11), 0), 8 + (16384 - 16) / 24 * 24);
    EXPECT_EQ(u32_at(plugin->atom_buffer(12), 0), 8u);

    auto bare = load_or_throw(probe_bundle(temp.path / "bare.lv2", controls, parameter), std::nullopt, 48000, 512);
    ASSERT_TRUE(bare->set_param("10000", 1));
    EXPECT_TRUE(bare->parameter_changed(0));
    blocks.run(*bare, 0, 512);
    EXPECT_FALSE(bare->parameter_changed(0));
    EXPECT_EQ(bare->parameter_value(0), 10.0f);
}

TEST(Lv2AgainstLv2apply, AmpAtMinusSixDecibels) {
    NEED_BUNDLE(amp, "eg-amp.lv2");
    auto reference = Reference::make();
    if (!reference) GTEST_SKIP() << "sox or lv2apply is missing";
    ::setenv("LV2_PATH", testing::installed_lv2.c_str(), 1);
    const auto expected = reference->apply("http://lv2plug.in/plugins/eg-amp", {{"gain", "-6"}}, "amp");
    ASSERT_EQ(expected.size(), reference->in.size());
    auto plugin = load_or_throw(*amp, std::nullopt, 48000, 256);
    write_control(*plugin, port_of(*plugin, "gain"), -6.0f);
    Lv2Blocks blocks(1, 1, reference->in.size());
    blocks.in[0] = reference->in;
    blocks.run_all(*plugin, 256);
    EXPECT_EQ(blocks.out[0], expected);
    EXPECT_NE(expected, reference->in);
}

// lv2apply hosts no atom ports, so the EQ here is Ardour's a-eq (no atom ports, and it needs
// options and urid:map); lv2apply runs one frame per block, and so do we.
TEST(Lv2AgainstLv2apply, AnEqualiserAtTwoSettings) {
    NEED_BUNDLE(eq, "a-eq.lv2");
    auto reference = Reference::make();
    if (!reference) GTEST_SKIP() << "sox or lv2apply is missing";
    ::setenv("LV2_PATH", testing::installed_lv2.c_str(), 1);
    const std::vector<std::vector<std::pair<std::string, std::string>>> settings = {
        {{"g1", "9"}, {"freq1", "800"}, {"filtog1", "1"}},
        {{"gl", "-12"}, {"filtogl", "1"}, {"gh", "6"}, {"filtogh", "1"}, {"master", "-3"}},
    };
    int n = 0;
    for (const auto& setting : settings) {
        const auto expected = reference->apply("urn:ardour:a-eq", setting, "eq_" + std::to_string(n++));
        ASSERT_EQ(expected.size(), reference->in.size());
        auto plugin = load_or_throw(*eq, std::nullopt, 48000, 1);
        for (const auto& [symbol, value] : setting) write_control(*plugin, port_of(*plugin, symbol), std::stof(value));
        Lv2Blocks blocks(1, 1, reference->in.size());
        blocks.in[0] = reference->in;
        blocks.run_all(*plugin, 1);
        EXPECT_EQ(blocks.out[0], expected) << n;
        EXPECT_NE(expected, reference->in);
    }
}

// eg-midigate renders the stretch before each event with the gate as that event leaves it, so its
// output changes exactly at the frames of the events it receives, in the order it receives them.
TEST(Lv2Process, MidiGateSwitchesAtTheNotesFrames) {
    NEED_BUNDLE(gate, "eg-midigate.lv2");
    auto plugin = load_or_throw(*gate, std::nullopt, 48000, 512);
    Lv2Blocks blocks(1, 1, 1024);
    std::fill(blocks.in[0].begin(), blocks.in[0].end(), 1.0f);
    // Out of order on purpose: the note-off arrives before the note-on it follows; a program
    // change (two bytes) at the same frame as the note-on comes after it.
    const std::vector<MidiEvent> first = {{300, 0x80, 60, 0}, {100, 0x90, 60, 100}, {100, 0xC5, 3, 0}};
    // The note-off past the block's end arrives at its last frame (else the plug-in would write
    // beyond its buffer).
    const std::vector<MidiEvent> second = {{700, 0x80, 62, 0}, {50, 0x90, 62, 100}};
    blocks.run(*plugin, 0, 512, first);
    blocks.run(*plugin, 512, 512, second);
    for (std::size_t i = 0; i < 1024; ++i) {
        const float expected = i < 100 || (i >= 512 && i < 512 + 50) ? 1.0f : 0.0f;
        ASSERT_EQ(blocks.out[0][i], expected) << i;
    }
}

TEST(Lv2Process, BlocksAreCutToTheBlockSizeAndChannelsDealt) {
    NEED_BUNDLE(amp, "eg-amp.lv2");
    auto plugin = load_or_throw(*amp, std::nullopt, 48000, 64);
    Lv2Blocks blocks(1, 3, 100);
    std::fill(blocks.in[0].begin(), blocks.in[0].end(), 0.5f);
    blocks.run(*plugin, 0, 100);
    for (const auto& channel : blocks.out) {  // a mono output fills every channel, 64 frames only
        EXPECT_EQ(channel[0], 0.5f);
        EXPECT_EQ(channel[63], 0.5f);
        EXPECT_EQ(channel[64], -7.0f);
    }
    Lv2Blocks none(0, 1, 10);
    none.run(*plugin, 0, 10);
    EXPECT_EQ(none.out[0], std::vector<float>(10, 0.0f));  // no input channel: silence in
    Lv2Blocks zero(1, 1, 4);
    zero.run(*plugin, 0, 0);
    EXPECT_EQ(zero.out[0], std::vector<float>(4, -7.0f));
}

// A mono plug-in on a stereo track hears both sides: eg-amp at 0 dB gives the pair's mean, to
// both outputs, whether the track is hard left, hard right or two different signals.
TEST(Lv2Process, AMonoPluginHearsBothChannelsOfAStereoTrack) {
    NEED_BUNDLE(amp, "eg-amp.lv2");
    auto plugin = load_or_throw(*amp, std::nullopt, 48000, 64);
    write_control(*plugin, port_of(*plugin, "gain"), 0.0f);
    const struct {
        const char* what;
        float left, right;
    } cases[] = {{"hard left", 0.5f, 0.0f}, {"hard right", 0.0f, 0.5f}, {"both", 0.25f, -0.75f}};
    for (const auto& c : cases) {
        Lv2Blocks blocks(2, 2, 64);
        std::fill(blocks.in[0].begin(), blocks.in[0].end(), c.left);
        std::fill(blocks.in[1].begin(), blocks.in[1].end(), c.right);
        blocks.run_all(*plugin, 64);
        for (const auto& out : blocks.out) EXPECT_FLOAT_EQ(out[10], 0.5f * (c.left + c.right)) << c.what;
    }
}

TEST(Lv2Process, AMonoInputFeedsBothInputs) {
    NEED_BUNDLE(fil4, "fil4.lv2");
    auto plugin = load_or_throw(*fil4, "http://gareus.org/oss/lv2/fil4#stereo", 48000, 128);
    Lv2Blocks blocks(1, 2, 128);
    for (std::size_t i = 0; i < 128; ++i) blocks.in[0][i] = std::sin(static_cast<float>(i) * 0.1f) * 0.5f;
    blocks.run_all(*plugin, 128);
    EXPECT_EQ(blocks.out[0], blocks.out[1]);
    EXPECT_NE(blocks.out[0], std::vector<float>(128, 0.0f));
}

TEST(Lv2Params, NodelayReportsItsLatency) {
    NEED_BUNDLE(nodelay, "nodelay.lv2");
    auto plugin = load_or_throw(*nodelay, "http://gareus.org/oss/lv2/nodelay", 48000, 256);
    EXPECT_EQ(plugin->latency(), 0u);
    ASSERT_TRUE(plugin->set_param("delay", 64.0 / 192000.0));
    // The plug-in fades to a new delay over a few blocks before it reports it.
    Lv2Blocks blocks(1, 1, 256);
    for (int i = 0; i < 50 && plugin->latency() == 0; ++i) blocks.run_all(*plugin, 256);
    EXPECT_EQ(plugin->latency(), 64u);
    // The latency port is neither an entry nor settable; the delay is.
    const json::Value list = plugin->param_list();
    for (const auto& entry : *list.as_array()) EXPECT_NE(*entry.get("title"), json::Value("latency"));
    EXPECT_EQ(plugin->set_param(std::to_string(port_of(*plugin, "latency")), 1).error(),
              "No parameter " + std::to_string(port_of(*plugin, "latency")) + ".");
    EXPECT_EQ(lv2_latency_of(-5), 0u);
    EXPECT_EQ(lv2_latency_of(std::nanf("")), 0u);
    EXPECT_EQ(lv2_latency_of(64.9f), 64u);
    EXPECT_EQ(lv2_latency_of(1e10f), 4294967295u);
}

TEST(Lv2Params, WritableParametersTravelAsPatchSetAndReachTheSavedState) {
    NEED_BUNDLE(params, "eg-params.lv2");
    auto plugin = load_or_throw(*params, std::nullopt, 48000, 256);
    const json::Value list = plugin->param_list();
    const json::Value* float_entry = nullptr;
    for (const auto& entry : *list.as_array()) {
        if (*entry.get("title") == json::Value("float")) float_entry = &entry;
        ASSERT_NE(entry.get("id")->as_u64(), nullptr);
        EXPECT_GE(*entry.get("id")->as_u64(), 10000u);
    }
    ASSERT_NE(float_entry, nullptr);
    const std::uint64_t id = *float_entry->get("id")->as_u64();
    const std::size_t position = id - 10000;
    ASSERT_TRUE(plugin->set_param(std::to_string(id), 0.75));
    EXPECT_TRUE(plugin->parameter_changed(position));
    Lv2Blocks blocks(0, 0, 256);
    blocks.run(*plugin, 0, 256);
    EXPECT_FALSE(plugin->parameter_changed(position));
    const auto saved = plugin->save_state(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    ASSERT_TRUE(saved);
    const auto& value = saved->values.at("http://lv2plug.in/plugins/eg-params#float");
    EXPECT_EQ(value.type, LV2_ATOM__Float);
    float stored = 0;
    ASSERT_EQ(value.bytes.size(), 4u);
    std::memcpy(&stored, value.bytes.data(), 4);
    EXPECT_EQ(stored, 0.75f);
}

// swh's single-band parametric gives its frequency's bounds as fractions of the sample rate
// (lv2:sampleRate, 0 to 0.4) and its default in Hz (440): the host offers 0 to 0.4 × the rate,
// starts at 440 Hz and sets 2 kHz as 2 kHz, at any rate.
TEST(Lv2Params, SampleRatePortsAreScaledByTheRate) {
    NEED_BUNDLE(para, "single_para-swh.lv2");
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        auto plugin = load_or_throw(*para, std::nullopt, rate, 256);
        const std::uint32_t fc = port_of(*plugin, "fc");
        EXPECT_FLOAT_EQ(plugin->control_value(fc), 440.0f) << rate;
        const json::Value list = plugin->param_list();
        const json::Value* entry = nullptr;
        for (const auto& e : *list.as_array()) {
            if (*e.get("id") == json::Value(std::uint64_t{fc})) entry = &e;
        }
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->get("default")->as_f64(), nullptr);
        EXPECT_NEAR(*entry->get("default")->as_f64(), 440.0 / (0.4 * rate), 1e-9) << rate;
        ASSERT_TRUE(plugin->set_param(std::to_string(fc), 2000.0 / (0.4 * rate)));
        EXPECT_NEAR(plugin->control_value(fc), 2000.0f, 0.01f) << rate;
    }
}

// The plug-in interface's writes: 4-byte floats reach control inputs only; atoms (at least 8
// bytes) reach atom inputs only, and one too big for the buffer is skipped, not the ones after it.
TEST(Lv2Process, InterfaceWritesReachOnlyTheirKindOfPort) {
    NEED_BUNDLE(nodelay, "nodelay.lv2");
    NEED_BUNDLE(params, "eg-params.lv2");
    auto delay = load_or_throw(*nodelay, "http://gareus.org/oss/lv2/nodelay", 48000, 64);
    const float value = 99;
    for (std::uint32_t port : {2u, 5u, 4000u}) lv2_ui_write(&delay->ui_writes(), port, 4, 0, &value);  // output, audio, none
    lv2_ui_write(&delay->ui_writes(), 0, 4, 0, &value);
    lv2_ui_write(&delay->ui_writes(), 1, 2, 0, &value);  // not 4 bytes
    Lv2Blocks blocks(1, 1, 64);
    blocks.run(*delay, 0, 64);
    EXPECT_EQ(delay->control_value(0), 99.0f);
    EXPECT_EQ(delay->control_value(1), 1.0f);
    EXPECT_NE(delay->control_value(2), 99.0f);

    auto plugin = load_or_throw(*params, std::nullopt, 48000, 64);
    const std::uint32_t transfer = plugin->urids().map(LV2_ATOM__eventTransfer);
    const std::uint32_t int_property = plugin->urids().map("http://lv2plug.in/plugins/eg-params#int");
    auto patch_set = [&](float plain) {
        std::vector<std::uint8_t> atom(8 + lv2_patch_set_bytes);
        const std::uint32_t head[2] = {static_cast<std::uint32_t>(lv2_patch_set_bytes), plugin->host_urids().object};
        std::memcpy(atom.data(), head, 8);
        write_patch_set(std::span<std::uint8_t, lv2_patch_set_bytes>(atom.data() + 8, lv2_patch_set_bytes),
                        plugin->host_urids(), int_property, Lv2ValueEncoding::int32, plain);
        return atom;
    };
    std::vector<std::uint8_t> huge(20000, 0);
    const std::uint32_t huge_head[2] = {19992, plugin->host_urids().chunk};
    std::memcpy(huge.data(), huge_head, 8);
    const auto seven = patch_set(7);
    const auto nine = patch_set(9);
    const auto in = port_of(*plugin, "in");
    lv2_ui_write(&plugin->ui_writes(), in, static_cast<std::uint32_t>(huge.size()), transfer, huge.data());
    lv2_ui_write(&plugin->ui_writes(), in, 6, transfer, seven.data());  // under 8 bytes
    lv2_ui_write(&plugin->ui_writes(), port_of(*plugin, "out"), static_cast<std::uint32_t>(nine.size()), transfer,
                 nine.data());  // not an input
    lv2_ui_write(&plugin->ui_writes(), in, static_cast<std::uint32_t>(seven.size()), transfer, seven.data());
    lv2_ui_write(&plugin->ui_writes(), in, static_cast<std::uint32_t>(nine.size()), transfer + 1, nine.data());  // protocol
    Lv2Blocks none(0, 0, 64);
    none.run(*plugin, 0, 64);
    const auto saved = plugin->save_state(0);
    ASSERT_TRUE(saved);
    std::int32_t stored = 0;
    const auto& bytes = saved->values.at("http://lv2plug.in/plugins/eg-params#int").bytes;
    ASSERT_EQ(bytes.size(), 4u);
    std::memcpy(&stored, bytes.data(), 4);
    EXPECT_EQ(stored, 7);
    EXPECT_EQ(plugin->ui_writes().size(), 0u);
}

TEST(Lv2Load, DistrhoPluginsLoadAndRun) {
    int loaded = 0;
    for (const char* name : {"3BandEQ.lv2", "MVerb.lv2", "PingPongPan.lv2", "Kars.lv2"}) {
        const auto bundle = installed_bundle(name);
        if (!bundle) continue;
        auto plugin = load_or_throw(*bundle, std::nullopt, 44100, 256);
        Lv2Blocks blocks(2, 2, 256);
        blocks.run_all(*plugin, 256);
        EXPECT_FALSE(plugin->name().empty());
        EXPECT_TRUE(plugin->param_list().as_array()) << name;
        ++loaded;
    }
    if (loaded == 0) GTEST_SKIP() << "no DPF plug-ins are installed";
}

TEST(Lv2Process, BlocksAndParameterEventsAllocateNothing) {
    if (!base::testing::AllocationCounter::counts_c_allocations()) GTEST_SKIP() << "sanitizer build";
    NEED_BUNDLE(gate, "eg-midigate.lv2");
    NEED_BUNDLE(params, "eg-params.lv2");
    NEED_BUNDLE(fil4, "fil4.lv2");
    std::vector<std::unique_ptr<Lv2Plugin>> plugins;
    plugins.push_back(load_or_throw(*gate, std::nullopt, 48000, 256));
    plugins.push_back(load_or_throw(*params, std::nullopt, 48000, 256));
    plugins.push_back(load_or_throw(*fil4, "http://gareus.org/oss/lv2/fil4#stereo", 48000, 256));
    std::vector<MidiEvent> events;
    for (std::uint32_t i = 0; i < max_block_midi; ++i) events.push_back({(i * 37) % 256, 0x90, 60, 90});
    Lv2Blocks blocks(2, 2, 256);
    std::vector<const float*> inputs = {blocks.in[0].data(), blocks.in[1].data()};
    std::vector<float*> outputs = {blocks.out[0].data(), blocks.out[1].data()};
    for (auto& plugin : plugins) {
        plugin->process(inputs, outputs, 256, events);  // the plug-ins' own first-block work
        base::testing::AllocationCounter counter;
        for (int i = 0; i < 4; ++i) {
            plugin->set_param_index(10000, 0.3 * i);
            plugin->set_param_index(1, 0.2 * i);
            plugin->process(inputs, outputs, 256, events);
        }
        EXPECT_EQ(counter.allocations(), 0u) << plugin->name();
    }
}

}  // namespace
}  // namespace ortle::plughost
