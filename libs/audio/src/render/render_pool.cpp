// The render pool. run and wait are called on the rendering thread (an audio thread) and neither
// allocate, lock nor do I/O; wait sleeps on an atomic only for the pool's own workers of the block.
#include "ortle/audio/render/render_pool.hpp"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "ortle/audio/graph/render_thread.hpp"

namespace ortle::audio {
namespace {

// About 20-50 µs of spinning before a worker sleeps: longer than the gap between two chunks of
// a busy render, short enough that an idle pool costs nothing.
constexpr int kSpins = 2000;
// The caller's wait for the last tasks spins this long before it sleeps until the last one ends
// (a run of slots can take milliseconds; a caller spinning through them would take a core from
// its own workers on a busy machine).
constexpr int kWaitSpins = 4000;
constexpr std::size_t kMostWorkers = 63;

void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

constexpr std::uint64_t kTaskMask = 0xffffffffu;

std::uint32_t float_control() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

// The calling thread's floating-point control set to `control` while the guard lives.
class FloatControl {
public:
    explicit FloatControl(std::uint32_t control) noexcept
        : saved_(float_control()) {
#if defined(__x86_64__) || defined(__i386__)
        if (control != saved_)
            _mm_setcsr(control);
#else
        (void)control;
#endif
    }
    ~FloatControl() {
#if defined(__x86_64__) || defined(__i386__)
        if (float_control() != saved_)
            _mm_setcsr(saved_);
#endif
    }
    FloatControl(const FloatControl&) = delete;
    FloatControl& operator=(const FloatControl&) = delete;

private:
    std::uint32_t saved_;
};

} // namespace

base::Result<std::unique_ptr<RenderPool>> RenderPool::make(std::size_t threads) {
    std::unique_ptr<RenderPool> pool(new RenderPool());
    const std::size_t workers = std::min(threads > 1 ? threads - 1 : 0, kMostWorkers);
    pool->workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        RenderPool* self = pool.get();
        auto started = base::start_thread("render-pool", [self] { self->work(); });
        if (!started)
            return base::fail("The render's worker threads could not be started: " + started.error());
        pool->workers_.push_back(std::move(*started));
    }
    return pool;
}

RenderPool::~RenderPool() {
    stop_.store(true, std::memory_order_release);
    job_.fetch_add(1, std::memory_order_seq_cst);
    job_.notify_all();
    for (base::Thread& worker : workers_)
        (void)worker.join();
}

void RenderPool::drain(std::uint32_t job) noexcept {
    std::uint64_t claim = claim_.load(std::memory_order_acquire);
    for (;;) {
        if ((claim >> 32) != job)
            return;
        const std::uint64_t index = claim & kTaskMask;
        if (index >= count_.load(std::memory_order_relaxed))
            return;
        if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
            continue;
        }
        // The claim holds the job open: its fields stay as they are until this task is counted.
        RenderThreadState* bound = bound_.load(std::memory_order_relaxed);
        const PoolTask task = task_.load(std::memory_order_relaxed);
        void* context = context_.load(std::memory_order_relaxed);
        const FloatControl control(control_.load(std::memory_order_relaxed));
        if (bound != nullptr && render_thread_state() != bound) {
            const RenderThreadScope scope(*bound);
            task(context, static_cast<std::size_t>(index));
        } else {
            task(context, static_cast<std::size_t>(index));
        }
        const std::size_t done = finished_.fetch_add(1, std::memory_order_seq_cst) + 1;
        if (done == count_.load(std::memory_order_relaxed) && caller_sleeps_.load(std::memory_order_seq_cst))
            finished_.notify_all();
        claim = claim_.load(std::memory_order_acquire);
    }
}

void RenderPool::work() noexcept {
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t job = job_.load(std::memory_order_acquire);
        for (int spin = 0; job == seen && spin < kSpins; ++spin) {
            relax();
            job = job_.load(std::memory_order_acquire);
        }
        if (job == seen) {
            // The caller bumps the job before it looks for sleepers; a sleeper counted first sees
            // the bump in its wait and does not sleep through it.
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            job_.wait(seen, std::memory_order_seq_cst);
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            continue;
        }
        seen = job;
        if (stop_.load(std::memory_order_acquire))
            return;
        drain(job);
    }
}

void RenderPool::run(std::size_t count, PoolTask task, void* context) noexcept {
    if (count == 1) {
        task(context, 0);
        return;
    }
    start(count, task, context);
    wait();
}

void RenderPool::start(std::size_t count, PoolTask task, void* context) noexcept {
    started_count_ = 0;
    if (count == 0)
        return;
    if (workers_.empty() || count > kTaskMask) {
        for (std::size_t i = 0; i < count; ++i)
            task(context, i);
        return;
    }
    const std::uint32_t job = ++last_job_ == 0 ? ++last_job_ : last_job_;
    finished_.store(0, std::memory_order_relaxed);
    task_.store(task, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    count_.store(count, std::memory_order_relaxed);
    bound_.store(render_thread_state(), std::memory_order_relaxed);
    control_.store(float_control(), std::memory_order_relaxed);
    claim_.store(static_cast<std::uint64_t>(job) << 32, std::memory_order_release);
    job_.store(job, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0)
        job_.notify_all();
    started_count_ = count;
}

void RenderPool::wait() noexcept {
    const std::size_t count = started_count_;
    if (count == 0)
        return;
    started_count_ = 0;
    drain(last_job_);
    for (int spin = 0; spin < kWaitSpins; ++spin) {
        if (finished_.load(std::memory_order_acquire) >= count)
            return;
        relax();
    }
    // The worker that ends the last task looks for the sleeping caller after counting it; the
    // caller says it sleeps before it looks at the count, so one of them sees the other.
    caller_sleeps_.store(true, std::memory_order_seq_cst);
    for (std::size_t seen = finished_.load(std::memory_order_seq_cst); seen < count;
         seen = finished_.load(std::memory_order_seq_cst)) {
        finished_.wait(seen, std::memory_order_seq_cst);
    }
    caller_sleeps_.store(false, std::memory_order_relaxed);
}

} // namespace ortle::audio
