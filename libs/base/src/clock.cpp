/*
 * Supplies the real clock, in which readings, sleeps and condition waits all use
 * std::chrono::steady_clock, so a deadline is a now_ns() value plus a delay and does not move when
 * the system date is changed.
 */
#include "ortle/base/clock.hpp"

#include <chrono>
#include <thread>

namespace ortle::base {
namespace {

using Steady = std::chrono::steady_clock;

Steady::time_point to_time_point(std::int64_t ns) {
    return Steady::time_point(std::chrono::duration_cast<Steady::duration>(std::chrono::nanoseconds(ns)));
}

class RealClock final : public Clock {
public:
    std::int64_t now_ns() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
    }

    void sleep_until(std::int64_t deadline_ns) override { std::this_thread::sleep_until(to_time_point(deadline_ns)); }

    // May return before the deadline, on a notify or spuriously, so the caller rechecks its
    // condition.
    void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                    std::int64_t deadline_ns) override {
        condition.wait_until(lock, to_time_point(deadline_ns));
    }
};

}  // namespace

Clock& real_clock() {
    static RealClock clock;
    return clock;
}

}  // namespace ortle::base
