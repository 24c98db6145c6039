/*
 * Samples the summed health of the running slots on a thread of its own and compares each sample
 * with the one before to decide whether to call tell_. Only that thread touches the tracker, so
 * mutex_ guards nothing but stop_.
 */
#include "plugins/slots/slot_watch.hpp"

#include <cstdlib>
#include <utility>

#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

SlotHealth slot_health(PluginSlotTable& table) {
    auto locked = table.lock();
    SlotHealth health;
    for (const auto& [key, slot] : locked.data.running) {
        health.late_blocks += slot.host->late_blocks();
        health.stopped += slot.host->stopped()->load(std::memory_order_acquire) ? 1 : 0;
    }
    return health;
}

bool SlotHealthTracker::look(SlotHealth health, std::chrono::steady_clock::time_point now) {
    const std::optional<SlotHealth> last = std::exchange(last_, health);
    if (!last) return false;
    const bool stopped = health.stopped > last->stopped;
    // A slot that went lowers the sum; only a rise is a late chunk.
    const bool late = health.late_blocks > last->late_blocks;
    const bool begins = late && !late_last_;
    late_last_ = late;
    // With late chunks at every look, the first is told as a beginning and the next once 1000 ms
    // have passed. A stretch that ends and begins anew within that second is told at once, since
    // begins does not look at told_late_.
    const bool repeat = late && (!told_late_ || now - *told_late_ >= repeat_after);
    if (begins || repeat) told_late_ = now;
    return stopped || begins || repeat;
}

SlotHealthWatch::SlotHealthWatch(std::function<SlotHealth()> read, std::function<void()> tell,
                                 std::chrono::milliseconds every)
    : read_(std::move(read)), tell_(std::move(tell)), every_(every) {
    auto thread = base::start_thread("plughost-health", [this] { run(); });
    if (!thread) std::abort();  // the program cannot go on without threads
    thread_ = std::move(*thread);
}

SlotHealthWatch::~SlotHealthWatch() {
    {
        const std::lock_guard hold(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    (void)thread_.join();
}

void SlotHealthWatch::run() {
    std::unique_lock hold(mutex_);
    while (!stop_) {
        // Reading and telling run without the lock, so the destructor can set stop_ meanwhile; its
        // join still waits for a callback under way.
        hold.unlock();
        const SlotHealth health = read_();
        const bool tell = tracker_.look(health, std::chrono::steady_clock::now());
        if (tell) tell_();
        hold.lock();
        // The predicate is tested before sleeping, so a stop set during the callbacks ends the
        // loop without a further wait.
        wake_.wait_for(hold, every_, [this] { return stop_; });
    }
}

}  // namespace ortle::desktop
