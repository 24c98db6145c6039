/*
 * Drives the audio thread's block loop through BlockRig, with the test playing the side that
 * requests blocks. Most tests load a plug-in, start the loop, send blocks and compare the samples
 * and the done counter; some set the exchange's counters by hand before the start to reach states
 * a normal writer would not produce. The last test runs serve_blocks on a thread of its own to
 * count allocations.
 */
#include "alloc_counter.hpp"
#include "audio/audio_thread.hpp"
#include "block_rig.hpp"
#include "host_test_values.hpp"
#include "plugin/fake_plugin.hpp"
#include "recording_plugin.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace ortle::plughost {
namespace {

using testing::patient;

using testing::BlockRig;

// Counts the process calls and the frames and events each got.
class CountingPlugin final : public HostedPlugin {
public:
    std::string name() const override { return "count"; }
    std::uint32_t latency() const override { return 0; }
    void process(std::span<const float* const> in, std::span<float* const> out, std::size_t frames,
                 std::span<const MidiEvent> events) override {
        // The call is recorded before the samples are written, so the first call adds 1 to the
        // input, the second adds 2, and the output tells how many calls came before. It reads one
        // input channel for each output channel.
        frames_seen.push_back(frames);
        events_seen.push_back(events.size());
        for (std::size_t c = 0; c < out.size(); ++c) {
            for (std::size_t k = 0; k < frames; ++k) out[c][k] = in[c][k] + static_cast<float>(frames_seen.size());
        }
    }
    base::Result<void> set_param(std::string_view, double) override { return {}; }
    void set_param_index(std::uint32_t id, double value) override { params_seen.emplace_back(id, value); }
    base::Result<void> open_editor(std::int64_t, std::string_view, bool) override { return {}; }
    void close_editor() override {}
    bool has_editor() const override { return true; }
    void idle() override {}
    bool editor_open() const override { return false; }
    json::Value param_list() const override { return json::Array{}; }
    json::Value meter_list() const override { return json::Array{}; }
    json::Value preset_list() const override { return json::Array{}; }
    base::Result<void> load_preset(std::string_view) override { return {}; }
    json::Value get_state() const override { return nullptr; }
    base::Result<void> set_state(const json::Value&) override { return {}; }

    std::vector<std::size_t> frames_seen;
    std::vector<std::size_t> events_seen;
    std::vector<std::pair<std::uint32_t, double>> params_seen;
};

TEST(AudioThread, WithoutAPluginBlocksAreSilenceAndStillDone) {
    BlockRig rig(2, 64);
    rig.start();
    std::vector<std::vector<float>> out;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(rig.block(out, 64, 1.0f, patient), BlockStatus::Output);
        // The input is 1.0, so zeros show that the block was silenced and not passed through.
        EXPECT_EQ(out[1], std::vector<float>(64, 0.0f));
    }
    EXPECT_EQ(rig.exchange->done_seq().load(), 3u);
    EXPECT_EQ(rig.shared.blocks_done.load(), 3u);
}

// The three blocks build on each other, since the note started in the second still sounds in the
// third.
TEST(AudioThread, TheFakePluginThroughTheExchange) {
    BlockRig rig(2, 64);
    rig.load(std::make_unique<FakePlugin>(2, 0.5f, 0));
    rig.start();
    std::vector<std::vector<float>> out;
    ASSERT_EQ(rig.block(out, 64, 1.0f, patient), BlockStatus::Output);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.5f));
    const MidiEvent on{10, 0x90, 60, 100, 0};
    ASSERT_EQ(rig.block(out, 64, 1.0f, patient, {}, std::span(&on, 1)), BlockStatus::Output);
    // The note starts at frame 10 of the block: frames 0 to 9 keep 1.0 x 0.5, and from frame 10 on
    // the note adds 0.25.
    for (int k = 0; k < 64; ++k) ASSERT_EQ(out[1][k], k < 10 ? 0.5f : 0.75f) << k;
    // Parameter changes reach the plug-in before the block: id 0 is the fake's gain.
    const ParamChange gain{0, 0, 2.0};
    ASSERT_EQ(rig.block(out, 64, 1.0f, patient, std::span(&gain, 1)), BlockStatus::Output);
    // The new gain gives 1.0 x 2.0, and the held note still adds its 0.25.
    EXPECT_EQ(out[0], std::vector<float>(64, 2.25f));
}

TEST(AudioThread, OneProcessPerBlockNumberClampedToTheBlockSize) {
    BlockRig rig(1, 32, false);  // and no wake event: the loop polls
    auto counting = std::make_unique<CountingPlugin>();
    // The reference is taken before ownership moves into the rig, so the records can be read
    // afterwards; it is valid only as long as the rig keeps the plug-in.
    CountingPlugin& plugin = *counting;
    rig.load(std::move(counting));
    // The request counter jumps by three at once (written by hand): block 2 (half 0) has 0
    // frames and two events, half 1 claims more frames than the file holds.
    rig.exchange->frames(1).store(40000);
    rig.exchange->frames(0).store(0);
    rig.exchange->midi_count(0).store(2);
    rig.exchange->midi_count(1).store(5000);
    // Blocks 1, 2 and 3 are now all outstanding. Odd numbers use half 1 and even ones half 0, so
    // half 1 is served twice.
    rig.exchange->request_seq().store(3);
    rig.start();
    while (rig.exchange->done_seq().load() < 3) std::this_thread::yield();
    // Stops the loop before the test reads vectors that process() fills on the audio thread.
    rig.stop();
    // Block 2 still gets its call with 0 frames. The claimed 40000 frames are cut to the block
    // size of 32, and the 5000 events to 894.
    EXPECT_EQ(plugin.frames_seen, (std::vector<std::size_t>{32, 0, 32}));
    EXPECT_EQ(plugin.events_seen, (std::vector<std::size_t>{894, 2, 894}));
}

