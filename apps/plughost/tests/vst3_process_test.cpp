// Blocks, parameters, state and programs of a VST3 instance, on the probe plug-in built beside the
// tests, whose log keeps what each process call received.
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "scan/loaders.hpp"
#include "vst3_probe.hpp"
#include "vst3_probe_module.hpp"
#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_objects.hpp"
#include "vst3host/vst3_plugin.hpp"

#include <cmath>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace ortle::plughost {
namespace {

using testing::kProbeBinary;
using testing::kProbeBundle;
using testing::param;
using testing::ProbeModule;

// Failures become an exception because a gtest ASSERT cannot stand in a function that returns a
// value. The load already reads classes, buses and parameters from the probe's config, so tests
// fill those in before they call this.
std::unique_ptr<Vst3Plugin> load_probe(unsigned channels = 2, unsigned max_block = 512) {
    auto loaded = load_vst3(kProbeBundle, "", channels, 48000.0, max_block);
    if (!loaded)
        throw std::runtime_error(loaded.error());
    return std::move(*loaded);
}

// The class id is 0x11 throughout but for a last byte of 0xAB, which keeps it apart from the
// controller's 0x22 and 0xCD in make_instrument. The initialiser goes by position, so a new field
// in the middle of Vst3ProbeClass would shift these values.
Vst3ProbeClass probe_class(std::string sub_categories) {
    Vst3ProbeClass component{"Probe", "Audio Module Class", std::move(sub_categories), "", false, false, {}};
    std::fill(std::begin(component.cid), std::end(component.cid), 0x11);
    component.cid[15] = 0xAB;
    return component;
}

// Replaces the whole class list, so the standard pair is no longer used. It has to run before
// load_probe. The controller class comes first, so the loader cannot simply take the first class
// it finds.
void make_instrument(ProbeModule& probe) {
    Vst3ProbeClass controller{"Probe Controller", "Component Controller Class", "", "", false, false, {}};
    std::fill(std::begin(controller.cid), std::end(controller.cid), 0x22);
    controller.cid[15] = 0xCD;
    probe.config().classes = {controller, probe_class("Instrument|Synth")};
}

// One block's buffers: input channel c holds c + 0.5 + k / 1000 at frame k, outputs start at -7.
struct Vst3Block {
    // Each channel gets its full size before its data() is stored, since a later resize could move
    // the samples and leave the pointers stale. Copying a block would do the same harm: the copy's
    // pointers would still lead to the first block's buffers. As an example of the fill, channel 1
    // holds 1.5 at frame 0 and 1.6 at frame 100.
    Vst3Block(std::size_t channels, std::size_t frames)
        : frames(frames)
        , in(channels)
        , out(channels) {
        for (std::size_t c = 0; c < channels; ++c) {
            in[c].resize(frames);
            for (std::size_t k = 0; k < frames; ++k)
                in[c][k] = static_cast<float>(c) + 0.5f + static_cast<float>(k) / 1000.0f;
            // The probe writes only positive numbers and cleared outputs read 0, so a -7 left
            // after a run means that the host never wrote that sample.
            out[c].assign(frames, -7.0f);
            in_ptrs.push_back(in[c].data());
            out_ptrs.push_back(out[c].data());
        }
    }
    // The outputs are not reset between runs, so after a second run they still hold the first
    // run's samples wherever nothing new was written.
    void run(Vst3Plugin& plugin, std::span<const MidiEvent> events = {}) {
        plugin.process(in_ptrs, out_ptrs, frames, events);
    }
    std::size_t frames;
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<const float*> in_ptrs;
    std::vector<float*> out_ptrs;
};

// The data bytes go in raw. For a pitch bend data1 is the low seven bits and data2 the high seven,
// so (0, 64) means 8192.
MidiEvent midi(std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    MidiEvent event;
    event.frame = frame;
    event.status = status;
    event.data1 = data1;
    event.data2 = data2;
    return event;
}

TEST(Vst3Process, MidiNotesBecomeEventsInOffsetOrder) {
    ProbeModule probe;
    auto plugin = load_probe();
    Vst3Block block(2, 512);
    const MidiEvent events[] = {
        midi(300, 0x93, 64, 127), // note on, channel 3
        midi(10, 0x80, 60, 64),   // note off
        midi(300, 0x90, 65, 0),   // velocity 0: a note off at the same offset, after the earlier one
        midi(10, 0xA0, 60, 10),   // poly pressure: ignored
        midi(5, 0xC0, 3, 0),      // program change: ignored
        midi(7, 0xF8, 0, 0),      // clock: ignored
        midi(9999, 0x90, 70, 1),  // past the block: at its last frame
    };
    block.run(*plugin, events);
    const auto& seen = probe.last_block().events;
    // Seven messages go in, and the poly pressure, the program change and the clock are dropped,
    // which leaves four.
    ASSERT_EQ(seen.size(), 4u);
    const struct {
        std::int32_t offset;
        std::uint16_t type;
        std::int16_t channel;
        std::int16_t pitch;
        // Velocity is the MIDI byte divided by 127, so 127 gives 1.0 and 64 about 0.504. A note on
        // with velocity 0 arrives as a note off with velocity 0.0.
        float velocity;
    } expected[] = {
        {10, V3_EVENT_NOTE_OFF, 0, 60, 64.0f / 127.0f},
        {300, V3_EVENT_NOTE_ON, 3, 64, 1.0f},
        {300, V3_EVENT_NOTE_OFF, 0, 65, 0.0f},
        {511, V3_EVENT_NOTE_ON, 0, 70, 1.0f / 127.0f},
    };
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].bus, 0);
        // The event sent at frame 9999 is expected at 511, the last frame of a 512-frame block:
        // late events are moved in, not lost.
        EXPECT_EQ(seen[i].offset, expected[i].offset);
        EXPECT_EQ(seen[i].type, expected[i].type);
        EXPECT_EQ(seen[i].channel, expected[i].channel);
        EXPECT_EQ(seen[i].pitch, expected[i].pitch);
        EXPECT_FLOAT_EQ(seen[i].velocity, expected[i].velocity);
        EXPECT_EQ(seen[i].note_id, -1);
    }
    // Many events in falling order, two at each frame: rising order, pairs kept as they came.
    std::vector<MidiEvent> many;
    // Step i lands on frame 299 - i, so the last pair pushed must come out first. The remainder by
    // 128 keeps the note number within a MIDI data byte.
    for (std::uint32_t i = 0; i < 300; ++i) {
        many.push_back(midi(299 - i, 0x90, static_cast<std::uint8_t>(i % 128), 1));
        many.push_back(midi(299 - i, 0x80, static_cast<std::uint8_t>(i % 128), 1));
    }
    block.run(*plugin, many);
    const auto& ordered = probe.last_block().events;
    ASSERT_EQ(ordered.size(), 600u);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // Two events share each frame, so sorted entry i sits at offset i / 2: entries 0 and 1 at
        // frame 0, entries 598 and 599 at frame 299. The on must stay ahead of its off, which only
        // a sort that keeps equal offsets in arrival order ensures.
        ASSERT_EQ(ordered[i].offset, static_cast<std::int32_t>(i / 2)) << i;
        ASSERT_EQ(ordered[i].type, i % 2 == 0 ? V3_EVENT_NOTE_ON : V3_EVENT_NOTE_OFF) << i;
    }
    // A block without MIDI delivers none of the previous block's events again.
    block.run(*plugin);
    // With an event bus the plug-in is still handed a list, only an empty one. This differs from
    // the case of no event bus, where events_given is false.
    EXPECT_TRUE(probe.last_block().events_given);
    EXPECT_TRUE(probe.last_block().events.empty());
}

