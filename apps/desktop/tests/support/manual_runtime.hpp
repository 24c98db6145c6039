#pragma once
// A task runtime that only queues: the test decides when, and in which order, tasks run.

#include <cstddef>
#include <deque>
#include <mutex>

#include "dispatch/task.hpp"

namespace ortle::desktop::testing {

class ManualRuntime final : public TaskRuntime {
public:
    ~ManualRuntime() override;  // runs what is still queued, so that every call is answered
    void spawn(Task task) override;
    void spawn_blocking(Task task) override;

    std::size_t pending() const;
    std::size_t pending_blocking() const;
    // Runs the oldest (or the newest) queued pool task; false when none is queued.
    bool run_oldest();
    bool run_newest();
    // Runs the oldest queued blocking-work task; false when none is queued.
    bool run_blocking();
    // Runs everything, also what running hands on.
    void run_all();

private:
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
    std::deque<Task> blocking_;
};

}  // namespace ortle::desktop::testing
