// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// A pool of worker threads for an offline render (export, bounce, stems): made once per render,
// it runs independent work side by side (the rack's slots, each over a run of blocks or over one
// chunk) while the rendering thread takes a share itself, or mixes the run before, and waits for
// the rest. Results go to places each task owns; the caller joins them in a fixed order, so a
// render on the pool is bit-identical to one on a single thread. The live audio callback never
// uses a pool.
//
// Workers spin briefly between jobs and then sleep on a futex until the next job or the pool's
// end; a caller waiting for a job's last tasks spins briefly and then sleeps until the worker
// that ends the last one wakes it. A job's tasks are claimed one by one
// from a counter that carries the job's number, so a worker late from one job can never take a
// task of the next. While they run a job the workers are bound to the caller's rendering-thread
// state, which the tasks may read (sidechain keys, hardware inputs) but must not write, and use
// the caller's floating-point control (its flush-to-zero and rounding), so that a task's
// arithmetic is the same wherever it runs.

#include "ortle/base/result.hpp"
#include "ortle/base/thread.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ortle::audio {

struct RenderThreadState;

// Runs task `index` of the job on whatever thread claimed it.
using PoolTask = void (*)(void* context, std::size_t index);

class RenderPool {
public:
    // A pool of `threads` threads in all, the caller's included (workers: threads - 1, at most
    // 63); 0 or 1 gives a pool that runs every job on the caller.
    static base::Result<std::unique_ptr<RenderPool>> make(std::size_t threads);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    // The threads that run a job, the caller's included.
    std::size_t threads() const { return workers_.size() + 1; }

    // Runs task(context, i) once for every i below `count` and returns when all have ended.
    // Called from one thread at a time (the render's own).
    void run(std::size_t count, PoolTask task, void* context) noexcept;
    // The same job in two halves, so that the caller can do other work while the workers run
    // it: start hands the tasks to the workers and returns at once, wait runs the tasks no
    // worker has taken yet and returns when all have ended. One job at a time: every start is
    // followed by its wait before the next job. Without workers start runs the whole job.
    void start(std::size_t count, PoolTask task, void* context) noexcept;
    void wait() noexcept;

private:
    RenderPool() = default;
    void work() noexcept;
    // Claims and runs tasks of job `job` until none is left or the job has moved on.
    void drain(std::uint32_t job) noexcept;

    std::vector<base::Thread> workers_;
    // The job's number (high 32 bits) and the next unclaimed task (low 32 bits).
    std::atomic<std::uint64_t> claim_{0};
    std::atomic<std::uint32_t> job_{0}; // bumped for every job and once more at the end
    std::atomic<std::size_t> finished_{0};
    std::atomic<std::uint32_t> sleepers_{0};
    std::atomic<bool> caller_sleeps_{false}; // the caller waits for the job's last task asleep
    std::atomic<bool> stop_{false};
    // The job's own fields: written before its claim counter is published, read by a worker only
    // after it claimed one of the job's tasks.
    std::atomic<PoolTask> task_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<std::size_t> count_{0};
    std::atomic<RenderThreadState*> bound_{nullptr};
    std::atomic<std::uint32_t> control_{0}; // the caller's MXCSR
    std::uint32_t last_job_ = 0;
    std::size_t started_count_ = 0; // the started job's tasks; 0: none waits
};

} // namespace ortle::audio