TEST(Vst3Process, ControllersGoThroughTheMappingAskedOncePerKey) {
    ProbeModule probe;
    probe.config().params = {param(1, u"Mod"), param(2, u"Bend"), param(3, u"Press")};
    // Each entry is channel, controller number, parameter id. Pitch bend is looked up as
    // controller 129 and channel pressure as 128, so status 0xE0 finds parameter 2 and 0xD2 finds
    // parameter 3.
    probe.config().mappings = {{0, 1, 1}, {0, 129, 2}, {2, 128, 3}};
    probe.config().event_inputs = 0; // no event bus: the changes still come through
    auto plugin = load_probe();
    Vst3Block block(2, 512);
    const MidiEvent events[] = {
        midi(100, 0xB0, 1, 127), midi(200, 0xB0, 1, 0),  midi(50, 0xE0, 0, 64),  midi(60, 0xE0, 127, 127),
        midi(70, 0xD2, 64, 0),   midi(80, 0xB0, 7, 100), midi(90, 0xB0, 7, 101), midi(95, 0xB5, 1, 5),
    };
    block.run(*plugin, events);
    const auto& block_seen = probe.last_block();
    EXPECT_FALSE(block_seen.events_given);
    // The queues stand in the order in which their parameters first arrived, not by offset:
    // parameter 1 comes first although its earliest point is at 100 and the bend's is at 50.
    ASSERT_EQ(block_seen.changes.size(), 3u);
    EXPECT_EQ(block_seen.changes[0].id, 1u);
    EXPECT_EQ(block_seen.changes[0].points,
              (std::vector<std::pair<std::int32_t, double>>{{100, 1.0}, {200, 0.0}}));
    EXPECT_EQ(block_seen.changes[1].id, 2u);
    ASSERT_EQ(block_seen.changes[1].points.size(), 2u);
    // The bend bytes (0, 64) make 64 * 128 + 0 = 8192 out of a top value of 16383, so the centre
    // lies slightly above 0.5. The bytes (127, 127) reach 16383 and give exactly 1.0.
    EXPECT_EQ(block_seen.changes[1].points[0].second, 8192.0 / 16383.0);
    EXPECT_EQ(block_seen.changes[1].points[1].second, 1.0);
    EXPECT_EQ(block_seen.changes[2].id, 3u);
    EXPECT_EQ(block_seen.changes[2].points,
              (std::vector<std::pair<std::int32_t, double>>{{70, 64.0 / 127.0}}));
    // Keys (0,1), (0,129), (2,128), (0,7) unmapped, (5,1) unmapped: five questions, none again later.
    EXPECT_EQ(probe.log().assignment_questions, 5);
    // The same events run again, so a key that was not remembered would raise the count. That
    // covers the unmapped keys too: controller 7 occurs twice in one block and was still asked
    // about once.
    block.run(*plugin, events);
    EXPECT_EQ(probe.log().assignment_questions, 5);
    EXPECT_EQ(plugin->assignment_questions, 5u);
}

