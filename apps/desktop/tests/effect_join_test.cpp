/*
 * Checks how joins_last_effect_change decides, from a time, a slot, its chain and a parameter id,
 * whether an edit belongs to the step held in a LastParamEdit. The first test keeps slot and chain
 * equal to the record and varies time and parameter; the second keeps time and parameter equal and
 * varies slot and chain. Times are passed in as steady_clock points built from nanosecond counts,
 * so no test has to sleep.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "document/effect_join.hpp"
#include "fake_clock.hpp"

using namespace ortle;
using namespace ortle::desktop;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point at_ns(std::int64_t ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); }

// Each helper fills only the field that tells owners of its kind apart: the position for a tab,
// the id for audio and midi, neither for the master.
EffectOwner tab(std::size_t position) { return {EffectOwner::Kind::Tab, position, {}}; }
EffectOwner audio(std::string id) { return {EffectOwner::Kind::Audio, 0, std::move(id)}; }
EffectOwner midi(std::string id) { return {EffectOwner::Kind::Midi, 0, std::move(id)}; }
EffectOwner master() { return {EffectOwner::Kind::Master, 0, {}}; }

}  // namespace

TEST(EffectJoin, LimitsOnTheFakeClock) {
    base::testing::FakeClock clock(1'000'000'000);
    const LastParamEdit last{tab(2), 1, {"gain", "tone"}, at_ns(clock.now_ns()), 7};
    struct Case {
        std::int64_t after_ns;
        const char* param;
        bool joins;
    };
    // Two limits apply, both inclusive: 100 ms for a parameter the record does not list, 500 ms
    // for one it does. At 400 ms "tone" still joins and "level" does not.
    for (const Case& c : std::initializer_list<Case>{
             {0, "level", true},
             {100'000'000, "level", true},  // exactly the limit joins
             {100'000'001, "level", false},
             {100'000'001, "gain", true},
             {400'000'000, "tone", true},  // a parameter the step already changed
             {400'000'000, "level", false},
             {500'000'000, "gain", true},
             {500'000'001, "gain", false},
             {-50'000'000, "level", true},  // the record is later than now: no time has passed
         }) {
        SCOPED_TRACE(std::to_string(c.after_ns) + " " + c.param);
        EXPECT_EQ(joins_last_effect_change(at_ns(clock.now_ns() + c.after_ns), 1, tab(2), c.param, last), c.joins);
    }
}

TEST(EffectJoin, SameSlotOfTheSameChainOnly) {
    const auto now = at_ns(5'000'000);
    const auto joins = [&](std::size_t slot, const EffectOwner& chain, const EffectOwner& recorded) {
        // The edit repeats the recorded parameter at the recorded moment, so a false result can
        // come only from the slot or the chain.
        return joins_last_effect_change(now, slot, chain, "gain", LastParamEdit{recorded, 0, {"gain"}, now, 1});
    };
    EXPECT_TRUE(joins(0, tab(3), tab(3)));
    EXPECT_FALSE(joins(1, tab(3), tab(3)));
    EXPECT_FALSE(joins(0, tab(4), tab(3)));
    EXPECT_TRUE(joins(0, audio("a-1"), audio("a-1")));
    EXPECT_FALSE(joins(0, audio("a-1"), audio("A-1")));
    EXPECT_FALSE(joins(0, audio("a-1"), midi("a-1")));
    EXPECT_TRUE(joins(0, midi("m-2"), midi("m-2")));
    EXPECT_TRUE(joins(0, master(), EffectOwner{EffectOwner::Kind::Master, 9, "x"}));  // master equals master
    EXPECT_FALSE(joins(0, master(), tab(0)));
}
