#pragma once
// A wake-up token between one thread that parks and any thread that wakes it, on a futex. A
// wake that comes before the park makes the next park return at once, so no wake is lost; the
// waker makes a system call only when the thread is really parked. `unpark` takes no lock and
// allocates nothing, so the audio thread may call it.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace ortle::audio::midi_detail {

class Parker {
public:
    // Waits until woken or until `limit` has passed (a wake-up may also be spurious).
    void park_for(std::chrono::nanoseconds limit) noexcept {
        // notified → empty: return at once; empty → parked: wait.
        if (state_.fetch_sub(1, std::memory_order_acquire) == kNotified) return;
        timespec timeout{};
        timeout.tv_sec = static_cast<std::time_t>(limit.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(limit.count() % 1'000'000'000);
        if (state_.load(std::memory_order_acquire) == kParked) {
            ::syscall(SYS_futex, reinterpret_cast<std::int32_t*>(&state_), FUTEX_WAIT_PRIVATE, kParked, &timeout,
                      nullptr, 0);
        }
        state_.exchange(kEmpty, std::memory_order_acquire);
    }

    // Wakes the parked thread, or makes its next park return at once.
    void unpark() noexcept {
        if (state_.exchange(kNotified, std::memory_order_release) == kParked) {
            ::syscall(SYS_futex, reinterpret_cast<std::int32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        }
    }

private:
    static constexpr std::int32_t kParked = -1;
    static constexpr std::int32_t kEmpty = 0;
    static constexpr std::int32_t kNotified = 1;
    static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t));
    std::atomic<std::int32_t> state_{kEmpty};
};

}  // namespace ortle::audio::midi_detail
