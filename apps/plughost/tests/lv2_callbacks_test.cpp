/*
 * Tests the callbacks a plug-in calls through an opaque handle, and the containers behind them:
 * the URID table, the queue of interface writes, the state maps and the message ring, plus the
 * sort that puts MIDI events in frame order. The tests share no objects, but inside a test the
 * order of calls matters, since later expectations build on the numbers, queued items or stored
 * values left by earlier calls.
 */
#include "lv2host/lv2_callbacks.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/event_order.hpp"

namespace ortle::plughost {
namespace {

TEST(Lv2UridTable, NumbersFromOneAndKeepsTexts) {
    UridTable table;
    // The records are used as a plug-in would use them: a function pointer called with the handle
    // from the same record.
    LV2_URID_Map& map = table.map_record;
    LV2_URID_Unmap& unmap = table.unmap_record;
    EXPECT_EQ(map.map(map.handle, "urn:a"), 1u);
    EXPECT_EQ(map.map(map.handle, "urn:b"), 2u);
    EXPECT_EQ(map.map(map.handle, "urn:a"), 1u);
    // 0 is the value for "no URID", so a null text gets it and no number is used up.
    EXPECT_EQ(map.map(map.handle, nullptr), 0u);
    EXPECT_EQ(unmap.unmap(unmap.handle, 0), nullptr);
    // Only 1 and 2 have been given out so far, so 3 is still unknown.
    EXPECT_EQ(unmap.unmap(unmap.handle, 3), nullptr);
    const char* b = unmap.unmap(unmap.handle, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, "urn:b");
    // Enough new texts to make the table grow. A plug-in may hold on to a pointer it got from
    // unmap, so growth must not move the older texts.
    for (int i = 0; i < 1000; ++i) table.map("urn:more:" + std::to_string(i));
    EXPECT_EQ(unmap.unmap(unmap.handle, 2), b);  // addresses stay
    // Invalid UTF-8 is replaced before mapping: two such texts share a URID.
    EXPECT_EQ(map.map(map.handle, "urn:\xff"), map.map(map.handle, "urn:\xfe"));
    // A text with a zero character is kept as an empty C string.
    const std::uint32_t zero = table.map(std::string_view("urn:a\0b", 7));
    // The length of 7 takes the text past its zero character; the result is "" and not the "urn:a"
    // in front of the zero.
    EXPECT_STREQ(table.unmap(zero), "");
    EXPECT_EQ(table.unmap_text(2), "urn:b");
    EXPECT_FALSE(table.unmap_text(0));
}

TEST(Lv2UiWrites, TheOldestGoesWhenFull) {
    UiWriteQueue queue;
    // The loop runs to the limit inclusive, one write more than fits, so the write for port 0 is
    // pushed out.
    for (std::uint32_t i = 0; i <= lv2_ui_write_limit; ++i) {
        const float value = static_cast<float>(i);
        lv2_ui_write(&queue, i, 4, 0, &value);
    }
    // A null buffer and a null queue are both ignored. Had the first been queued, port 1 would
    // have been pushed out and the front check below would fail.
    lv2_ui_write(&queue, 1, 4, 0, nullptr);
    lv2_ui_write(nullptr, 1, 4, 0, &queue);
    EXPECT_EQ(queue.size(), lv2_ui_write_limit);
    std::vector<std::uint32_t> ports;
    // Draining visits the writes from oldest to newest and leaves the queue empty.
    EXPECT_TRUE(queue.try_drain([&](const Lv2UiWrite& w) { ports.push_back(w.port); }));
    ASSERT_EQ(ports.size(), lv2_ui_write_limit);
    EXPECT_EQ(ports.front(), 1u);
    EXPECT_EQ(ports.back(), lv2_ui_write_limit);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(Lv2State, StoreAndRetrieve) {
    UridTable table;
    const std::uint32_t key = table.map("urn:key");
    const std::uint32_t type = table.map("urn:type");
    Lv2StoreMap store{&table, {}};
    const char first[] = "one";
    const char second[] = "second";
    EXPECT_EQ(lv2_state_store(&store, key, first, 3, type, 1), LV2_STATE_SUCCESS);
    // Storing under the same key again replaces bytes and flags; the entry isn't added a second
    // time.
    EXPECT_EQ(lv2_state_store(&store, key, second, 6, type, 2), LV2_STATE_SUCCESS);
    // 99 was never mapped, so the type has no text to store under; key 0 fails in the same way.
    EXPECT_EQ(lv2_state_store(&store, key, first, 3, 99, 0), LV2_STATE_ERR_UNKNOWN);
    EXPECT_EQ(lv2_state_store(&store, 0, first, 3, type, 0), LV2_STATE_ERR_UNKNOWN);
    ASSERT_EQ(store.values.size(), 1u);
    // Values are filed under the key's text, not its number, because a URID only has meaning
    // within the table that gave it out.
    const Lv2StoredValue& stored = store.values.at("urn:key");
    EXPECT_EQ(stored.type, "urn:type");
    EXPECT_EQ(std::string(stored.bytes.begin(), stored.bytes.end()), "second");
    EXPECT_EQ(stored.flags, 2u);

    Lv2RestoreMap restore;
    restore[key] = {type, 5, {1, 2, 3}};
    std::size_t size = 0;
    std::uint32_t got_type = 0;
    std::uint32_t flags = 0;
    const auto* value = static_cast<const std::uint8_t*>(lv2_state_retrieve(&restore, key, &size, &got_type, &flags));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(got_type, type);
    EXPECT_EQ(flags, 5u);
    EXPECT_EQ(value[2], 3);
    // A marker value: a key that isn't found must leave the caller's size alone.
    size = 77;
    EXPECT_EQ(lv2_state_retrieve(&restore, type, &size, nullptr, nullptr), nullptr);
    EXPECT_EQ(size, 77u);
    // The three output pointers are optional, and the value is returned without them.
    EXPECT_NE(lv2_state_retrieve(&restore, key, nullptr, nullptr, nullptr), nullptr);
}

TEST(Lv2MessageRing, WrapsAndRefusesWhatDoesNotFit) {
    MessageRing ring(64);
    std::vector<std::uint8_t> out(64);
    std::uint8_t data[64] = {};
    for (int round = 0; round < 10; ++round) {
        // Filling with the round number makes bytes left over from an earlier round show up as
        // wrong values.
        std::memset(data, round, 40);
        ASSERT_TRUE(ring.push(data, 40));
        EXPECT_FALSE(ring.push(data, 21));  // 44 + 25 > 64
        // An empty message still takes 4 bytes for its length. A round therefore moves 48 bytes,
        // so ten rounds pass the end of the 64-byte ring several times.
        EXPECT_TRUE(ring.push(data, 0));
        ASSERT_EQ(ring.pop(out), 40u);
        EXPECT_EQ(out[0], round);
        EXPECT_EQ(out[39], round);
        // This is the empty message, whose length is 0; the next pop finds nothing and returns no
        // value, which is a different answer.
        EXPECT_EQ(ring.pop(out), 0u);
        EXPECT_FALSE(ring.pop(out));
    }
    // With 4 bytes for the length, 61 needs 65 and can't fit even in an empty ring, while 60 fills
    // it exactly.
    EXPECT_FALSE(ring.push(data, 61));
    EXPECT_TRUE(ring.push(data, 60));
}

TEST(EventOrder, StableByFrame) {
    std::vector<MidiEvent> events = {{5, 1}, {3, 2}, {5, 3}, {0, 4}, {3, 5}, {9, 6}};
    std::vector<const MidiEvent*> order;
    for (const auto& e : events) order.push_back(&e);
    // Only the pointers are reordered. The second number of each event marks its place in the
    // input, so ties show whether the sort is stable: frame 3 must give 2, 5 and frame 5 must give
    // 1, 3.
    sort_events_by_frame(order, 1);
    std::vector<int> statuses;
    for (const MidiEvent* e : order) statuses.push_back(e->status);
    EXPECT_EQ(statuses, (std::vector<int>{4, 2, 5, 1, 3, 6}));
    std::vector<const MidiEvent*> none;
    sort_events_by_frame(none, 1);
}

}  // namespace
}  // namespace ortle::plughost