TEST(AudioThread, ProcessingStartsAfterTheDoneCounter) {
    BlockRig rig(1, 16);
    auto counting = std::make_unique<CountingPlugin>();
    CountingPlugin& plugin = *counting;
    rig.load(std::move(counting));
    // Equal counters mean that nothing is outstanding, so the loop has to take up its work at
    // block 11.
    rig.exchange->request_seq().store(10);
    rig.exchange->done_seq().store(10);
    rig.writer.next_seq = 0;  // the writer joins after block 10
    rig.start();
    std::vector<std::vector<float>> out;
    ASSERT_EQ(rig.block(out, 16, 1.0f, patient), BlockStatus::Output);
    EXPECT_EQ(rig.exchange->done_seq().load(), 11u);
    // A loop that started from zero would have called the plug-in for the ten older blocks too.
    // One call means 1.0 + 1 = 2.0 in the output.
    EXPECT_EQ(plugin.frames_seen.size(), 1u);
    EXPECT_EQ(out[0][0], 2.0f);
}

TEST(AudioThread, FrozenProcessesNothingAndStopStillEndsTheLoop) {
    BlockRig rig(1, 16);
    rig.shared.frozen = true;
    rig.start();
    std::vector<std::vector<float>> out;
    // No answer will come while frozen, so the wait has a limit; Late is the expected result.
    EXPECT_EQ(rig.block(out, 16, 1.0f, BlockWait::up_to(std::chrono::milliseconds(100))), BlockStatus::Late);
    EXPECT_EQ(rig.exchange->done_seq().load(), 0u);
    const auto before = std::chrono::steady_clock::now();
    rig.stop();
    // A frozen loop must still notice the stop request. The limit is generous, to catch a hang and
    // not to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

TEST(AudioThread, AFailureInsideABlockBreaksTheCellAndEndsTheLoop) {
    // Only process() matters here: it throws on the audio thread, and the other members just
    // satisfy the interface.
    struct Failing final : HostedPlugin {
        std::string name() const override { return ""; }
        std::uint32_t latency() const override { return 0; }
        void process(std::span<const float* const>, std::span<float* const>, std::size_t, std::span<const MidiEvent>) override {
            throw std::runtime_error("hosting fault");
        }
        base::Result<void> set_param(std::string_view, double) override { return {}; }
        void set_param_index(std::uint32_t, double) override {}
        base::Result<void> open_editor(std::int64_t, std::string_view, bool) override { return {}; }
        void close_editor() override {}
        bool has_editor() const override { return true; }
        void idle() override {}
        bool editor_open() const override { return false; }
        json::Value param_list() const override { return nullptr; }
        json::Value meter_list() const override { return nullptr; }
        json::Value preset_list() const override { return nullptr; }
        base::Result<void> load_preset(std::string_view) override { return {}; }
        json::Value get_state() const override { return nullptr; }
        base::Result<void> set_state(const json::Value&) override { return {}; }
    };
    BlockRig rig(1, 16);
    rig.load(std::make_unique<Failing>());
    rig.start();
    std::vector<std::vector<float>> out;
    // The block that throws is never answered, so this wait needs a limit as well.
    EXPECT_EQ(rig.block(out, 16, 1.0f, BlockWait::up_to(std::chrono::milliseconds(300))), BlockStatus::Late);
    rig.stop();
    EXPECT_TRUE(rig.cell.is_poisoned());
    EXPECT_TRUE(rig.shared.in_block.load()) << "so the heartbeat stops once the stuck limit passes";
    // The failed block must not count as done, or the requesting side would take its output for a
    // finished one.
    EXPECT_EQ(rig.exchange->done_seq().load(), 0u);
}

TEST(AudioThread, ServingBlocksAllocatesNothing) {
    BlockRig rig(2, 64);
    *rig.cell.lock() = std::make_unique<FakePlugin>(2, 0.5f, 7);
    // The buffers are made before counting begins, so only the serving itself is measured.
    AudioWorkingSet work = make_audio_working_set(*rig.exchange);
    // Starts at 1 so that the final check fails if the thread never stores its count.
    std::uint64_t allocations = 1;
    std::thread host([&] {
        // Created inside the thread, after its start-up, so that the cost of launching it stays
        // out of the count.
        base::testing::AllocationCounter counter;
        serve_blocks(work, *rig.exchange, rig.shared, rig.cell);
        allocations = counter.allocations();
    });
    std::vector<std::vector<float>> out;
    const MidiEvent on{3, 0x90, 60, 100, 0};
    const ParamChange gain{0, 0, 0.25};
    // Each block carries a parameter change and a note, so those paths are covered by the count as
    // well.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(rig.block(out, 64, 1.0f, patient, std::span(&gain, 1), std::span(&on, 1)), BlockStatus::Output);
    rig.shared.stop = true;
    // The join makes the count written by the other thread visible before it is checked.
    host.join();
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace ortle::plughost
