#include <gtest/gtest.h>

#include <chrono>

#include "fake_clock.hpp"
#include "ortle/document/effect_join.hpp"

using namespace ortle;
using namespace ortle::document;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point at_ns(std::int64_t ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); }

EffectOwner tab_chain(std::size_t position) { return {EffectOwner::Kind::Tab, position, {}}; }
EffectOwner audio_chain(std::string id) { return {EffectOwner::Kind::Audio, 0, std::move(id)}; }
EffectOwner midi_chain(std::string id) { return {EffectOwner::Kind::Midi, 0, std::move(id)}; }
EffectOwner master_chain() { return {EffectOwner::Kind::Master, 0, {}}; }

}  // namespace

TEST(EffectJoin, LimitsOnTheFakeClock) {
    base::testing::FakeClock clock(1'000'000'000);
    const LastParamEdit last{tab_chain(2), 1, {"fx-1", "fx-3"}, at_ns(clock.now_ns()), 7};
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
        EXPECT_EQ(joins_last_effect_change(at_ns(clock.now_ns() + c.after_ns), tab_chain(2), c.effect, last), c.joins);
    }
}

TEST(EffectJoin, SameChainOnly) {
    const auto now = at_ns(5'000'000);
    const auto joins = [&](const EffectOwner& chain, const EffectOwner& recorded) {
        return joins_last_effect_change(now, chain, "fx-1", LastParamEdit{recorded, 4, {"fx-1"}, now, 1});
    };
    EXPECT_TRUE(joins(tab_chain(3), tab_chain(3)));
    EXPECT_FALSE(joins(tab_chain(4), tab_chain(3)));
    EXPECT_TRUE(joins(audio_chain("a-1"), audio_chain("a-1")));
    EXPECT_FALSE(joins(audio_chain("a-1"), audio_chain("A-1")));
    EXPECT_FALSE(joins(audio_chain("a-1"), midi_chain("a-1")));
    EXPECT_TRUE(joins(midi_chain("m-2"), midi_chain("m-2")));
    EXPECT_TRUE(joins(master_chain(), EffectOwner{EffectOwner::Kind::Master, 9, "x"}));  // master equals master
    EXPECT_FALSE(joins(master_chain(), tab_chain(0)));
}