TEST(Vst3Process, QueuedChangesComeFirstAndEveryQueueIsInOffsetOrder) {
    ProbeModule probe;
    probe.config().params = {param(1, u"Cutoff"), param(2, u"Mix")};
    probe.config().mappings = {{0, 74, 1}};
    // The entries follow the order of params, and the checks below read them by position, so
    // values[0] is Cutoff and values[1] is Mix.
    probe.probe->values = {{1, 0.0}, {2, 0.0}};
    auto plugin = load_probe();
    Vst3Block block(2, 512);
    // Values are clamped to 0..1, so 1.7 is delivered as 1.0 and -0.2 as 0.0. Both calls stay as
    // separate points at offset 0, in call order, unlike repeated set_param calls.
    plugin->set_param_index(2, 1.7);
    plugin->set_param_index(2, -0.2);
    plugin->set_param_index(99, 0.5); // no such parameter: dropped
    const MidiEvent cc[] = {midi(300, 0xB0, 74, 127), midi(20, 0xB0, 74, 0)};
    // set_param's change at offset 0 is queued before the block, the CC changes after it, yet the
    // queue is in offset order.
    ASSERT_TRUE(plugin->set_param("cutoff", 0.25));
    block.run(*plugin, cc);
    const auto& changes = probe.last_block().changes;
    ASSERT_EQ(changes.size(), 2u);
    // Mix leads because its changes were queued before the one for Cutoff; neither the id nor the
    // order of params decides.
    EXPECT_EQ(changes[0].id, 2u);
    EXPECT_EQ(changes[0].points, (std::vector<std::pair<std::int32_t, double>>{{0, 1.0}, {0, 0.0}}));
    EXPECT_EQ(changes[1].id, 1u);
    EXPECT_EQ(changes[1].points,
              (std::vector<std::pair<std::int32_t, double>>{{0, 0.25}, {20, 0.0}, {300, 1.0}}));
    // The block ended the parameter at 1.0 through the mapped controller, yet the controller
    // object still holds 0.25: changes that come from MIDI go to the process call and do not alter
    // the controller's value here.
    EXPECT_EQ(probe.probe->values[0].second, 0.25) << "set_param tells the controller";
    // Nothing is delivered twice.
    block.run(*plugin);
    EXPECT_TRUE(probe.last_block().changes.empty());
    // set_param twice leaves the second value alone.
    ASSERT_TRUE(plugin->set_param("1", 0.5));
    // A leading plus is accepted, so this names parameter 1 again. The value 2.5 is clamped to 1.0
    // and takes the place of the 0.5 still waiting, which leaves a single point.
    ASSERT_TRUE(plugin->set_param("+1", 2.5));
    block.run(*plugin);
    ASSERT_EQ(probe.last_block().changes.size(), 1u);
    EXPECT_EQ(probe.last_block().changes[0].points, (std::vector<std::pair<std::int32_t, double>>{{0, 1.0}}));
    // Past a queue's points the rest is dropped.
    for (int i = 0; i < 300; ++i)
        plugin->set_param_index(2, 0.5);
    block.run(*plugin);
    // This holds only while vst3_point_cap is at most 300, the number of changes queued above.
    // Raising the cap beyond that means raising the loop count as well.
    EXPECT_EQ(probe.last_block().changes[0].points.size(), vst3_point_cap);
}

TEST(Vst3Process, EditsInThePluginsOwnEditorReachTheNextBlock) {
    ProbeModule probe;
    probe.config().params = {param(1, u"Cutoff"), param(2, u"Mix")};
    probe.probe->values = {{1, 0.0}, {2, 0.0}};
    auto plugin = load_probe();
    (void)take_vst3_edits(plugin->component_handler); // the probe's own edit at load
    // The handler is called through its function table, as a plug-in would call it, so the object
    // pointer is passed again as the first argument of every call.
    auto* handler = vst3::vtable<vst3::ComponentHandlerTable>(plugin->component_handler);
    // Leaves 0.1 waiting for Mix before the editor moves it, so the test also covers an edit that
    // overtakes a queued change.
    ASSERT_TRUE(plugin->set_param("Mix", 0.1));
    // The editor's knob moves twice and touches an id the controller never listed.
    handler->handler.begin_edit(plugin->component_handler, 2);
    handler->handler.perform_edit(plugin->component_handler, 2, 0.6);
    handler->handler.perform_edit(plugin->component_handler, 2, 0.7);
    handler->handler.perform_edit(plugin->component_handler, 42, 0.7);
    handler->handler.end_edit(plugin->component_handler, 2);
    Vst3Block block(2, 64);
    block.run(*plugin);
    const auto& changes = probe.last_block().changes;
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, 2u);
    // Mix was given 0.1, 0.6 and 0.7 before the block, and only the last value is delivered, as
    // one point at offset 0. The edit for id 42 leaves no queue at all.
    EXPECT_EQ(changes[0].points, (std::vector<std::pair<std::int32_t, double>>{{0, 0.7}}));
    EXPECT_EQ(probe.probe->values[1].second, 0.1) << "the controller is not told again";
}

