/*
 * Tests how playback switches between a song's own effect chain and a set of rigs. The helpers
 * build a RigSet, rig_set_rigs installs it in a RigSwitcher, rig_select picks the entry for a
 * time, and rig_crossfade then processes a block, blending the old and new chains while a fade
 * runs. Each test chain adds its own constant to silence, so one output sample shows which chain
 * ran and in what mix. The switcher carries the selection and the fade from call to call, so the
 * order of selects and blocks matters within a test.
 */
#include "ortle/audio/player/rigs.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "alloc_counter.hpp"
#include "test_chain.hpp"

namespace ortle::audio {
namespace {

using testing::EffectLog;
using testing::owned_chain;

// A chain whose output is the input plus `offset`, logging into `log` when given.
Owned<EffectChain> offset_chain(float offset, std::shared_ptr<EffectLog> log = nullptr) {
    return testing::one_effect_chain({.offset = offset, .log = std::move(log)});
}

cmd::RigSection section(double start, bool uses_rig, std::uint64_t rig = 0) {
    cmd::RigSection s;
    s.start = start;
    s.uses_rig = uses_rig;
    s.rig_index = rig;
    return s;
}

// Rigs 0..n−1 adding 10, 20, 30, …; sections as given; own-chain default entry.
RigSet rig_set(std::size_t rigs, std::vector<cmd::RigSection> sections,
               std::vector<std::shared_ptr<EffectLog>>* logs = nullptr) {
    RigSet set;
    for (std::size_t i = 0; i < rigs; ++i) {
        auto log = std::make_shared<EffectLog>();
        // The caller shares each log with its rig, at the same index, and can still read it once
        // the rigs have moved into a switcher.
        if (logs != nullptr) logs->push_back(log);
        set.rigs.push_back(offset_chain(10.0f * static_cast<float>(i + 1), log));
    }
    set.sections = std::move(sections);
    return set;
}

// Runs `frames` zeros through the switcher; the left channel comes back.
std::vector<float> run_block(RigSwitcher& s, EffectChain* own, std::size_t frames) {
    std::vector<float> left(frames, 0.0f);
    std::vector<float> right(frames, 0.0f);
    // Works in place: the zeros are the input and the same buffers hold the output.
    rig_crossfade(s, own, left, right);
    EXPECT_EQ(left, right);
    return left;
}

TEST(Rigs, SectionChoiceByTime) {
    RigSwitcher s;
    RigSet set = rig_set(2, {section(0.0, false), section(10.0, true, 1), section(20.0, true, 3)});
    rig_set_rigs(s, set, 0);
    auto own = offset_chain(1.0f);
    struct Step {
        double time;
        bool changed;
        std::optional<std::size_t> rig;
    };
    // 1e-6 before a section's start already selects it; the same section again changes nothing;
    // a section naming rig 3 of 2 runs the own chain.
    const Step steps[] = {{5.0, true, std::nullopt},  {10.0 - 1e-6, true, 1}, {12.0, false, 1},
                          {20.0, true, std::nullopt}, {25.0, false, std::nullopt}, {9.0, true, std::nullopt},
                          {-1.0, true, std::nullopt}};
    // The steps depend on their order, because each is compared with the selection left by the one
    // before. The result reports a change of entry, not of chain: going from 20.0 back to 9.0
    // counts as a change although both run the own chain.
    for (const Step& step : steps) {
        EXPECT_EQ(rig_select(s, true, step.time, own.get()), step.changed) << step.time;
        EXPECT_EQ(s.current, step.rig) << step.time;
    }
    // The section was built with uses_rig true; the switcher's copy has it cleared because rig 3
    // does not exist.
    EXPECT_FALSE(s.sections[2].uses_rig);
    // Not selecting by time applies the default entry.
    RigSwitcher t;
    RigSet by_default = rig_set(2, {section(0.0, true, 0)});
    // The section names rig 0 and the default rig 1, so ending on rig 1 shows which entry was
    // applied.
    by_default.default_entry = section(0.0, true, 1);
    rig_set_rigs(t, by_default, 0);
    EXPECT_TRUE(rig_select(t, false, 0.0, own.get()));
    EXPECT_EQ(t.current, 1u);
}

TEST(Rigs, ReinstallingTheSameSetKeepsTheSelectionWithoutAFade) {
    RigSwitcher s;
    RigSet set = rig_set(2, {section(0.0, true, 0), section(10.0, true, 1)});
    rig_set_rigs(s, set, 0);
    auto own = offset_chain(1.0f);
    ASSERT_TRUE(rig_select(s, true, 12.0, own.get()));
    // A fade lasts 1440 frames, so 2000 runs it out and the later fading check sees only what
    // reinstalling does.
    run_block(s, own.get(), 2000);  // the fade ends
    RigSet again = rig_set(2, {section(0.0, true, 0), section(10.0, true, 1)});
    rig_set_rigs(s, again, 0);
    EXPECT_EQ(again.rigs.size(), 2u);  // the replaced rigs travel back
    EXPECT_EQ(s.selection, RigSwitcher::Selection::Section);
    EXPECT_FALSE(rig_select(s, true, 12.0, own.get()));
    EXPECT_FALSE(s.fading());
    EXPECT_EQ(s.current, 1u);
    // A changed section start forces a new choice.
    RigSet moved = rig_set(2, {section(0.0, true, 0), section(11.0, true, 1)});
    rig_set_rigs(s, moved, 0);
    EXPECT_EQ(s.selection, RigSwitcher::Selection::Reselect);
    // Time 12.0 still falls in the second section, now starting at 11.0, so the forced choice
    // reports a change but lands on the same rig.
    EXPECT_TRUE(rig_select(s, true, 12.0, own.get()));
    EXPECT_FALSE(s.fading());  // still rig 1: no fade
}

TEST(Rigs, CrossfadeFromOwnChainToARigOverBlocks) {
    RigSwitcher s;
    RigSet set = rig_set(3, {section(0.0, true, 2)});
    rig_set_rigs(s, set, 0);
    auto own = offset_chain(1.0f);
    ASSERT_TRUE(rig_select(s, true, 0.0, own.get()));
    std::vector<float> out;
    for (int block = 0; block < 7; ++block) {
        const std::vector<float> b = run_block(s, own.get(), 256);
        out.insert(out.end(), b.begin(), b.end());
        // Five blocks make 1280 frames, short of 1440; the sixth reaches 1536 and ends the fade.
        EXPECT_EQ(s.fading(), block < 5) << block;
    }
    // Old output 1 (own chain), new output 30 (rig 2).
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[720], 15.5f);
    for (std::size_t k = 0; k < 1440; ++k) {
        // Equals k / 1440: 0 at the first frame and 0.5 at frame 720, where 1 × 0.5 + 30 × 0.5
        // gives 15.5.
        const float x = 1.0f - static_cast<float>(1440 - k) / 1440.0f;
        ASSERT_FLOAT_EQ(out[k], 1.0f * (1.0f - x) + 30.0f * x) << k;
    }
    // Block 6 (frames 1280..1535): its last 96 frames are rig 2 alone, as is everything after.
    for (std::size_t k = 1440; k < out.size(); ++k) ASSERT_EQ(out[k], 30.0f) << k;
}

TEST(Rigs, RigToRigAndBackToTheOwnChain) {
    std::vector<std::shared_ptr<EffectLog>> logs;
    RigSwitcher s;
    RigSet set = rig_set(4, {section(0.0, true, 1), section(10.0, true, 3), section(20.0, false)}, &logs);
    rig_set_rigs(s, set, 7);
    for (const auto& log : logs) EXPECT_EQ(log->contexts, std::vector<std::uint8_t>{7});
    auto own = offset_chain(1.0f);
    ASSERT_TRUE(rig_select(s, true, 0.0, own.get()));
    // Exactly one fade length, so the next fade starts from rig 1 alone, at 20.
    run_block(s, own.get(), 1440);
    ASSERT_TRUE(rig_select(s, true, 10.0, own.get()));
    EXPECT_EQ(logs[3]->resets, 1);  // the new rig starts from silence
    const int rig1_before = logs[1]->blocks;
    const std::vector<float> fade = run_block(s, own.get(), 1440);
    EXPECT_EQ(fade[0], 20.0f);
    EXPECT_FLOAT_EQ(fade[720], 30.0f);
    EXPECT_GT(logs[1]->blocks, rig1_before);  // rig 1 ran during the fade
    const int rig1_after = logs[1]->blocks;
    EXPECT_EQ(run_block(s, own.get(), 64), std::vector<float>(64, 40.0f));
    EXPECT_EQ(logs[1]->blocks, rig1_after);  // and not after it
    ASSERT_TRUE(rig_select(s, true, 20.0, own.get()));
    const std::vector<float> back = run_block(s, own.get(), 1440);
    EXPECT_EQ(back[0], 40.0f);
    // Halfway from rig 3's 40 to the own chain's 1.
    EXPECT_FLOAT_EQ(back[720], 20.5f);
    EXPECT_EQ(run_block(s, own.get(), 16), std::vector<float>(16, 1.0f));
}

TEST(Rigs, WithoutASwitchTheBlockRunsTheCurrentChainOnly) {
    RigSwitcher s;
    auto own = offset_chain(2.5f);
    // With nothing installed or selected, the own chain runs; when that is null too, the zeros
    // come back unchanged.
    EXPECT_EQ(run_block(s, own.get(), 100), std::vector<float>(100, 2.5f));
    EXPECT_EQ(run_block(s, nullptr, 10), std::vector<float>(10, 0.0f));
}

TEST(Rigs, EntriesSwitchFlagsAndSetParameters) {
    auto log = std::make_shared<EffectLog>();
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(testing::test_effect({.offset = 1.0f, .log = log}));
    effects.push_back(testing::test_effect({.offset = 2.0f}));
    auto own = owned_chain(std::move(effects));
    RigSwitcher s;
    // Neither section uses a rig, so the flags and parameters act on the own chain, matched to its
    // effects by index.
    cmd::RigSection first = section(0.0, false);
    first.bypass_flags = {0, 1};
    first.params = {{"gain", 0, 0.5f, testing::test_param("gain")},
                    {"gain", 9, 3.0f, testing::test_param("gain")}};  // effect 9 does not exist
    cmd::RigSection second = section(10.0, false);
    second.bypass_flags = {1, 1};
    RigSet set;
    set.sections = {first, second};
    rig_set_rigs(s, set, 0);
    ASSERT_TRUE(rig_select(s, true, 0.0, own.get()));
    EXPECT_FALSE(chain_bypassed(*own, 0));
    EXPECT_TRUE(chain_bypassed(*own, 1));
    // No block has run since the select, so the count still stands at its starting value.
    EXPECT_EQ(own->fade[1], 480u);  // the own chain fades its entries
    // Only the entry for effect 0 arrives; the one for effect 9 is skipped.
    ASSERT_EQ(log->params.size(), 1u);
    EXPECT_EQ(log->params[0], (std::pair<std::string, float>("gain", 0.5f)));
    ASSERT_TRUE(rig_select(s, true, 10.0, own.get()));
    EXPECT_TRUE(chain_bypassed(*own, 0));
    EXPECT_EQ(own->fade[0], 480u);
}

TEST(Rigs, SelectingAndCrossfadingAllocateNothing) {
    RigSwitcher s;
    RigSet set = rig_set(2, {section(0.0, true, 0), section(10.0, true, 1), section(20.0, false)});
    rig_set_rigs(s, set, 0);
    auto own = offset_chain(1.0f);
    std::vector<float> left(512), right(512);
    // Counting starts after the rigs, chain and buffers exist, so only the loop is measured.
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 30; ++i) {
        // Times cycle through 0, 10 and 20, choosing rig 0, rig 1 and the own chain. Blocks of 512
        // frames are shorter than a fade, so later switches arrive while one is still running.
        rig_select(s, true, static_cast<double>(i % 3) * 10.0, own.get());
        rig_crossfade(s, own.get(), left, right);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
