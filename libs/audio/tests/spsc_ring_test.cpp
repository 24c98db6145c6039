/*
 * Drives the ring's two ends from a single thread, so the outcome of each step is exact: what a
 * full or an empty ring answers, how counts behave past the wrap, and when queued items are
 * destroyed. Tests of a working ring take both ends from one helper and then push, pop, discard or
 * move. Where ownership matters the items are smart pointers, because a use count or a null
 * pointer shows who holds an item.
 */
#include "ortle/audio/engine/spsc_ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/audio/engine/engine_command.hpp"

namespace ortle::audio {
namespace {

// Moves the pair out of the result, so callers can bind the two ends or move them on separately.
// Pass only a capacity that make accepts, since the result is dereferenced whatever the
// expectation finds; an ASSERT cannot stand in a function that returns a value.
template <class T>
SpscRing<T> ring(std::uint64_t capacity) {
    auto made = SpscRing<T>::make(capacity);
    EXPECT_TRUE(made) << capacity;
    return std::move(*made);
}

TEST(SpscRing, AcceptsExactlyItsCapacityAndHandsTheNextItemBack) {
    auto [producer, consumer] = ring<std::unique_ptr<int>>(4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(producer.push(std::make_unique<int>(i)));
    auto fifth = std::make_unique<int>(4);
    // The pointer is named so that it can be looked at afterwards: std::move is only a cast, and
    // push decides whether the item is really taken.
    EXPECT_FALSE(producer.push(std::move(fifth)));
    ASSERT_NE(fifth, nullptr) << "a refused item stays with the producer";
    EXPECT_EQ(*fifth, 4);
    EXPECT_EQ(producer.free_space(), 0u);

    auto first = consumer.pop();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, 0);
    // One pop has freed one slot, so the pointer refused above now goes in behind 1, 2 and 3,
    // which is why the loop expects 1 to 4.
    EXPECT_TRUE(producer.push(std::move(fifth)));
    for (int expected = 1; expected <= 4; ++expected) {
        auto item = consumer.pop();
        ASSERT_TRUE(item && *item);
        EXPECT_EQ(**item, expected);
    }
    EXPECT_FALSE(consumer.pop());
}

// Positions run modulo twice the capacity: every pattern of pushes and pops crosses the wrap
// many times without losing, repeating or reordering an item.
TEST(SpscRing, PositionsWrapWithoutLosingOrRepeating) {
    struct Case {
        std::uint64_t capacity;
        int burst;  // pushes before the pops that follow them
    };
    // A burst must not exceed its capacity, since every push is asserted. Capacity 7 with bursts
    // of 5 makes 500 pushes over 14 positions, so the wrap is crossed 35 times and at changing
    // places within the burst.
    const Case cases[] = {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 3}, {4, 4}, {7, 5}, {8, 8}};
    for (const Case& c : cases) {
        auto [producer, consumer] = ring<std::uint64_t>(c.capacity);
        std::uint64_t next_in = 0;
        std::uint64_t next_out = 0;
        for (int round = 0; round < 100; ++round) {
            for (int i = 0; i < c.burst; ++i) ASSERT_TRUE(producer.push(next_in++)) << c.capacity;
            // The loop below pops until the ring is empty, so every round starts from nothing and
            // the count is the burst alone.
            EXPECT_EQ(consumer.item_count(), static_cast<std::uint64_t>(c.burst));
            while (auto item = consumer.pop()) ASSERT_EQ(*item, next_out++) << c.capacity;
        }
        EXPECT_EQ(next_out, next_in);
        EXPECT_EQ(producer.free_space(), c.capacity);
    }
}

TEST(SpscRing, CountsItemsAcrossTheWrap) {
    auto [producer, consumer] = ring<int>(4);
    // Head ends in slot 3 (position 7), tail in slot 1 (position 1, wrapped past 7).
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(producer.push(i));
    // Both ends stand at position 4 after this, and at 7 after the next three pushes and pops.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(consumer.pop());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(producer.push(i));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(consumer.pop());
    // Two pushes carry the tail from 7 over 0 to 1. Tail minus head would be -6; adding the 8
    // positions gives the 2 items expected below.
    ASSERT_TRUE(producer.push(10));
    ASSERT_TRUE(producer.push(11));
    EXPECT_EQ(consumer.item_count(), 2u);
    EXPECT_EQ(producer.free_space(), 2u);
    EXPECT_EQ(consumer.pop(), 10);
    EXPECT_EQ(consumer.pop(), 11);
}

TEST(SpscRing, AdvanceDiscardsUpToTheQueuedItemsAndReleasesThem) {
    auto owner = std::make_shared<int>(0);
    auto [producer, consumer] = ring<std::shared_ptr<int>>(8);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(producer.push(owner));
    EXPECT_EQ(owner.use_count(), 6);
    // The owner and five queued copies made 6; dropping three copies leaves 3.
    EXPECT_EQ(consumer.advance(3), 3u);
    EXPECT_EQ(owner.use_count(), 3);
    // Asking for more than is queued is no error: the two that are left go, and the answer is the
    // number really dropped.
    EXPECT_EQ(consumer.advance(10), 2u);
    EXPECT_EQ(owner.use_count(), 1);
    EXPECT_EQ(consumer.advance(1), 0u);

    // Floats have no destructor to run, so this part checks only that a discard moves the position
    // correctly. Round 1 queues 3, 4 and 5, discards two and must then pop 5; the 15 items of all
    // rounds cross the wrap of the 8 positions.
    auto [samples_in, samples_out] = ring<float>(4);
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(samples_in.push(static_cast<float>(round * 3 + i)));
        EXPECT_EQ(samples_out.advance(2), 2u);
        EXPECT_EQ(samples_out.pop(), static_cast<float>(round * 3 + 2));
    }
}