TEST(Vst3Process, BusChannelsAreFittedOntoTheBlock) {
    const auto bus = [](std::int32_t channels, bool aux = false) {
        return Vst3ProbeBus{channels, aux, false};
    };
    const struct {
        const char* name;
        bool instrument;
        std::vector<Vst3ProbeBus> inputs;
        std::vector<Vst3ProbeBus> outputs;
        // Refusing stereo inputs makes the instrument's input bus mono, so the two block channels
        // have to be folded into one.
        bool refuse_stereo;
        std::size_t channels;
        // Block channel c starts at c + 0.5, so 2.5 and 3.5 show that a bus was fed from channels
        // 2 and 3. The folded mono input is the mean of the first two, (0.5 + 1.5) / 2 = 1.0, and
        // 0.0 marks a channel that had no block channel to read.
        std::vector<std::vector<float>> input_first; // what each input bus channel read first
        // The probe fills channel k of bus b with b * 10 + k + 1, so the first bus gives 1 and 2
        // and a second would give 11 and 12, which must not show up. Block channels beyond the bus
        // repeat its first channel, hence {1, 2, 1, 1}. Without a usable output bus the block is
        // cleared to 0 and not left at -7.
        std::vector<float> outputs_first;            // each block output afterwards
    } cases[] = {
        {"stereo effect in four channels", false, {bus(2)}, {bus(2)}, false, 4, {{0.5f, 1.5f}}, {1, 2, 1, 1}},
        {"no output bus", false, {bus(2)}, {}, false, 2, {{0.5f, 1.5f}}, {0, 0}},
        {"an empty first output bus", false, {bus(2)}, {bus(0), bus(2)}, false, 2, {{0.5f, 1.5f}}, {0, 0}},
        {"mono output", false, {bus(2)}, {bus(1)}, false, 1, {{0.5f}}, {1}},
        {"second output bus on scratch", false, {bus(2)}, {bus(2), bus(2)}, false, 2, {{0.5f, 1.5f}}, {1, 2}},
        {"second input bus from channel 2",
         false,
         {bus(2), bus(2)},
         {bus(2)},
         false,
         4,
         {{0.5f, 1.5f}, {2.5f, 3.5f}},
         {1, 2, 1, 1}},
        {"mono instrument input folds", true, {bus(2, true)}, {bus(2)}, true, 2, {{1.0f}}, {1, 2}},
        {"stereo instrument input", true, {bus(2, true)}, {bus(2)}, false, 2, {{0.5f, 1.5f}}, {1, 2}},
        {"mono instrument input in a one-channel block",
         true,
         {bus(2, true)},
         {bus(2)},
         false,
         1,
         {{0.5f}},
         {1}},
        {"four-channel input bus", false, {bus(4)}, {bus(2)}, false, 2, {{0.5f, 1.5f, 0.0f, 0.0f}}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own probe, so no setting or logged block carries over from the case
        // before.
        ProbeModule probe;
        if (c.instrument)
            make_instrument(probe);
        probe.config().inputs = c.inputs;
        probe.config().outputs = c.outputs;
        probe.config().refuse_stereo_inputs = c.refuse_stereo;
        const std::string_view name = c.name;
        // These two cases depend on an unusual channel count, 0 or 4. The buses are pinned so that
        // the arrangement made at load cannot change it. The match is by name, so renaming a case
        // means changing this line too.
        probe.config().fixed_channels =
            name == "an empty first output bus" || name == "four-channel input bus";
        auto plugin = load_probe(static_cast<unsigned>(c.channels), 128);
        Vst3Block block(c.channels, 128);
        block.run(*plugin);
        EXPECT_EQ(probe.last_block().input_first, c.input_first);
        std::vector<float> first;
        for (const auto& out : block.out)
            first.push_back(out[0]);
        EXPECT_EQ(first, c.outputs_first);
        // The whole block is written, not just its first frame.
        for (const auto& out : block.out)
            EXPECT_EQ(out[127], out[0]);
    }
}

TEST(Vst3Process, ExchangeChannelsArePassedAsTheBlocksOwnBuffers) {
    ProbeModule probe;
    probe.config().inputs = {Vst3ProbeBus{2, false, false}, Vst3ProbeBus{2, false, false}};
    auto plugin = load_probe(2, 128);
    // A four-channel bus request is not possible through the arrangement, so the second bus, fed
    // from channel 2 of a two-channel block, reads silent scratch.
    Vst3Block block(2, 128);
    block.run(*plugin);
    const auto& seen = probe.last_block();
    ASSERT_EQ(seen.input_pointers.size(), 2u);
    // Equal addresses show that the plug-in reads the caller's buffers directly; equal sample
    // values alone would not rule out a copy.
    EXPECT_EQ(seen.input_pointers[0][0], block.in[0].data());
    EXPECT_EQ(seen.input_pointers[0][1], block.in[1].data());
    EXPECT_NE(seen.input_pointers[1][0], block.in[0].data());
    // Every sample in the block's own inputs is at least 0.5, so zeros here cannot have come from
    // them.
    EXPECT_EQ(seen.input_first[1], (std::vector<float>{0.0f, 0.0f}));
}

TEST(Vst3Process, TheContextIsFixedAndTheBlockRealtime) {
    ProbeModule probe;
    auto plugin = load_probe(2, 256);
    // The block is shorter than the 256 frames given at load, so the check on frames tells the
    // real length from the maximum.
    Vst3Block block(2, 200);
    block.run(*plugin);
    const auto& seen = probe.last_block();
    EXPECT_EQ(seen.frames, 200);
    EXPECT_EQ(seen.mode, 0);
    EXPECT_EQ(seen.context_state, 0x2400u);
    EXPECT_EQ(seen.tempo, 120.0);
    EXPECT_EQ(seen.numerator, 4);
    EXPECT_EQ(seen.denominator, 4);
    EXPECT_EQ(seen.sample_rate, 48000.0);
    // A block of 0 frames writes nothing.
    Vst3Block empty(2, 0);
    // The plug-in is still called: the log gains an entry with 0 frames after the one with 200.
    empty.run(*plugin);
    EXPECT_EQ(probe.last_block().frames, 0);
}

TEST(Vst3Process, OutputValuesReachTheControllerBeforeTheLists) {
    ProbeModule probe;
    probe.config().params = {param(1, u"Gain"), param(8, u"Level", V3_PARAM_READ_ONLY)};
    // The probe reports two points for Level in one block. Only the last of them, 0.9, is kept for
    // the controller.
    probe.config().output_reports = {{8, {{0, 0.2}, {100, 0.9}}}};
    probe.probe->values = {{1, 0.5}, {8, 0.0}};
    auto plugin = load_probe();
    Vst3Block block(2, 128);
    block.run(*plugin);
    {
        // The values are shared state, so reading them takes their lock. The inner scope ends it
        // before meter_list, which empties the same list.
        std::lock_guard guard(plugin->output_values_lock);
        ASSERT_EQ(plugin->output_values.size(), 1u);
        EXPECT_EQ(plugin->output_values[0], (std::pair<std::uint32_t, double>{8, 0.9}));
    }
    const std::string meters = json::write_compact(plugin->meter_list());
    // The 0.9 is read back from the controller, whose value was 0.0 before, so meter_list must
    // have passed the stored value on before it built the list.
    EXPECT_NE(meters.find(R"("id":8,"output":true,"steps":0,"title":"Level","units":"","value":0.9)"),
              std::string::npos)
        << meters;
    EXPECT_TRUE(plugin->output_values.empty());
    probe.probe->values[1].second = 0.3; // the controller's own view moves; nothing is passed again
    EXPECT_NE(json::write_compact(plugin->param_list()).find(R"("title":"Level","units":"","value":0.3)"),
              std::string::npos);
}

TEST(Vst3Lists, CapsRefuseWithoutGrowing) {
    // Room for two queues of two points each, so the third of either must be refused.
    Vst3Ref changes(make_vst3_param_changes(2, 2));
    auto* c = vst3::vtable<v3_param_changes_cpp>(changes.get());
    v3_param_id ids[] = {1, 2, 3};
    std::int32_t index = -1;
    v3_param_value_queue** first = c->changes.add_param_data(changes.get(), &ids[0], &index);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(c->changes.add_param_data(changes.get(), &ids[1], &index), nullptr);
    EXPECT_EQ(c->changes.add_param_data(changes.get(), &ids[2], &index), nullptr);
    // A known id gets its existing queue back even when no further queue can be added. A plug-in
    // may therefore ask for the same parameter repeatedly without using up room.
    EXPECT_EQ(c->changes.add_param_data(changes.get(), &ids[0], &index), first);
    auto* q = vst3::vtable<v3_param_value_queue_cpp>(first);
    EXPECT_EQ(q->queue.add_point(first, 5, 0.1, &index), vst3::kResultOk);
    // Offset 1 is added after offset 5 and accepted: a queue need not be filled in order, because
    // vst3_changes_sort arranges it afterwards.
    EXPECT_EQ(q->queue.add_point(first, 1, 0.2, &index), vst3::kResultOk);
    EXPECT_EQ(q->queue.add_point(first, 0, 0.3, &index), vst3::kResultFalse);
    vst3_changes_sort(changes.get());
    // The 1 is a parameter id and not a position; the second queue belongs to id 2 and has no
    // points.
    const auto points = vst3_changes_points(changes.get(), 1);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].offset, 1);
    // Emptied, the queues go back to the pool and come out clean for other ids.
    vst3_changes_clear(changes.get());
    EXPECT_EQ(c->changes.get_param_count(changes.get()), 0);
    // Id 3 was refused while both queues were taken. It now gets one, and that queue must carry
    // neither the old id nor the old points.
    v3_param_value_queue** again = c->changes.add_param_data(changes.get(), &ids[2], &index);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(vst3::vtable<v3_param_value_queue_cpp>(again)->queue.get_param_id(again), 3u);
    EXPECT_EQ(vst3::vtable<v3_param_value_queue_cpp>(again)->queue.get_point_count(again), 0);

    Vst3Ref events(make_vst3_event_list(2));
    auto* e = vst3::vtable<v3_event_list_cpp>(events.get());
    v3_event event{};
    EXPECT_EQ(e->list.add_event(events.get(), &event), vst3::kResultOk);
    EXPECT_EQ(e->list.add_event(events.get(), &event), vst3::kResultOk);
    EXPECT_EQ(e->list.add_event(events.get(), &event), vst3::kResultFalse);
    const v3_event three[3] = {};
    // Three events are offered to a list that holds two, and the count returned is the two that
    // fit.
    EXPECT_EQ(vst3_events_assign(events.get(), three), 2u);
}

