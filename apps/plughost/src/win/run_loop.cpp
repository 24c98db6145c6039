/*
 * Maps ids to descriptor handlers and timers and runs them for a poll loop. A turn calls
 * append_poll_fds, polls for at most wait_limit_ms, then hands the same pollfds to serve. Handlers
 * may change the registry while serve runs, so it works from lists of ids and looks each one up
 * again before calling.
 */
#include "win/run_loop.hpp"

#include <algorithm>

namespace ortle::plughost {

std::uint64_t RunLoop::add_fd(int fd, short events, FdHandler handler) {
    if (fd < 0 || !handler || fds_.size() >= max_entries) return 0;
    // Descriptors and timers draw from one counter and ids are not reused, so a stale id cannot
    // hit a newer entry.
    const std::uint64_t id = next_id_++;
    fds_.emplace(id, FdEntry{fd, events, std::make_shared<FdHandler>(std::move(handler))});
    return id;
}

bool RunLoop::modify_fd(std::uint64_t id, short events) {
    const auto found = fds_.find(id);
    if (found == fds_.end()) return false;
    found->second.events = events;
    return true;
}

bool RunLoop::remove_fd(std::uint64_t id) { return fds_.erase(id) != 0; }

std::uint64_t RunLoop::add_timer(std::uint64_t period_ms, TimerHandler handler, Clock::time_point now) {
    if (!handler || timers_.size() >= max_entries) return 0;
    const std::uint64_t id = next_id_++;
    // The clamp keeps the period between 1 ms and 24 hours; a period of 0 would leave the timer
    // due all the time.
    const auto period = std::chrono::milliseconds(std::clamp<std::uint64_t>(period_ms, 1, 86'400'000));
    timers_.emplace(id, TimerEntry{period, now + period, std::make_shared<TimerHandler>(std::move(handler))});
    return id;
}

bool RunLoop::remove_timer(std::uint64_t id) { return timers_.erase(id) != 0; }

void RunLoop::append_poll_fds(std::vector<pollfd>& fds) {
    // The ids match only the pollfds added by this call, so serve must get exactly that part of
    // the vector, without entries the caller put in front.
    polled_ids_.clear();
    for (const auto& [id, entry] : fds_) {
        fds.push_back(pollfd{entry.fd, entry.events, 0});
        polled_ids_.push_back(id);
    }
}

int RunLoop::wait_limit_ms(Clock::time_point now, int cap_ms) const {
    int limit = cap_ms;
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= now) return 0;
        // Rounds up: with 0.4 ms left, rounding down would give 0 and the loop would spin until
        // the timer is due. cap_ms should not be negative, since the minimum would then keep it
        // over a pending timer.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now).count();
        limit = static_cast<int>(std::min<long long>(limit, left));
    }
    return limit;
}

void RunLoop::serve(std::span<const pollfd> polled, Clock::time_point now) {
    // Handlers are held by a reference of their own while they run: one may remove itself.
    const std::vector<std::uint64_t> ids = polled_ids_;
    for (std::size_t i = 0; i < polled.size() && i < ids.size(); ++i) {
        if (polled[i].revents == 0) continue;
        const auto found = fds_.find(ids[i]);
        // An earlier handler in this turn may have removed the entry.
        if (found == fds_.end()) continue;
        const std::shared_ptr<FdHandler> handler = found->second.handler;
        // A descriptor closed behind the registry's back would wake every poll at once: its
        // handler hears of it once and the entry goes.
        if ((polled[i].revents & POLLNVAL) != 0) fds_.erase(found);
        (*handler)(polled[i].fd, polled[i].revents);
    }
    // Due ids are collected first because a handler may add or erase timers, which would upset a
    // walk over the map.
    std::vector<std::uint64_t> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= now) due.push_back(id);
    }
    for (const std::uint64_t id : due) {
        const auto found = timers_.find(id);
        if (found == timers_.end()) continue;
        // Counts from now and not from the old due time, so missed periods are not made up: a 16
        // ms timer due at 100 and served at 140 is next due at 156.
        found->second.due = now + found->second.period;
        const std::shared_ptr<TimerHandler> handler = found->second.handler;
        (*handler)();
    }
}

RunLoop& main_run_loop() {
    static RunLoop loop;
    return loop;
}

}  // namespace ortle::plughost
