#include "ortle/audio/engine/spsc_ring.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace ortle::audio {
namespace {

// Waits a moment for the other thread: a short spin first, then the processor is given up.
void back_off(int& spins) {
    if (++spins < 64) {
        __builtin_ia32_pause();
    } else {
        spins = 0;
        std::this_thread::yield();
    }
}

// A producer thread and a consumer thread through rings so small that their positions wrap
// tens of thousands of times: every item arrives, once, in order.
TEST(SpscRingConcurrency, TinyRingsWrapManyTimes) {
    for (std::uint64_t capacity : {1u, 2u, 3u, 7u}) {
        // Each hand-over through a one-item ring may cost a switch between the threads (under
        // ThreadSanitizer on a loaded machine, a scheduler tick), so the counts stay modest.
        const std::uint64_t kItems = capacity == 1 ? 1 << 15 : 1 << 16;
        auto ring = std::move(*SpscRing<std::uint64_t>::make(capacity));
        std::thread producer([p = std::move(ring.producer), kItems]() mutable {
            int spins = 0;
            for (std::uint64_t i = 0; i < kItems; ++i) {
                std::uint64_t item = i;
                while (!p.push(std::move(item))) back_off(spins);
            }
        });
        std::uint64_t expected = 0;
        std::uint64_t wrong = 0;
        int spins = 0;
        while (expected < kItems) {
            if (auto item = ring.consumer.pop()) {
                if (*item != expected) ++wrong;
                expected = *item + 1;
            } else {
                back_off(spins);
            }
        }
        producer.join();
        EXPECT_EQ(wrong, 0u) << "capacity " << capacity;
        EXPECT_FALSE(ring.consumer.pop()) << "capacity " << capacity;
    }
}

// Items that own memory change hands across threads: nothing leaks or is freed twice.
TEST(SpscRingConcurrency, OwnedItemsCrossThreads) {
    constexpr int kItems = 100000;
    auto ring = std::move(*SpscRing<std::unique_ptr<int>>::make(3));
    std::thread producer([p = std::move(ring.producer)]() mutable {
        int spins = 0;
        for (int i = 0; i < kItems; ++i) {
            auto item = std::make_unique<int>(i);
            while (!p.push(std::move(item))) back_off(spins);
        }
    });
    int expected = 0;
    int spins = 0;
    while (expected < kItems) {
        if (auto item = ring.consumer.pop()) {
            ASSERT_TRUE(*item);
            ASSERT_EQ(**item, expected);
            ++expected;
        } else {
            back_off(spins);
        }
    }
    producer.join();
}

// Both ends dropped at once on two threads: the block and every queued item go exactly once.
TEST(SpscRingConcurrency, BothEndsDroppedFromTwoThreads) {
    for (int round = 0; round < 500; ++round) {
        auto owner = std::make_shared<int>(round);
        auto ring = std::move(*SpscRing<std::shared_ptr<int>>::make(8));
        const int queued = round % 9;
        for (int i = 0; i < queued; ++i) ASSERT_TRUE(ring.producer.push(owner));
        std::atomic<int> ready{0};
        auto drop_when_both_ready = [&ready](auto end) {
            ready.fetch_add(1);
            int spins = 0;
            while (ready.load() < 2) back_off(spins);
            end = {};
        };
        std::thread a(drop_when_both_ready, std::move(ring.producer));
        std::thread b(drop_when_both_ready, std::move(ring.consumer));
        a.join();
        b.join();
        ASSERT_EQ(owner.use_count(), 1) << "round " << round;
    }
}

}  // namespace
}  // namespace ortle::audio
