/*
 * Builds chains of small test effects and checks the order they run in, how blocks are split, the
 * reported latency and the 480-frame bypass crossfade. Latency must stay the same whether an entry
 * is bypassed or not, so a bypassed entry is replaced by an equally long delay. Several tests read
 * or set the chain's `fade` counter, the number of crossfade frames left for an entry, to inspect
 * a fade or skip it. The rest cover empty blocks, the processor's denormal mode and the absence of
 * allocations while running.
 */
#include "ortle/audio/dsp/effect_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "alloc_counter.hpp"
#include "test_effects.hpp"

namespace ortle::audio {
namespace {

using testing::DelayEffect;
using testing::GainEffect;
using testing::RecordingEffect;

// With the default start, frame i holds i + 1, so an output value tells which input frame it came
// from and differs from silence.
std::vector<float> ramp_from(std::size_t n, float from = 1.0f) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

template <class... E>
std::unique_ptr<EffectChain> chain_of(std::unique_ptr<E>... effects) {
    // An initializer list would have to copy the unique_ptrs, so they are moved in one by one; the
    // comma fold keeps the argument order.
    std::vector<std::unique_ptr<Effect>> list;
    (list.push_back(std::move(effects)), ...);
    return new_effect_chain(std::move(list));
}

TEST(EffectChain, EmptyChainLeavesTheBlockAlone) {
    auto chain = chain_of();
    auto left = ramp_from(100);
    auto right = ramp_from(100, -50.0f);
    chain_process(*chain, left, right);
    EXPECT_EQ(left, ramp_from(100));
    EXPECT_EQ(right, ramp_from(100, -50.0f));
    EXPECT_EQ(chain_latency(*chain), 0u);
}

TEST(EffectChain, EffectsRunInOrderOnTheWholeBlock) {
    auto first = std::make_unique<RecordingEffect>(1.0f);
    // The pointer is taken before the move; the chain owns the effect from then on, so it may be
    // used only while the chain lives.
    auto* seen = first.get();
    auto chain = chain_of(std::move(first), std::make_unique<GainEffect>(2.0f));
    std::vector<float> left(1000, 0.5f);
    std::vector<float> right(1000, -0.5f);
    chain_process(*chain, left, right);
    // The other order would give 0.5 × 2 + 1 = 2.
    EXPECT_EQ(left[999], 3.0f);   // (0.5 + 1) × 2
    EXPECT_EQ(right[0], 1.0f);    // (−0.5 + 1) × 2
    EXPECT_EQ(seen->blocks, (std::vector<std::size_t>{1000}));
}

TEST(EffectChain, BypassedEffectKeepsItsLatencyWithoutRunning) {
    auto recorder = std::make_unique<RecordingEffect>(100.0f);
    recorder->reported_latency = 64;
    auto* seen = recorder.get();
    auto chain = chain_of(std::move(recorder), std::make_unique<DelayEffect>(10));
    EXPECT_EQ(chain_latency(*chain), 74u);
    chain_set_bypass(*chain, 0, true);
    // With fade frames left the effect would still be run for the crossfade, and its record would
    // not stay empty.
    chain->fade[0] = 0;  // as if the switch had long faded
    auto left = ramp_from(200);
    auto right = ramp_from(200);
    chain_process(*chain, left, right);
    EXPECT_TRUE(seen->blocks.empty());
    for (std::size_t i = 0; i < 200; ++i) {
        // The bypassed entry still delays by 64 and the second effect by 10, so the first input
        // value, 1, appears at frame 74.
        const float expected = i < 74 ? 0.0f : static_cast<float>(i - 74 + 1);
        ASSERT_EQ(left[i], expected) << i;
        ASSERT_EQ(right[i], expected) << i;
    }
    EXPECT_EQ(chain_latency(*chain), 74u);  // bypassed entries count
}

TEST(EffectChain, BypassFadeRunsInChunksOf480AndEnds) {
    auto recorder = std::make_unique<RecordingEffect>();
    auto* seen = recorder.get();
    auto chain = chain_of(std::move(recorder), std::make_unique<GainEffect>(0.0f));
    chain_set_bypass(*chain, 1, true);
    EXPECT_EQ(chain->fade[1], 480u);
    std::vector<float> left(1024, 1.0f);
    std::vector<float> right(1024, 1.0f);
    chain_process(*chain, left, right);
    // A fade on any entry splits the block for the whole chain, so the recorder sees the pieces
    // although it is not the one fading. The fade is over after the first 480 frames, yet the rest
    // of this call stays split.
    EXPECT_EQ(seen->blocks, (std::vector<std::size_t>{480, 480, 64}));
    EXPECT_EQ(chain->fade[1], 0u);
    // Fading out the muting gain: the dry signal comes in along a straight line.
    for (std::size_t j : {0u, 1u, 240u, 479u}) EXPECT_NEAR(left[j], static_cast<float>(j) / 480.0f, 1e-6f) << j;
    // From here the fade is done and the signal is fully dry.
    EXPECT_EQ(left[480], 1.0f);
    EXPECT_EQ(right[1023], 1.0f);
    chain_process(*chain, left, right);
    EXPECT_EQ(seen->blocks.back(), 1024u);  // whole again
}

TEST(EffectChain, SwitchingBackMidFadeTurnsRoundWhereItStands) {
    auto chain = chain_of(std::make_unique<GainEffect>(0.0f));
    chain_set_bypass(*chain, 0, true);
    std::vector<float> left(100, 1.0f);
    std::vector<float> right(100, 1.0f);
    chain_process(*chain, left, right);
    EXPECT_EQ(chain->fade[0], 380u);
    const float last = left[99];
    chain_set_bypass(*chain, 0, false);
    // Of 480 frames 100 had been faded, so going back takes just those 100.
    EXPECT_EQ(chain->fade[0], 100u);
    std::vector<float> l2(200, 1.0f);
    std::vector<float> r2(200, 1.0f);
    chain_process(*chain, l2, r2);
    // The first call ended with a dry share of 99/480; this one opens at 100/480 and falls by
    // 1/480 per frame, reaching zero at frame 100.
    EXPECT_NEAR(l2[0] - last, 1.0f / 480.0f, 1e-6f);  // the line goes on without a jump
    EXPECT_NEAR(l2[99], 1.0f / 480.0f, 1e-6f);
    EXPECT_EQ(l2[100], 0.0f);
    EXPECT_EQ(chain->fade[0], 0u);
    // The same flag twice starts nothing.
    chain_set_bypass(*chain, 0, false);
    EXPECT_EQ(chain->fade[0], 0u);
    chain_set_bypass(*chain, 5, true);  // beyond the chain: ignored
}

TEST(EffectChain, FadingEffectWithLatencyLinesUpDryAndProcessed) {
    auto chain = chain_of(std::make_unique<DelayEffect>(64));
    auto warm_l = ramp_from(64);
    auto warm_r = ramp_from(64);
    // Fills the effect's delay with the values 1 to 64; the next block continues the ramp at 65,
    // so a path 64 late gives j + 1 at frame j.
    chain_process(*chain, warm_l, warm_r);
    chain_set_bypass(*chain, 0, true);  // the compensation delay is still empty
    auto left = ramp_from(1000, 65.0f);
    auto right = ramp_from(1000, 65.0f);
    chain_process(*chain, left, right);
    // During the fade the dry path (through the compensation delay, which starts silent) and the
    // delayed path are mixed; afterwards the compensation delay alone carries the signal, 64 late.
    for (std::size_t j = 480; j < 544; ++j) ASSERT_EQ(left[j], 0.0f + static_cast<float>(j + 65 - 64)) << j;
    // The compensation delay takes input from the start of the fade, so it has long been filled
    // when the 480 frames are over and the handover leaves no gap.
    EXPECT_EQ(left[999], static_cast<float>(999 + 65 - 64));
}

TEST(EffectChain, EmptyBlocksReachActiveEffectsOnlyWithoutAFade) {
    auto recorder = std::make_unique<RecordingEffect>();
    auto* seen = recorder.get();
    auto chain = chain_of(std::move(recorder));
    std::vector<float> none;
    chain_process(*chain, none, none);
    EXPECT_EQ(seen->blocks, (std::vector<std::size_t>{0}));
    chain_set_bypass(*chain, 0, true);
    // The pending fade has no frames to work on, so the recorder is not called a second time.
    chain_process(*chain, none, none);
    EXPECT_EQ(seen->blocks.size(), 1u);
}

#if defined(__x86_64__)
class CsrProbe final : public Effect {
public:
    // The control register belongs to the thread, so it has to be read inside the call to see the
    // mode the chain runs effects in.
    void process(std::span<float>, std::span<float>) override { seen = _mm_getcsr(); }
    void set_param(std::size_t, float) override {}
    void reset() override {}
    unsigned seen = 0;
};

TEST(EffectChain, DenormalsAreFlushedWhileRunningAndTheModeComesBack) {
    auto probe = std::make_unique<CsrProbe>();
    auto* seen = probe.get();
    auto chain = chain_of(std::move(probe));
    const unsigned before = _mm_getcsr();
    std::vector<float> left(8, 1e-40f);
    std::vector<float> right(8, 1e-40f);
    chain_process(*chain, left, right);
    // Bit 15 flushes denormal results to zero and bit 6 treats denormal inputs as zero; both must
    // be set.
    EXPECT_EQ(seen->seen & 0x8040u, 0x8040u);
    // The whole register is compared, so the caller's rounding mode and exception flags must come
    // back too.
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif

TEST(EffectChain, EntriesCanBeReachedAndSwitchedWithoutAFade) {
    auto chain = chain_of(std::make_unique<GainEffect>(0.5f), std::make_unique<GainEffect>(3.0f));
    EXPECT_EQ(chain_effect_count(*chain), 2u);
    set_param_by_name(chain_effect(*chain, 1), "gain", 2.0f);
    chain_set_bypass_at_once(*chain, 0, true);
    // An index past the end is ignored here as well, as with the fading switch.
    chain_set_bypass_at_once(*chain, 9, true);
    EXPECT_TRUE(chain_bypassed(*chain, 0));
    EXPECT_FALSE(chain_bypassed(*chain, 1));
    EXPECT_EQ(chain->fade[0], 0u);
    std::vector<float> left(4, 1.0f), right(4, 1.0f);
    chain_process(*chain, left, right);
    // Entry 0 is out and entry 1 now multiplies by 2; with entry 0 still active the result would
    // be 1.
    EXPECT_EQ(left[3], 2.0f);
}

TEST(EffectChain, RunningAndSwitchingAllocateNothing) {
    auto chain = chain_of(std::make_unique<DelayEffect>(32), std::make_unique<GainEffect>(0.5f));
    chain_set_bypass(*chain, 0, true);
    // Ending the fade by hand makes the first run take the compensation delay of the bypassed
    // entry.
    chain->fade[0] = 0;
    std::vector<float> left(2048, 0.25f);
    std::vector<float> right(2048, 0.25f);
    // Counting starts after the chain and buffers exist, so only running and switching are
    // measured.
    base::testing::AllocationCounter counter;
    chain_process(*chain, left, right);
    chain_set_bypass(*chain, 1, true);
    chain_set_bypass(*chain, 0, false);
    // Both entries now fade in opposite directions, and 2048 frames go through as four pieces of
    // 480 and one of 128, so the split path is covered too.
    chain_process(*chain, left, right);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
