/*
 * Tests the wrapper that feeds an effect the key signal of a numbered bus. A recording effect
 * stands inside the tap and logs the calls and keys that reach it, while keys are put on a bus
 * with sidechain_tap_write. Each test opens a RenderThreadScope before it writes or processes,
 * since neither call is given the thread's state. The tests cover the cutting into chunks, silence
 * for buses without a key, forwarding of the other calls, and processing without allocation.
 */
#include "ortle/audio/dsp/sidechain_tap.hpp"

#include <gtest/gtest.h>

#include <array>

#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/audio/graph/render_thread.hpp"

namespace ortle::audio {
namespace {

// Records each keyed call's length and key, and everything forwarded.
struct KeyedLog {
    std::vector<std::size_t> chunks;
    std::vector<std::vector<float>> keys_left, keys_right;
    std::vector<std::string> calls;
};

// Stands in for a real keyed effect. It keeps a reference to the log, which must outlive it, and
// answers latency and ready with unusual values so that a forwarded answer can be told from the
// tap's own.
class KeyedEffect final : public Effect {
public:
    static constexpr std::array kParams{continuous("ratio", 1.0f, 20.0f, 4.0f)};
    explicit KeyedEffect(KeyedLog& log) : log_(log) {}
    // Logged so that a call without a key would show up in the list of calls.
    void process(std::span<float>, std::span<float>) override { log_.calls.push_back("process"); }
    void process_sidechain(std::span<float> left, std::span<float>, std::span<const float> key_left,
                           std::span<const float> key_right) override {
        log_.chunks.push_back(left.size());
        log_.keys_left.emplace_back(key_left.begin(), key_left.end());
        log_.keys_right.emplace_back(key_right.begin(), key_right.end());
        // Adding the key to the signal makes the key used for each frame visible in the output.
        for (std::size_t i = 0; i < left.size(); ++i) left[i] += key_left[i];
    }
    std::span<const EffectParam> params() const override { return kParams; }
    void set_param(std::size_t index, float value) override {
        if (index >= kParams.size()) return;
        // std::to_string prints six decimals, hence "param ratio 4.000000" in the expected list.
        log_.calls.push_back("param " + std::string(kParams[index].name) + " " + std::to_string(value));
    }
    void set_tempo(float bpm) override { log_.calls.push_back("tempo " + std::to_string(bpm)); }
    void reset() override { log_.calls.push_back("reset"); }
    std::uint32_t latency() const override { return 33; }
    void set_context(std::uint8_t c) override { log_.calls.push_back("context " + std::to_string(c)); }
    bool ready() const override { return false; }
    std::shared_ptr<MeterCell> shared_meter() const override { return meter; }
    std::shared_ptr<MeterCell> meter = std::make_shared<MeterCell>();

private:
    KeyedLog& log_;
};

TEST(SidechainTap, ChunksOfSixtyFourEachWithItsOwnKeyRead) {
    auto thread = new_render_thread_state();
    RenderThreadScope scope(*thread);
    std::vector<float> key(32);
    // Each key value is its own frame number, so a wrong offset shows at once.
    for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<float>(i);
    sidechain_tap_write(3, key, std::vector<float>(32, -1.0f), 32);
    KeyedLog log;
    SidechainTap tap(std::make_unique<KeyedEffect>(log), 3);
    std::vector<float> left(150, 0.0f), right(150, 0.0f);
    tap.process(left, right);
    // 150 frames split into 64 + 64 + 22.
    EXPECT_EQ(log.chunks, (std::vector<std::size_t>{64, 64, 22}));
    // A key chunk of 32 frames holds its last frame for frames 32..63.
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(log.keys_left[0][i], static_cast<float>(std::min<std::size_t>(i, 31)));
    EXPECT_EQ(log.keys_right[1], std::vector<float>(64, -1.0f));
    EXPECT_EQ(log.keys_left[2].size(), 22u);
    // The buffer began at zero, so it now holds just the key: frame 36 lies past the key's last
    // frame, 31, and gets that frame's value.
    EXPECT_EQ(left[100], 31.0f);  // frame 36 of the second chunk
    // process_sidechain ignores the key it is given.
    const std::vector<float> other(64, 5.0f);
    tap.process_sidechain(left, right, other, other);
    EXPECT_EQ(log.keys_left.back().size(), 22u);
    // Frame 0 of the bus's key is 0; the key passed in would have given 5.
    EXPECT_EQ(log.keys_left.back()[0], 0.0f);
}

TEST(SidechainTap, ABusWithoutAKeyGivesSilenceAndEverythingElseIsForwarded) {
    auto thread = new_render_thread_state();
    RenderThreadScope scope(*thread);
    KeyedLog log;
    auto inner = std::make_unique<KeyedEffect>(log);
    // Taken before the effect is moved into the tap, to compare the pointer afterwards.
    auto meter = inner->meter;
    auto tap = new_sidechain_tap(std::move(inner), 9);
    std::vector<float> left(40, 0.5f), right(40, 0.5f);
    tap->process(left, right);
    // Nothing was written to bus 9, so the effect gets zeros of the block's length and, adding
    // them, leaves the signal as it was.
    EXPECT_EQ(log.keys_left[0], std::vector<float>(40, 0.0f));
    EXPECT_EQ(left, std::vector<float>(40, 0.5f));
    set_param_by_name(*tap, "ratio", 4.0f);
    tap->set_tempo(90.0f);
    tap->reset();
    tap->set_context(3);
    // The whole list in order. It has no "process" entry, which shows that the tap took the keyed
    // route.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"param ratio 4.000000", "tempo 90.000000", "reset", "context 3"}));
    EXPECT_EQ(tap->latency(), 33u);
    EXPECT_EQ(tap->shared_meter(), meter);
    EXPECT_TRUE(tap->ready());  // whatever the wrapped effect answers
    // A bus past every tap reads as silence.
    SidechainTap far(std::make_unique<KeyedEffect>(log), 1000);
    far.process(left, right);
    EXPECT_EQ(log.keys_left.back(), std::vector<float>(40, 0.0f));
}

TEST(SidechainTap, ProcessingAllocatesNothing) {
    auto thread = new_render_thread_state();
    RenderThreadScope scope(*thread);
    const std::vector<float> key(64, 0.1f);
    sidechain_tap_write(0, key, key, 64);
    // KeyedEffect would not do here, as its log allocates on each call. This one does not override
    // process_sidechain and so runs the base class's version.
    class Plain final : public Effect {
    public:
        void process(std::span<float>, std::span<float>) override {}
        void set_param(std::size_t, float) override {}
        void reset() override {}
    };
    SidechainTap tap(std::make_unique<Plain>(), 0);
    std::vector<float> left(1000), right(1000);
    // Created after the tap and the buffers, so that only allocations made by process are counted.
    // The 1000 frames make 15 full chunks and one of 40.
    base::testing::AllocationCounter counter;
    tap.process(left, right);
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace ortle::audio
