#include "fake_clock.hpp"

#include <chrono>

namespace ortle::base::testing {

std::int64_t FakeClock::now_ns() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void FakeClock::sleep_until(std::int64_t deadline_ns) {
    std::unique_lock lock(mutex_);
    if (now_ >= deadline_ns) return;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= deadline_ns; });
    --waiting_;
    changed_.notify_all();
}

void FakeClock::wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                           std::int64_t deadline_ns) {
    {
        std::lock_guard own(mutex_);
        if (now_ >= deadline_ns) return;
        ++waiting_;
        changed_.notify_all();
    }
    // The caller's condition is notified by its own side; a moved clock cannot reach it without
    // taking the caller's lock, so the wait is cut short and the caller reads the time again.
    condition.wait_for(lock, std::chrono::milliseconds(1));
    std::lock_guard own(mutex_);
    --waiting_;
    changed_.notify_all();
}

void FakeClock::advance(std::int64_t ns) {
    std::lock_guard lock(mutex_);
    if (ns > 0) now_ += ns;
    changed_.notify_all();
}

void FakeClock::advance_to(std::int64_t ns) {
    std::lock_guard lock(mutex_);
    if (ns > now_) now_ = ns;
    changed_.notify_all();
}

std::size_t FakeClock::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool FakeClock::wait_for_waiting(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
}

}  // namespace ortle::base::testing