TEST(Vst3Params, TextsNameIdsOrTitles) {
    ProbeModule probe;
    // Several titles look like numbers on purpose. The text "12" must reach id 12, not the
    // parameter titled "12", so ids win over titles. "-1" and "1.5" are not valid ids and are
    // therefore matched as titles.
    probe.config().params = {param(12, u"Cutoff"), param(7, u"12"), param(3, u"-1"), param(4, u"1.5"),
                             param(5, u"Caf\u00e9")};
    auto plugin = load_probe();
    const struct {
        const char* text;
        std::int64_t id; // -1: "No parameter {}."
    } cases[] = {
        {"cutoff", 12},     {"CUTOFF", 12},   {"12", 12},        {"+7", 7}, {"7", 7},
        {"-1", 3},          {"1.5", 4},       {"+", -1},         {"", -1},  {"cutof", -1},
        {"4294967296", -1}, {"CAF\u00e9", 5}, {"caf\u00c9", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto done = plugin->set_param(c.text, 0.5);
        if (c.id < 0) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(), "No parameter " + std::string(c.text) + ".");
        } else {
            ASSERT_TRUE(done) << done.error();
            ASSERT_FALSE(plugin->queued_changes.empty());
            // No block runs in this test, so changes stay queued. Cases for the same id stand next
            // to each other, so back() is the right entry even if a repeat only replaces the
            // waiting value.
            EXPECT_EQ(plugin->queued_changes.back().id, static_cast<std::uint32_t>(c.id));
        }
    }
}

