#include "server/heartbeat.hpp"

#include <gtest/gtest.h>

namespace ortle::plughost {
namespace {

constexpr std::int64_t ms = 1'000'000;

// Beats of the ticks from `from` to `to` (every 50 ms), after `change` has run before each.
template <class Change>
std::string beats(HeartbeatTick& tick, HostShared& shared, std::int64_t from, std::int64_t to, Change change) {
    std::string out;
    for (std::int64_t t = from; t < to; t += 50 * ms) {
        change(t);
        out += tick.tick(shared, t) ? 'b' : '.';
    }
    return out;
}

TEST(Heartbeat, OneLongBlockSilencesItOnlyPastTheStuckLimit) {
    HostShared shared;
    shared.stuck_ms = 500;
    HeartbeatTick tick(0);
    // Short blocks keep it beating.
    EXPECT_EQ(beats(tick, shared, 0, 300 * ms, [&](std::int64_t) { shared.blocks_done += 1; }), "bbbbbb");
    // Then one block that runs from just after the tick at 250 ms to 1300 ms: the ticks less than
    // half a second after 250 ms beat, the later ones do not, and the first tick after it beats.
    shared.in_block = true;
    EXPECT_EQ(beats(tick, shared, 300 * ms, 1300 * ms, [](std::int64_t) {}), "bbbbbbbbb...........");
    shared.in_block = false;
    shared.blocks_done += 1;
    EXPECT_EQ(beats(tick, shared, 1300 * ms, 1400 * ms, [](std::int64_t) {}), "bb");
}

TEST(Heartbeat, TheDefaultLimitIsTenSecondsAndFrozenGivesNoBeats) {
    HostShared shared;
    HeartbeatTick tick(0);
    shared.in_block = true;
    EXPECT_TRUE(tick.tick(shared, 0));
    EXPECT_TRUE(tick.tick(shared, 9950 * ms));
    EXPECT_FALSE(tick.tick(shared, 10000 * ms));
    shared.in_block = false;
    EXPECT_TRUE(tick.tick(shared, 10050 * ms));
    shared.frozen = true;
    EXPECT_FALSE(tick.tick(shared, 10100 * ms));
    EXPECT_FALSE(tick.tick(shared, 20100 * ms));
}

}  // namespace
}  // namespace ortle::plughost
