/*
 * Holds tasks in two queues, one for pool work and one for blocking work, until the test runs them
 * on its own thread. One mutex guards both queues and is held only while a task is put in or taken
 * out.
 */
#include "manual_runtime.hpp"

#include <utility>

namespace ortle::desktop::testing {

ManualRuntime::~ManualRuntime() { run_all(); }

void ManualRuntime::spawn(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

void ManualRuntime::spawn_blocking(Task task) {
    std::lock_guard lock(mutex_);
    blocking_.push_back(std::move(task));
}

std::size_t ManualRuntime::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::size_t ManualRuntime::pending_blocking() const {
    std::lock_guard lock(mutex_);
    return blocking_.size();
}

namespace {
// Moves the task out under the lock and leaves running it to the caller, after the lock is gone. A
// running task can therefore spawn another; with the lock still held, that would deadlock.
bool take(std::mutex& m, std::deque<Task>& q, bool newest, Task& out) {
    std::lock_guard lock(m);
    if (q.empty()) return false;
    if (newest) {
        out = std::move(q.back());
        q.pop_back();
    } else {
        out = std::move(q.front());
        q.pop_front();
    }
    return true;
}
}  // namespace

bool ManualRuntime::run_oldest() {
    Task t;
    if (!take(mutex_, tasks_, false, t)) return false;
    t();
    return true;
}

bool ManualRuntime::run_newest() {
    Task t;
    if (!take(mutex_, tasks_, true, t)) return false;
    t();
    return true;
}

bool ManualRuntime::run_blocking() {
    Task t;
    if (!take(mutex_, blocking_, false, t)) return false;
    t();
    return true;
}

// Blocking work runs only when no pool task is left. With A and B queued and X blocking, the order
// is A, B, X; if X spawns C, C runs before the next blocking task.
void ManualRuntime::run_all() {
    while (run_oldest() || run_blocking()) {
    }
}

}  // namespace ortle::desktop::testing
