// The bridges' own bookkeeping, over an exchange file no host serves.
#include <gtest/gtest.h>

#include <string>

#include "ortle/plughost/engine/bridges.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

struct Unserved : ::testing::Test {
    base::testing::TempFolder temp{"bridge_parts"};
    ExchangeWriter writer() {
        ExchangeWriter w;
        w.exchange = create_exchange(temp.path / ("x" + std::to_string(made++) + ".shm"), 4, 4096).value();
        return w;
    }
    int made = 0;
};

TEST(ParamIds, AreDecimalWithAnOptionalPlusWithin32Bits) {
    EXPECT_EQ(parse_param_id("7"), 7u);
    EXPECT_EQ(parse_param_id("+12"), 12u);
    EXPECT_EQ(parse_param_id("4294967295"), 4294967295u);
    for (const char* bad : {"", "+", "-", "-1", "abc", "1a", " 1", "4294967296", "99999999999999999999"}) {
        EXPECT_FALSE(parse_param_id(bad)) << bad;
    }
}

TEST_F(Unserved, ParameterChangesKeepOnePerIdAndAtMostSixtyFour) {
    auto bridge = new_realtime_effect_bridge(writer(), 0);
    for (const char* name : {"7", "abc", "+", "+12", "7"}) {
        if (const auto index = bridge->param_index(name)) bridge->set_param(*index, name == std::string("+12") ? 1.0f : 0.5f);
    }
    bridge->set_param(7, 0.75f);
    ASSERT_EQ(bridge->pending().size(), 2u);
    EXPECT_EQ(bridge->pending()[0].id, 12u);
    EXPECT_EQ(bridge->pending()[1].id, 7u);
    EXPECT_EQ(bridge->pending()[1].value, 0.75);
    for (std::size_t id = 100; id < 200; ++id) bridge->set_param(id, 0.0f);
    EXPECT_EQ(bridge->pending().size(), 64u);
    // They travel with the next chunk.
    std::vector<float> left(64), right(64);
    bridge->process(left, right);
    EXPECT_TRUE(bridge->pending().empty());
}

// A bridge's latency follows the delay the host writes after each block (none written: the
// load's), an offline one's too (a VST2 effect may give its delay only from its first block); a
// broken report is capped.
TEST_F(Unserved, ABridgeFollowsTheReportedLatency) {
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "live");
        ExchangeWriter made = writer();
        const std::shared_ptr<Exchange> exchange = made.exchange;
        auto bridge = offline ? new_offline_effect_bridge(std::move(made), 100)
                              : new_realtime_effect_bridge(std::move(made), 100);
        EXPECT_EQ(bridge->latency(), 164u);
        exchange->reported_latency().store(reported_latency_word(480));
        EXPECT_EQ(bridge->latency(), 544u);
        exchange->reported_latency().store(reported_latency_word(0));
        EXPECT_EQ(bridge->latency(), 64u);
        exchange->reported_latency().store(reported_latency_word(0xFFFFFFFFu));
        EXPECT_EQ(bridge->latency(), (1u << 20) + 64u);
    }
}

TEST_F(Unserved, WaitingForTheHostChangesOnlyALiveBridgesWait) {
    auto offline = new_offline_effect_bridge(writer(), 0);
    offline->set_wait_for_host(true);
    offline->set_wait_for_host(false);
    EXPECT_EQ(offline->wait().limit(), offline_bridge_wait);
    EXPECT_EQ(offline->latency(), 64u);

    // A live bridge waits from the start (here in vain: nobody serves the file).
    auto live = new_realtime_effect_bridge(writer(), 0);
    EXPECT_EQ(live->wait().limit(), short_bridge_wait);
    EXPECT_EQ(live->latency(), 64u);
    std::vector<float> left(100), right(100);
    live->process(left, right);
    live->set_wait_for_host(true);  // already waiting: nothing changes
    EXPECT_EQ(live->wait().limit(), short_bridge_wait);
    live->set_wait_for_host(false);
    EXPECT_FALSE(live->wait().waits());
    EXPECT_EQ(live->queued(), 64u) << "the queues are brought to one chunk";
    EXPECT_EQ(live->latency(), 128u);
    live->process(left, right);
    const std::size_t queued = live->queued();
    live->set_wait_for_host(false);  // already never waiting: nothing changes
    EXPECT_EQ(live->queued(), queued);
    EXPECT_FALSE(live->wait().waits());
    live->set_wait_for_host(true);
    EXPECT_EQ(live->wait().limit(), short_bridge_wait);
    EXPECT_EQ(live->latency(), 64u);

    auto instrument = new_realtime_instrument_bridge(writer(), 0);
    EXPECT_EQ(instrument->latency(), 64u) << "a live instrument waits for its host too";
}

TEST_F(Unserved, AllNotesOffSendsTheHeldKeysInOrderWithinTheCap) {
    auto bridge = new_realtime_instrument_bridge(writer(), 0);
    bridge->handle_midi(2, 0x90, 64, 100);
    bridge->handle_midi(2, 0x90, 60, 100);
    bridge->handle_midi(0x15, 0x90, 67, 100);  // another of the track's channels: the plug-in's too
    bridge->handle_midi(2, 0x90, 50, 100);
    bridge->handle_midi(2, 0x90, 50, 0);  // released by a note-on of velocity 0
    bridge->handle_midi(1, 0xB0, 7, 100);  // no note: held keys stay as they are
    // The song's string channels all reach the plug-in on its channel 1 (nibble 0).
    EXPECT_TRUE(bridge->held(0, 60));
    EXPECT_TRUE(bridge->held(0, 67));
    EXPECT_FALSE(bridge->held(0, 50));
    EXPECT_FALSE(bridge->held(2, 60));
    const std::size_t before = bridge->pending().size();
    bridge->all_notes_off(false);
    const auto events = bridge->pending().subspan(before);
    ASSERT_EQ(events.size(), 3u);
    const unsigned keys[] = {60, 64, 67};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].status, 0x80);
        EXPECT_EQ(events[i].data1, keys[i]);
        EXPECT_EQ(events[i].data2, 0);
    }
    EXPECT_FALSE(bridge->held(0, 60));

    // 894 events at most; keys that find no room get no event, and are forgotten all the same.
    auto full = new_realtime_instrument_bridge(writer(), 0);
    for (int i = 0; i < 893; ++i) full->handle_midi(0, 0xB0, 1, 1);
    full->note(0, 10, 1, 0);
    full->note(0, 11, 1, 0);
    EXPECT_EQ(full->pending().size(), 894u);
    full->all_notes_off(false);
    EXPECT_EQ(full->pending().size(), 894u);
    EXPECT_FALSE(full->held(0, 11));
    // Events carry the frame of the chunk at which they fall.
    std::vector<float> left(70), right(70);
    full->render(left, right);
    full->note(3, 40, 90, 0);
    ASSERT_EQ(full->pending().size(), 1u);
    EXPECT_EQ(full->pending()[0].frame, 6u);
    EXPECT_EQ(full->pending()[0].status, 0x90) << "a track's notes on channel 1";
    full->note(9, 36, 90, 0);
    EXPECT_EQ(full->pending()[1].status, 0x99) << "a drum track's on the percussion channel";
}

}  // namespace
}  // namespace ortle::plughost
