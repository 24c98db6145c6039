#pragma once
// A clock that moves only when a test moves it, for periodic loops and timed waits under test.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ortle/base/clock.hpp"

namespace ortle::base::testing {

class FakeClock final : public Clock {
public:
    explicit FakeClock(std::int64_t start_ns = 0) : now_(start_ns) {}

    std::int64_t now_ns() const override;
    // Returns once a test has moved the clock to the deadline.
    void sleep_until(std::int64_t deadline_ns) override;
    // Waits on `condition` for a real millisecond at most, so that a moved clock is seen soon.
    void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                    std::int64_t deadline_ns) override;

    // Moves the clock forward by `ns` and wakes every waiter.
    void advance(std::int64_t ns);
    // Moves the clock forward to `ns` (never back) and wakes every waiter.
    void advance_to(std::int64_t ns);

    // How many threads now wait in sleep_until or wait_until for a deadline still ahead.
    std::size_t waiting() const;
    // Whether at least `count` threads came to wait on this clock within the real time `limit`.
    bool wait_for_waiting(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // the time or the number of waiters changed
    std::int64_t now_;
    std::size_t waiting_ = 0;
};

}  // namespace ortle::base::testing
