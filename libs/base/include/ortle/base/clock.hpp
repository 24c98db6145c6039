#pragma once
// The clock that timed waits and periodic loops read, passed in so that tests can drive time by
// hand (a fake clock lives in the test support). A periodic loop is a tick function plus a thin
// loop around it: the loop only reads the clock and waits until the next deadline.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ortle::base {

class Clock {
public:
    virtual ~Clock() = default;

    // Nanoseconds on a monotonic scale that starts at an arbitrary point.
    virtual std::int64_t now_ns() const = 0;

    // Returns once now_ns() has reached `deadline_ns` (at once when it already has).
    virtual void sleep_until(std::int64_t deadline_ns) = 0;

    // Waits on `condition`, releasing `lock` meanwhile, until it is notified or `deadline_ns` is
    // reached; it may also return early, so callers check their condition and the time again.
    virtual void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                            std::int64_t deadline_ns) = 0;
};

// The system's monotonic clock (std::chrono::steady_clock); one for the whole program.
Clock& real_clock();

}  // namespace ortle::base
