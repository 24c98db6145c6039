/*
 * Pins down the arithmetic of the fake plug-in that other tests can use as a known signal source:
 * input times gain, 0.25 more at unit input while a note is held, delayed by the latency. Blocks
 * owns constant input and marked output buffers, and make() builds the plug-in that run() pushes
 * them through. Held notes and delayed samples carry over from one process call to the next, so
 * the order of the runs within a test matters. The remaining checks cover parameters, saved state
 * and allocation during processing.
 */
#include "plugin/fake_plugin.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "alloc_counter.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::plughost {
namespace {

// Runs blocks of constant input through a plug-in.
struct Blocks {
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    // These pointers refer to the vectors above, so those must not be resized after construction,
    // and a copied Blocks would still point into the original's buffers.
    std::vector<const float*> in_p;
    std::vector<float*> out_p;
    // Outputs start at -1, a value that no run here produces, so a sample still at -1 was not
    // written.
    Blocks(std::size_t ins, std::size_t outs, std::size_t frames, float value)
        : in(ins, std::vector<float>(frames, value)), out(outs, std::vector<float>(frames, -1.0f)) {
        for (auto& b : in) in_p.push_back(b.data());
        for (auto& b : out) out_p.push_back(b.data());
    }
    // The frame count comes from the first input, so at least one input channel is required. The
    // events are taken by value, which may allocate.
    void run(FakePlugin& plugin, std::vector<MidiEvent> events = {}) {
        plugin.process(in_p, out_p, in[0].size(), events);
    }
};

// Turns a refusal into an exception, so a test that uses it can go on with a valid plug-in. Tests
// of the refusal itself call new_fake_plugin directly.
std::unique_ptr<FakePlugin> make(std::uint64_t channels, float gain, std::uint64_t latency) {
    auto made = new_fake_plugin(channels, gain, latency);
    if (!made) throw std::runtime_error(made.error());
    return std::move(*made);
}

TEST(FakePlugin, GainAndTheNoteOffsetFromTheEventsFrame) {
    auto plugin = make(2, 0.5f, 0);
    Blocks b(2, 2, 64, 1.0f);
    b.run(*plugin);
    EXPECT_EQ(b.out[1], std::vector<float>(64, 0.5f));
    // A note-on (0x90) for note 60 at frame 10: frames 0 to 9 stay at 1.0 * 0.5, and frame 10 is
    // the first at 0.75.
    b.run(*plugin, {{10, 0x90, 60, 100, 0}});
    for (int k = 0; k < 64; ++k) ASSERT_EQ(b.out[0][k], k < 10 ? 0.5f : 0.75f) << k;
    b.run(*plugin);
    EXPECT_EQ(b.out[0], std::vector<float>(64, 0.75f)) << "held until a note-off";
    b.run(*plugin, {{0, 0x80, 60, 0, 0}});
    EXPECT_EQ(b.out[0], std::vector<float>(64, 0.5f));
}

TEST(FakePlugin, NoteCountingInFrameOrder) {
    struct Case {
        std::string name;
        std::vector<MidiEvent> events;
        std::uint32_t held_after;
        float at_0, at_20, at_40;
    };
    const std::vector<Case> cases = {
        {"velocity 0 is a note-off", {{0, 0x90, 60, 100, 0}, {20, 0x91, 60, 0, 0}}, 0, 0.75f, 0.5f, 0.5f},
        {"a note-off with none held stays at 0", {{0, 0x80, 60, 0, 0}}, 0, 0.5f, 0.5f, 0.5f},
        {"two on, one off", {{0, 0x90, 60, 100, 0}, {0, 0x90, 64, 100, 0}, {20, 0x80, 60, 0, 0}}, 1, 0.75f, 0.75f, 0.75f},
        {"others change nothing", {{0, 0xB0, 7, 100, 0}, {0, 0xE0, 0, 64, 0}, {0, 0xA0, 60, 9, 0}}, 0, 0.5f, 0.5f, 0.5f},
        {"events come sorted by frame", {{40, 0x80, 60, 0, 0}, {20, 0x90, 60, 100, 0}}, 0, 0.5f, 0.75f, 0.5f},
        {"equal frames keep their order", {{20, 0x90, 60, 100, 0}, {20, 0x80, 60, 0, 0}}, 0, 0.5f, 0.5f, 0.5f},
        {"past the block: only the count", {{64, 0x90, 60, 100, 0}, {9000, 0x90, 61, 1, 0}}, 2, 0.5f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        auto plugin = make(1, 0.5f, 0);
        Blocks b(1, 1, 64, 1.0f);
        b.run(*plugin, c.events);
        EXPECT_EQ(plugin->held_notes(), c.held_after) << c.name;
        EXPECT_EQ(b.out[0][0], c.at_0) << c.name;
        EXPECT_EQ(b.out[0][20], c.at_20) << c.name;
        EXPECT_EQ(b.out[0][40], c.at_40) << c.name;
    }
    // The count an event past the block left shows in the next block.
    auto plugin = make(1, 0.5f, 0);
    // Frame 70 lies outside the 64-frame block, so its note cannot be heard there even in the last
    // sample.
    Blocks b(1, 1, 64, 1.0f);
    b.run(*plugin, {{70, 0x90, 60, 100, 0}});
    EXPECT_EQ(b.out[0][63], 0.5f);
    b.run(*plugin);
    EXPECT_EQ(b.out[0][0], 0.75f);
}

// With a latency of 3, the first block of 2 frames is all silence and the second starts with the
// one zero still owed, then the delayed ones. A delay line that restarted with each block would
// give three zeros in the second.
TEST(FakePlugin, LatencyDelaysAcrossBlocksAndIsBounded) {
    auto plugin = make(2, 1.0f, 3);
    EXPECT_EQ(plugin->latency(), 3u);
    Blocks first(2, 2, 2, 1.0f);
    first.run(*plugin);
    EXPECT_EQ(first.out[0], (std::vector<float>{0.0f, 0.0f}));
    Blocks second(2, 2, 4, 1.0f);
    second.run(*plugin);
    EXPECT_EQ(second.out[1], (std::vector<float>{0.0f, 1.0f, 1.0f, 1.0f}));
    // The limit is inclusive: 1048576 is accepted and one more is refused.
    EXPECT_TRUE(new_fake_plugin(1, 1.0f, 1048576));
    auto refused = new_fake_plugin(2, 1.0f, 1048577);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The test plugin's latency can be at most 1048576 samples.");
}

TEST(FakePlugin, OnlyAsManyChannelsAsBothSidesHaveAndNothingForZeroFrames) {
    auto plugin = make(4, 2.0f, 0);
    // Two inputs and four outputs for a four-channel plug-in: only channels 0 and 1 exist on both
    // sides.
    Blocks b(2, 4, 8, 1.0f);
    b.run(*plugin);
    EXPECT_EQ(b.out[1], std::vector<float>(8, 2.0f));
    EXPECT_EQ(b.out[2], std::vector<float>(8, -1.0f)) << "not touched";
    Blocks none(2, 2, 8, 1.0f);
    plugin->process(none.in_p, none.out_p, 0, {});
    EXPECT_EQ(none.out[0], std::vector<float>(8, -1.0f));
}

TEST(FakePlugin, ParametersStateAndTheOperationsItLacks) {
    auto plugin = make(2, 1.0f, 0);
    // The parameter answers to its name and to its index written as text. An unknown one is an
    // error here, while set_param_index returns nothing to check and leaves the gain as it was.
    EXPECT_TRUE(plugin->set_param("gain", 0.25));
    EXPECT_EQ(plugin->gain(), 0.25f);
    EXPECT_TRUE(plugin->set_param("0", 0.5));
    EXPECT_EQ(plugin->gain(), 0.5f);
    auto refused = plugin->set_param("1", 0.9);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No parameter 1.");
    EXPECT_EQ(plugin->gain(), 0.5f);
    plugin->set_param_index(1, 0.9);
    EXPECT_EQ(plugin->gain(), 0.5f);
    plugin->set_param_index(0, 0.75);
    EXPECT_EQ(plugin->gain(), 0.75f);
    EXPECT_EQ(plugin->open_editor(0, "Plugin", true).error(), "This plugin has no window.");
    EXPECT_EQ(plugin->load_preset("x").error(), "This plugin has no presets.");
    EXPECT_FALSE(plugin->editor_open());
    EXPECT_EQ(json::write_compact(plugin->param_list()), "[]");
    EXPECT_EQ(json::write_compact(plugin->meter_list()), "[]");
    EXPECT_EQ(json::write_compact(plugin->preset_list()), "[]");
    EXPECT_EQ(plugin->name(), "Fake gain");

    EXPECT_EQ(json::write_compact(plugin->get_state()), R"({"gain":0.75})");
    EXPECT_TRUE(plugin->set_state(*json::parse_text(R"({"gain":2})")));
    EXPECT_EQ(plugin->gain(), 2.0f);
    // A string gain, a non-object and a missing key are all refused, and the gain stays at 2
    // because a failed load must not change the plug-in.
    for (const char* bad : {R"({"gain":"2"})", "[2]", "null", "{}"}) {
        auto done = plugin->set_state(*json::parse_text(bad));
        ASSERT_FALSE(done) << bad;
        EXPECT_EQ(done.error(), "Bad state.");
        EXPECT_EQ(plugin->gain(), 2.0f);
    }
    // The state survives JSON text both ways.
    plugin->set_param_index(0, 0.1);
    // 0.1 has no exact binary form, so the equality below holds only if the text keeps enough
    // digits to restore the same float.
    const json::Value state = plugin->get_state();
    auto other = make(2, 1.0f, 0);
    EXPECT_TRUE(other->set_state(*json::parse_text(json::write_compact(state))));
    EXPECT_EQ(other->gain(), plugin->gain());
    // A gain beyond the float range is an infinity, written as null.
    EXPECT_TRUE(plugin->set_state(*json::parse_text(R"({"gain":1e300})")));
    EXPECT_EQ(json::write_compact(plugin->get_state()), R"({"gain":null})");
}

TEST(FakePlugin, ProcessingAllocatesNothing) {
    auto plugin = make(2, 1.0f, 5);
    Blocks b(2, 2, 64, 1.0f);
    std::vector<MidiEvent> events(894);
    // Frames run backwards from 893 to 0, so ordering them is real work that must be done without
    // the heap. Most lie past the 64-frame block. Odd entries are note-ons, with velocity 1 so
    // that they do not count as note-offs.
    for (std::uint32_t i = 0; i < 894; ++i) events[i] = {893 - i, static_cast<std::uint8_t>(i % 2 ? 0x90 : 0x80), 1, 1, 0};
    base::testing::AllocationCounter counter;
    // Calls process directly, since Blocks::run would copy the event vector and that allocation
    // would be counted.
    plugin->process(b.in_p, b.out_p, 64, events);
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace ortle::plughost
