/*
 * Tests Guarded with several threads: that holders exclude one another, that a holder left by an
 * exception poisons the lock for later holders on other threads, and that try_lock returns at
 * once. Channels fix the order of events instead of sleeps: one message says the lock is held, and
 * another message, or the end of a channel, lets the holder go on. Results are read after joining
 * the holder or through a channel.
 */
#include "ortle/base/guarded.hpp"
#include "ortle/base/channel.hpp"
#include "ortle/base/thread.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

TEST(GuardedConcurrency, ManyHoldersChangeTheValueOneAtATime) {
    struct Counts {
        long a = 0;
        long b = 0;
    };
    constexpr int threads = 8;
    constexpr int rounds = 5000;
    Guarded<Counts> counts;
    std::vector<Thread> started;
    for (int t = 0; t < threads; ++t) {
        auto thread = start_thread("test-holder", [&counts] {
            for (int i = 0; i < rounds; ++i) {
                auto guard = counts.lock();
                ++guard->a;
                // Both fields change under one lock. Two threads inside at once could lose an
                // increment or leave b out of step; with 8 threads of 5000 rounds the end must be
                // a = 40000 and b = 80000.
                guard->b = guard->a * 2;
            }
        });
        ASSERT_TRUE(thread) << thread.error();
        started.push_back(std::move(*thread));
    }
    for (Thread& t : started) EXPECT_TRUE(t.join());
    auto guard = counts.lock();
    EXPECT_FALSE(guard.poisoned());
    EXPECT_EQ(guard->a, long{threads} * rounds);
    EXPECT_EQ(guard->b, 2 * guard->a);
}

TEST(GuardedConcurrency, AHolderFailingOnOneThreadPoisonsTheLockForTheOthers) {
    Guarded<std::string> recorder("idle");
    // The first channel tells the main thread that the lock is taken; the second keeps the failing
    // thread inside the lock until the waiters have been started.
    auto [holding_tx, holding_rx] = channel<int>();
    auto [go_tx, go_rx] = channel<int>();
    auto failing = start_thread("test-failing", [&recorder, holding = holding_tx, go = go_rx] {
        auto guard = recorder.lock();
        *guard = "half-written";
        (void)holding.send(1);
        (void)go.receive();
        // Unwinding destroys the guard and so poisons the lock; the exception then leaves the
        // thread's function and comes back as the error of join.
        throw std::runtime_error("disk full");
    });
    ASSERT_TRUE(failing);
    ASSERT_TRUE(holding_rx.receive());

    // These wait for the lock while the failing holder still has it.
    auto [seen_tx, seen_rx] = channel<std::string>();
    std::vector<Thread> waiters;
    for (int i = 0; i < 4; ++i) {
        // Each waiter owns a copy of the sender, and that copy goes when its closure is destroyed.
        auto thread = start_thread("test-waiter", [&recorder, seen = seen_tx] {
            auto guard = recorder.lock();
            (void)seen.send(guard.poisoned() ? "recorder poisoned: " + *guard : "not poisoned");
        });
        ASSERT_TRUE(thread) << thread.error();
        waiters.push_back(std::move(*thread));
    }
    { auto mine = std::move(seen_tx); }
    { auto go = std::move(go_tx); }

    // The only go sender was dropped just above without sending, which ends the failing thread's
    // receive and lets it throw.
    auto joined = failing->join();
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error(), "disk full");
    int seen = 0;
    // receive gives nothing once the last sender is gone. Were the main thread's own sender still
    // alive here, the loop would not end after the fourth text.
    while (auto text = seen_rx.receive()) {
        EXPECT_EQ(*text, "recorder poisoned: half-written");
        ++seen;
    }
    EXPECT_EQ(seen, 4);
    EXPECT_TRUE(recorder.is_poisoned());
}

// try_lock never waits: it gives nothing while another thread holds the lock, and a guard (that
// still tells of a failed holder) once the lock is free.
TEST(GuardedConcurrency, TryLockGivesNothingWhileAnotherThreadHoldsTheLock) {
    Guarded<int> value(0);
    auto [held_tx, held_rx] = channel<bool>();
    auto [release_tx, release_rx] = channel<bool>();
    auto holder = start_thread("test-holder", [&value, held = held_tx, release = release_rx] {
        // The try block encloses the guard's scope, so the guard is destroyed by unwinding and
        // poisons the lock, yet the thread itself ends normally and its join succeeds.
        try {
            auto guard = value.lock();
            *guard = 1;
            (void)held.send(true);
            (void)release.receive();
            throw std::runtime_error("holder fails");
        } catch (const std::runtime_error&) {
        }
    });
    ASSERT_TRUE(holder) << holder.error();
    ASSERT_TRUE(held_rx.receive());
    // The holder has reported and now waits in receive, so the lock is surely taken at this point.
    EXPECT_FALSE(value.try_lock().has_value());
    (void)release_tx.send(true);
    ASSERT_TRUE(holder->join());
    auto guard = value.try_lock();
    ASSERT_TRUE(guard.has_value());
    EXPECT_TRUE(guard->poisoned());
    // The first star opens the optional, the second reaches the value through the guard.
    EXPECT_EQ(**guard, 1);
}

}  // namespace
}  // namespace ortle::base