// The end dropped last destroys what is still queued, exactly once, whichever end it is.
TEST(SpscRing, TheLastEndReleasesQueuedItemsOnce) {
    struct Case {
        const char* name;
        bool consumer_first;
        int pushed;
        int popped;
    };
    const Case cases[] = {
        {"consumer first, items queued", true, 3, 1},
        {"producer first, items queued", false, 3, 1},
        {"consumer first, empty", true, 2, 2},
        {"producer first, full", false, 4, 0},
    };
    for (const Case& c : cases) {
        auto owner = std::make_shared<int>(0);
        auto made = ring<std::shared_ptr<int>>(4);
        // Each end gets its own variable so that it can be dropped separately from the other.
        auto producer = std::move(made.producer);
        auto consumer = std::move(made.consumer);
        for (int i = 0; i < c.pushed; ++i) ASSERT_TRUE(producer.push(owner)) << c.name;
        for (int i = 0; i < c.popped; ++i) ASSERT_TRUE(consumer.pop()) << c.name;
        // One reference is the owner's and each queued item adds one: 3 pushed and 1 popped gives
        // 3.
        EXPECT_EQ(owner.use_count(), 1 + c.pushed - c.popped) << c.name;
        // Moving an end into a variable of an inner block destroys it at the closing brace, so the
        // test picks the order instead of leaving it to the end of the iteration.
        if (c.consumer_first) {
            { auto gone = std::move(consumer); }
            EXPECT_EQ(owner.use_count(), 1 + c.pushed - c.popped) << c.name << ": the first end frees nothing";
            { auto gone = std::move(producer); }
        } else {
            { auto gone = std::move(producer); }
            EXPECT_EQ(owner.use_count(), 1 + c.pushed - c.popped) << c.name << ": the first end frees nothing";
            if (c.pushed > c.popped) {
                // The popped copy dies with this block. With four queued, three remain for the
                // consumer's own end to release.
                auto item = consumer.pop();
                EXPECT_TRUE(item && *item == owner) << c.name << ": the consumer still reads what was queued";
            }
            { auto gone = std::move(consumer); }
        }
        EXPECT_EQ(owner.use_count(), 1) << c.name;
    }
}

TEST(SpscRing, MovedEndsKeepTheirPlace) {
    auto [producer, consumer] = ring<std::string>(2);
    ASSERT_TRUE(producer.push(std::string("a")));
    RingProducer<std::string> moved_producer = std::move(producer);
    // Starts without a ring so that move assignment is tested here, and move construction on the
    // producer above.
    RingConsumer<std::string> moved_consumer;
    moved_consumer = std::move(consumer);
    EXPECT_FALSE(producer);
    EXPECT_TRUE(moved_producer);
    ASSERT_TRUE(moved_producer.push(std::string("b")));
    // The first string went in before the moves and the second after them, so getting both in
    // order shows that the positions and the items moved along.
    EXPECT_EQ(moved_consumer.pop(), "a");
    EXPECT_EQ(moved_consumer.pop(), "b");
    EXPECT_EQ(moved_consumer.capacity(), 2u);
}

TEST(SpscRing, RefusesCapacitiesThatDoNotFit) {
    EXPECT_FALSE(SpscRing<int>::make(0));
    // Eight bytes for each of 4611686018427387903 items is almost 2^65 bytes, more than a 64-bit
    // size can hold.
    auto huge = SpscRing<std::uint64_t>::make(std::numeric_limits<std::uint64_t>::max() / 4);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "A ring of 4611686018427387903 items does not fit in memory.");
    // 2^63 one-byte items still have a byte count that fits 64 bits, but twice the capacity, the
    // range of the positions, is 2^64 and does not.
    EXPECT_FALSE(SpscRing<char>::make(std::numeric_limits<std::uint64_t>::max() / 2 + 1));
}

// The ends do their work in storage made with the ring: no push, pop, count or discard
// allocates or frees, whatever the items own.
TEST(SpscRing, OperationsAllocateNothing) {
    auto samples = ring<float>(8);
    auto commands = ring<EngineCommand>(4);
    auto boxes = ring<std::unique_ptr<int>>(4);
    std::vector<EngineCommand> outgoing;
    for (int i = 0; i < 3; ++i) outgoing.emplace_back(cmd::Play{1.0, std::vector<std::uint16_t>(64, 2)});
    auto box = std::make_unique<int>(7);
    std::vector<std::optional<EngineCommand>> received;
    // Room for the three results is reserved up front, because a vector growing inside the counted
    // part would show up as an allocation.
    received.reserve(3);
    std::optional<std::unique_ptr<int>> received_box;

    base::testing::AllocationCounter counter;
    for (int round = 0; round < 20; ++round) {
        // Five go in, two are discarded and three popped, so 20 rounds send 100 items through 8
        // slots and the wrap is part of what is counted.
        for (int i = 0; i < 5; ++i) samples.producer.push(static_cast<float>(i));
        (void)samples.consumer.item_count();
        (void)samples.consumer.advance(2);
        while (samples.consumer.pop()) {
        }
        (void)samples.producer.free_space();
    }
    for (EngineCommand& c : outgoing) commands.producer.push(std::move(c));
    for (int i = 0; i < 3; ++i) received.push_back(commands.consumer.pop());
    boxes.producer.push(std::move(box));
    received_box = boxes.consumer.pop();
    // Both counts are checked before the last comparison, which builds a vector and so allocates.
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    ASSERT_TRUE(received_box && *received_box);
    EXPECT_EQ(**received_box, 7);
    EXPECT_EQ(std::get<cmd::Play>(received[2]->payload).tracks, std::vector<std::uint16_t>(64, 2));
}

}  // namespace
}  // namespace ortle::audio