TEST(Vst3State, BothHalvesAreSavedAndRestored) {
    ProbeModule probe;
    probe.config().controller_state = "ctl";
    auto plugin = load_probe();
    EXPECT_EQ(json::write_compact(plugin->get_state()),
              R"({"component":"cHJvYmUgc3RhdGU=","controller":"Y3Rs","format":"vst3"})");
    probe.config().component_state = "";
    // A half whose state cannot be fetched becomes null, and get_state still returns a whole
    // object. The config can change after loading because the probe is asked anew on each call.
    probe.config().controller_get_state_fails = true;
    EXPECT_EQ(json::write_compact(plugin->get_state()),
              R"({"component":"","controller":null,"format":"vst3"})");
    probe.config().get_state_fails = true;
    EXPECT_EQ(json::write_compact(plugin->get_state()),
              R"({"component":null,"controller":null,"format":"vst3"})");

    const struct {
        const char* state;
        const char* result; // "" for success
        // The order matters: the component takes its state first, the controller is then synced
        // with the same bytes, and the controller's own state comes last. The "format" member is
        // not checked, and a half that is not a string, such as 7, is skipped without an error. A
        // blank inside the base64 text is an error.
        std::vector<std::string> restored;
    } cases[] = {
        {R"({"component":"cHJvYmU=","controller":"Y3Rs"})",
         "",
         {"component: probe", "sync: probe", "controller: ctl"}},
        {R"({"format":"other","component":"cHJvYmU="})", "", {"component: probe", "sync: probe"}},
        {R"({"component":"","controller":"AA=="})", "", {}},
        {R"({"component":"AA==","controller":7})", "", {}},
        {R"({})", "", {}},
        {R"(null)", "", {}},
        {R"({"component":"cHJv YmU="})", "Bad state encoding.", {}},
        {R"({"component":null,"controller":"@@"})", "Bad state encoding.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The log only grows and all cases share one instance, so it is emptied before each.
        probe.log().states_set.clear();
        const auto done = plugin->set_state(*json::parse_text(c.state));
        EXPECT_EQ(done ? std::string() : done.error(), c.result);
        EXPECT_EQ(probe.log().states_set, c.restored);
    }
    // A refused component state leaves the controller half unapplied.
    probe.config().refuse_component_state = true;
    probe.log().states_set.clear();
    const auto refused =
        plugin->set_state(*json::parse_text(R"({"component":"cHJvYmU=","controller":"Y3Rs"})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The plugin refused its saved state.");
    // The refused attempt itself is logged, but neither the sync nor the controller's state
    // follows it.
    EXPECT_EQ(probe.log().states_set, std::vector<std::string>{"component: probe"});
}

TEST(Vst3Presets, ProgramListsBecomePresets) {
    ProbeModule probe;
    auto& c = probe.config();
    c.params = {param(10, u"Program", V3_PARAM_PROGRAM_CHANGE, 1)};
    // Links unit 1 to program list 100. The program-change parameter above is in unit 1 as well,
    // and that is how a preset of list 100 finds the parameter to set.
    c.unit_list = {{1, 100}};
    c.program_lists = {Vst3ProbeList{100, u"Factory", 128, false, false}};
    probe.probe->values = {{10, 0.5}};
    auto plugin = load_probe();
    // Kept in a named variable because as_array gives a pointer into the value, which has to
    // outlive the checks below.
    const json::Value presets = plugin->preset_list();
    ASSERT_EQ(presets.as_array()->size(), 128u);
    EXPECT_EQ(json::write_compact((*presets.as_array())[127]),
              R"({"bank":"","id":"100:127","name":"L100 P127"})");
    const struct {
        const char* id;
        // Program p of n is sent as p / (n - 1), so with 128 programs 127 gives 1.0 and 64 gives
        // 64 / 127. Program 128 is one past the end, and 101 is a list that does not exist. A
        // leading plus is accepted, while a missing, extra or non-numeric part is refused.
        double value; // < 0: "No preset {}."
    } cases[] = {
        {"100:127", 1.0}, {"100:0", 0.0}, {"+100:64", 64.0 / 127.0},
        {"100:128", -1},  {"100", -1},    {"100:1:2", -1},
        {"x:1", -1},      {"100:", -1},   {"-:1", -1},
        {"101:0", -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        const auto done = plugin->load_preset(k.id);
        if (k.value < 0) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(), "No preset " + std::string(k.id) + ".");
        } else {
            ASSERT_TRUE(done) << done.error();
            // Loading a preset has to reach both sides: the controller's value changes at once,
            // and the same value is queued for the next block.
            EXPECT_EQ(probe.probe->values[0].second, k.value);
            EXPECT_EQ(plugin->queued_changes.back().value, k.value);
        }
    }
}

TEST(Vst3Presets, TwoListsNameTheirBanksAndASingleProgramSelectsWithZero) {
    ProbeModule probe;
    auto& c = probe.config();
    c.params = {param(10, u"Bank A", V3_PARAM_PROGRAM_CHANGE, 1),
                param(11, u"Bank B", V3_PARAM_PROGRAM_CHANGE, 2)};
    c.unit_list = {{1, 100}, {2, 200}};
    c.program_lists = {Vst3ProbeList{100, u"List A", 1, false, false},
                       Vst3ProbeList{200, u"List B", 2, false, false}};
    // Both start at 0.5, a value no program here maps to, so the 0.0 and the 1.0 below can only
    // come from load_preset.
    probe.probe->values = {{10, 0.5}, {11, 0.5}};
    auto plugin = load_probe();
    EXPECT_EQ(
        json::write_compact(plugin->preset_list()),
        R"([{"bank":"List A","id":"100:0","name":"L100 P0"},{"bank":"List B","id":"200:0","name":"L200 P0"},)"
        R"({"bank":"List B","id":"200:1","name":"L200 P1"}])");
    ASSERT_TRUE(plugin->load_preset("100:0"));
    // A list with one program would make the divisor n - 1 zero, so its only program is sent as
    // 0.0. In List B, program 1 of 2 gives 1 / 1 = 1.0.
    EXPECT_EQ(probe.probe->values[0].second, 0.0);
    ASSERT_TRUE(plugin->load_preset("200:1"));
    EXPECT_EQ(probe.probe->values[1].second, 1.0);
}

TEST(Vst3Hosted, WithoutAControllerTheListsAreEmpty) {
    ProbeModule probe;
    // Creating the controller fails, yet the load succeeds: the component can run alone, and
    // whatever needs a controller answers with an empty list or an ordinary error.
    probe.config().controller_class_fails = true;
    auto plugin = load_probe();
    ASSERT_EQ(plugin->controller, nullptr);
    EXPECT_EQ(json::write_compact(plugin->param_list()), "[]");
    EXPECT_EQ(json::write_compact(plugin->meter_list()), "[]");
    EXPECT_EQ(json::write_compact(plugin->preset_list()), "[]");
    EXPECT_EQ(plugin->set_param("1", 0.5).error(), "No parameter 1.");
    EXPECT_EQ(plugin->load_preset("0:0").error(), "No preset 0:0.");
    EXPECT_EQ(plugin->open_editor(0, "Probe", false).error(), "This plugin has no window.");
    EXPECT_EQ(json::write_compact(plugin->get_state()),
              R"({"component":"cHJvYmUgc3RhdGU=","controller":null,"format":"vst3"})");
}

TEST(Vst3Hosted, TheLoadReplyCarriesBusesAndTheInstrumentInput) {
    ProbeModule probe;
    make_instrument(probe);
    probe.config().inputs = {Vst3ProbeBus{2, true, false}};
    probe.config().params = {param(1, u"Gain"), param(2, u"Hidden", V3_PARAM_IS_HIDDEN)};
    probe.config().latency = 33;
    LoadRequest request{"vst3", kProbeBundle, std::nullopt, 48000.0, 2, 256};
    auto loaded = load_plugin(request);
    ASSERT_TRUE(loaded) << loaded.error();
    // The hidden parameter is left out of the reply, so only Gain appears. The auxiliary input bus
    // of the instrument is named by its index and its channel count.
    EXPECT_EQ(json::write_compact(json::Value(load_reply(**loaded))),
              R"({"editor":false,"inputBuses":[2],"instrumentInput":{"bus":0,"channels":2},"latency":33,"name":"Probe",)"
              R"("params":[{"default":0.0,"id":1,"output":false,"steps":0,"title":"Gain","units":""}]})");
    EXPECT_FALSE((*loaded)->editor_open());
    // The reply's "editor": false agrees with the window that does not open.
    EXPECT_FALSE((*loaded)->has_editor());
    EXPECT_EQ((*loaded)->open_editor(0, "Probe", false).error(), "This plugin has no window.");
}

// A plug-in's restartComponent with kLatencyChanged (from any thread) is followed at the next
// idle: getLatencySamples is asked again and the block report gives its answer; other restarts
// leave the latency read as it was.
TEST(Vst3Hosted, ALatencyRestartIsReadAgainAtTheNextIdle) {
    ProbeModule probe;
    probe.config().latency = 33;
    LoadRequest request{"vst3", kProbeBundle, std::nullopt, 48000.0, 2, 256};
    auto loaded = load_plugin(request);
    ASSERT_TRUE(loaded) << loaded.error();
    // load_plugin returns a more general plug-in type, and the test needs the component handler
    // that belongs to Vst3Plugin.
    auto* plugin = dynamic_cast<Vst3Plugin*>(loaded->get());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->reported_latency(), 33u);
    const auto restart = [&](std::int32_t flags) {
        auto* handler = vst3::vtable<vst3::ComponentHandlerTable>(plugin->component_handler);
        EXPECT_EQ(handler->handler.restart_component(plugin->component_handler, flags), 0);
    };
    // The cases build on each other: the first still expects the 33 read at load, although the
    // plug-in would by then answer 80. The last combines two flags, so the latency flag must be
    // tested as a bit, and it shows that a latency of 0 is reported like any other.
    const struct {
        std::int32_t flags;
        std::uint32_t latency;   // what the plug-in answers from then on
        std::uint32_t reported;  // what the block report gives after the next idle
    } cases[] = {
        {V3_RESTART_PARAM_VALUES_CHANGED, 80, 33},
        {V3_RESTART_LATENCY_CHANGED, 120, 120},
        {V3_RESTART_LATENCY_CHANGED | V3_RESTART_IO_CHANGED, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<std::uint32_t> before = plugin->reported_latency();
        probe.config().latency = c.latency;
        // Joining at once makes the call come from another thread while the config is never
        // touched by two threads at a time.
        std::thread([&] { restart(c.flags); }).join();
        EXPECT_EQ(plugin->reported_latency(), before) << "read again on the main thread, at idle";
        plugin->idle();
        EXPECT_EQ(plugin->reported_latency(), c.reported) << c.flags;
    }
    probe.config().latency = 64;
    // No restart was announced after the latency became 64, so this call must ask the plug-in
    // itself. It also updates what reported_latency gives from then on.
    EXPECT_EQ(plugin->current_latency(), 64u) << "a latency request asks again";
    EXPECT_EQ(plugin->reported_latency(), 64u);
}

} // namespace
} // namespace ortle::plughost

