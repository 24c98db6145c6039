/*
 * Tests the rule that decides whether a new parameter edit joins the previous undo step, calling
 * joins_last_effect_change directly with no document or engine. One table varies the time and the
 * effect against a fixed record, the other varies the chain while time and effect stay equal, so
 * each table isolates one part of the rule.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "fake_clock.hpp"
#include "ortle/document/effect_join.hpp"

using namespace ortle;
using namespace ortle::document;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point at_ns(std::int64_t ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); }


}  // namespace

TEST(EffectJoin, LimitsOnTheFakeClock) {
    base::testing::FakeClock clock(1'000'000'000);
    // Two effects are on record so the table can tell two limits apart. An effect outside the list
    // joins up to 100 ms after the record, one inside it up to 500 ms, both ends included: at 400
    // ms fx-3 joins and fx-2 does not.
    const LastParamEdit last{TabChain{"t-2"}, 1, {"fx-1", "fx-3"}, at_ns(clock.now_ns()), 7};
    struct Case {
        std::int64_t after_ns;
        const char* effect;
        bool joins;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, "fx-2", true},
             {100'000'000, "fx-2", true},  // exactly the limit joins
             {100'000'001, "fx-2", false},
             {100'000'001, "fx-1", true},
             {400'000'000, "fx-3", true},  // an effect the step already changed
             {400'000'000, "fx-2", false},
             {500'000'000, "fx-1", true},
             {500'000'001, "fx-1", false},
             {1'000'000'000, "fx-1", false},
             {-50'000'000, "fx-2", true},  // the record is later than now: no time has passed
         }) {
        SCOPED_TRACE(std::to_string(c.after_ns) + " " + c.effect);
        // The clock itself is never advanced. Each case adds its offset to the recorded time, so
        // -50 ms asks about 0.95 s against a record made at 1 s.
        EXPECT_EQ(joins_last_effect_change(at_ns(clock.now_ns() + c.after_ns), TabChain{"t-2"}, c.effect, last), c.joins);
    }
}

// Chains are the same by kind and id alone: the same id on another kind of chain is another
// chain, and the master is one chain.
TEST(EffectJoin, SameChainOnly) {
    const auto now = at_ns(5'000'000);
    struct Case {
        const char* what;
        ChainRef chain;
        ChainRef recorded;
        bool joins;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"one tab track", TabChain{"t-3"}, TabChain{"t-3"}, true},
             {"another tab track", TabChain{"t-4"}, TabChain{"t-3"}, false},
             {"one audio track", AudioChain{"a-1"}, AudioChain{"a-1"}, true},
             {"ids differ in case", AudioChain{"a-1"}, AudioChain{"A-1"}, false},
             {"one MIDI track", MidiChain{"m-2"}, MidiChain{"m-2"}, true},
             {"one bus", BusChain{"b-1"}, BusChain{"b-1"}, true},
             {"another bus", BusChain{"b-1"}, BusChain{"b-2"}, false},
             {"the master", MasterChain{}, MasterChain{}, true},
             {"audio id on a MIDI track", AudioChain{"x"}, MidiChain{"x"}, false},
             {"tab id on an audio track", TabChain{"x"}, AudioChain{"x"}, false},
             {"bus id on a tab track", BusChain{"x"}, TabChain{"x"}, false},
             {"MIDI id on a bus", MidiChain{"x"}, BusChain{"x"}, false},
             {"master after a tab track", MasterChain{}, TabChain{""}, false},
         }) {
        SCOPED_TRACE(c.what);
        // Time and effect are the same on both sides, well inside the limits, so a false result
        // can come only from the chains.
        EXPECT_EQ(joins_last_effect_change(now, c.chain, "fx-1", LastParamEdit{c.recorded, 4, {"fx-1"}, now, 1}),
                  c.joins);
    }
}
