/*
 * Checks that the real clock never returns early from a sleep, and that the fake clock moves
 * forward on request and ignores steps backwards. Both are tested on one thread, so no call may
 * depend on another thread to wake it.
 */
#include "ortle/base/clock.hpp"

#include "fake_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace ortle::base {
namespace {

using namespace std::chrono_literals;

TEST(Clock, TheRealClockSleepsUntilTheDeadline) {
    Clock& clock = real_clock();
    const std::int64_t start = clock.now_ns();
    const std::int64_t deadline = start + std::chrono::nanoseconds(5ms).count();
    clock.sleep_until(deadline);
    EXPECT_GE(clock.now_ns(), deadline);
    clock.sleep_until(start);  // a past deadline returns at once

    std::mutex mutex;
    std::condition_variable condition;
    std::unique_lock lock(mutex);
    // A condition variable can wake without cause, so the loop checks the time again after each
    // wait. Nothing notifies it, which leaves the deadline to end the loop.
    const std::int64_t wait_deadline = clock.now_ns() + std::chrono::nanoseconds(5ms).count();
    while (clock.now_ns() < wait_deadline) clock.wait_until(condition, lock, wait_deadline);
    EXPECT_TRUE(lock.owns_lock());
}

TEST(FakeClock, MovesOnlyForwardAndOnlyWhenTold) {
    testing::FakeClock clock(100);
    EXPECT_EQ(clock.now_ns(), 100);
    clock.advance(50);
    EXPECT_EQ(clock.now_ns(), 150);
    clock.advance(-10);
    clock.advance_to(120);
    EXPECT_EQ(clock.now_ns(), 150);
    clock.advance_to(1'000);
    EXPECT_EQ(clock.now_ns(), 1'000);
    clock.sleep_until(1'000);  // already reached: returns at once
    EXPECT_EQ(clock.waiting(), 0u);
    // With no thread waiting, the call gives up after its timeout and returns false.
    EXPECT_FALSE(clock.wait_for_waiting(1, 1ms));
}

}  // namespace
}  // namespace ortle::base