namespace ortle::plughost {
namespace {

TEST(Vst3Editor, TheContentScaleComesFromXftDpiElseGdkScale) {
    const struct {
        const char* resources;
        const char* gdk;
        // The scale is the Xft.dpi value divided by 96: 144 gives 1.5, and 192 gives 2.0 and wins
        // over a GDK scale of 3. A missing or unreadable dpi falls back to the GDK value, which
        // counts only as a whole number within limits: 1.5, 0 and 17 all end at 1.0.
        float scale;
    } cases[] = {
        {nullptr, nullptr, 1.0f},
        {"Xft.dpi:\t144\nXft.antialias:\t1\n", nullptr, 1.5f},
        {"Xcursor.size:\t24\nXft.dpi:\t192", "3", 2.0f},
        {"Xcursor.size:\t24\n", "2", 2.0f},
        {"Xft.dpi:\tlots\n", "2", 2.0f},
        {"Xft.dpi:\t0\n", nullptr, 1.0f},
        {" Xft.dpi:\t144\n", nullptr, 1.0f}, // not a line of its own
        {nullptr, "1.5", 1.0f},
        {nullptr, "0", 1.0f},
        {nullptr, "", 1.0f},
        {nullptr, "17", 1.0f},
    };
    for (const auto& c : cases) {
        // Building a std::string from a null pointer is undefined, so an absent setting is shown
        // as a dash.
        SCOPED_TRACE(std::string(c.resources == nullptr ? "-" : c.resources) + " / " +
                     (c.gdk == nullptr ? "-" : c.gdk));
        EXPECT_EQ(vst3_content_scale(c.resources, c.gdk), c.scale);
    }
}

TEST(Vst3Editor, AViewWithoutALinuxWindowIsRefusedAndReleased) {
    ProbeModule probe;
    probe.config().has_view = true;
    probe.config().view_x11 = false;
    auto plugin = load_probe();
    // Counted after loading, since the instance has live objects of its own. A view that was not
    // released would leave the count higher than this.
    const int alive = probe.log().live_objects;
    const auto opened = plugin->open_editor(0, "Probe", false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "This plugin has no window for Linux.");
    EXPECT_EQ(probe.log().live_objects, alive) << "the view was released";
    EXPECT_EQ(probe.log().views_alive, 0);
    EXPECT_FALSE(plugin->editor_open());
}

} // namespace
} // namespace ortle::plughost
