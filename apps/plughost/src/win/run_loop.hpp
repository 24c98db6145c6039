#pragma once
// The main loop's registry of file-descriptor handlers and millisecond timers, for plug-ins that
// want their own descriptors watched or a periodic call on the main thread (a VST3 run loop, a
// CLAP host's timer and fd support). Only the main thread uses it; handlers run there, between
// the X events and the request of a loop turn, without the plug-in lock.
//
//   RunLoop& loop = main_run_loop();
//   const auto id = loop.add_timer(16, [] { repaint(); });
//   ... loop.remove_timer(id);
//
// A handler may add or remove entries (itself included) while it runs. An entry whose descriptor
// poll() finds closed (POLLNVAL) is removed after its handler was told. A timer fires at most once
// per turn and is next due one period after it fired; a period of 0 counts as 1 ms.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace ortle::plughost {

class RunLoop {
public:
    using Clock = std::chrono::steady_clock;
    // Gets the descriptor and what poll() reported for it (POLLIN, POLLOUT, POLLERR, POLLHUP …).
    using FdHandler = std::function<void(int fd, short revents)>;
    using TimerHandler = std::function<void()>;

    // At most this many descriptors and as many timers; past that an add answers 0.
    static constexpr std::size_t max_entries = 1024;

    // Watches `fd` for `events` (POLLIN, POLLOUT); the entry's id, never 0, or 0 when refused (a
    // negative descriptor, a full registry).
    std::uint64_t add_fd(int fd, short events, FdHandler handler);
    // Changes what an entry watches; false for an unknown id.
    bool modify_fd(std::uint64_t id, short events);
    bool remove_fd(std::uint64_t id);
    std::uint64_t add_timer(std::uint64_t period_ms, TimerHandler handler, Clock::time_point now = Clock::now());
    bool remove_timer(std::uint64_t id);

    // Appends one pollfd per watched descriptor; serve() takes them back in the same order.
    void append_poll_fds(std::vector<pollfd>& fds);
    // How long poll() may wait: `cap_ms`, or less when a timer is due sooner (0 when one is due).
    int wait_limit_ms(Clock::time_point now, int cap_ms) const;
    // Calls the handlers of the ready descriptors in `polled` (what append_poll_fds added, after
    // poll), then the timers due at `now`.
    void serve(std::span<const pollfd> polled, Clock::time_point now);

    std::size_t fd_count() const { return fds_.size(); }
    std::size_t timer_count() const { return timers_.size(); }

private:
    struct FdEntry {
        int fd = -1;
        short events = 0;
        std::shared_ptr<FdHandler> handler;
    };
    struct TimerEntry {
        Clock::duration period{};
        Clock::time_point due{};
        std::shared_ptr<TimerHandler> handler;
    };
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, FdEntry> fds_;
    std::map<std::uint64_t, TimerEntry> timers_;
    std::vector<std::uint64_t> polled_ids_;  // the entry of each pollfd that append_poll_fds gave
};

// The main thread's registry.
RunLoop& main_run_loop();

}  // namespace ortle::plughost
