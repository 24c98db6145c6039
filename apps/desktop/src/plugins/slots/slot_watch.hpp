#pragma once
// The watch over the running slots' health between the page's status polls: the audio thread
// only counts a host's late chunks and raises its stopped flag, and tells no one. A thread of the
// watch reads those every 50 ms and calls `tell` (the program emits plugin-status-changed) when a
// stretch of late chunks begins, at most once a second while it lasts, and when a host has
// stopped since the last look, so that the page shows it at once, not at its next poll.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "ortle/base/thread.hpp"

namespace ortle::desktop {

class PluginSlotTable;

// What the watch reads of the running slots: their late chunks and how many have stopped.
struct SlotHealth {
    std::uint64_t late_blocks = 0;
    std::uint64_t stopped = 0;
};

// The sums over the table's running slots, under its lock.
SlotHealth slot_health(PluginSlotTable& table);

// The decision of each look, apart from its thread.
class SlotHealthTracker {
public:
    static constexpr std::chrono::milliseconds repeat_after{1000};

    // Whether this look is to be told: a host stopped since the last look, or late chunks were
    // counted since it while none were at the look before (a stretch begins) or none was told
    // for repeat_after. The first look only takes its numbers.
    bool look(SlotHealth health, std::chrono::steady_clock::time_point now);

private:
    std::optional<SlotHealth> last_;
    bool late_last_ = false;
    std::optional<std::chrono::steady_clock::time_point> told_late_;
};

class SlotHealthWatch {
public:
    static constexpr std::chrono::milliseconds period{50};

    SlotHealthWatch(std::function<SlotHealth()> read, std::function<void()> tell,
                    std::chrono::milliseconds every = period);
    ~SlotHealthWatch();  // the thread ends; no call after this returns
    SlotHealthWatch(const SlotHealthWatch&) = delete;
    SlotHealthWatch& operator=(const SlotHealthWatch&) = delete;

private:
    void run();

    std::function<SlotHealth()> read_;
    std::function<void()> tell_;
    std::chrono::milliseconds every_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    SlotHealthTracker tracker_;
    base::Thread thread_;
};

}  // namespace ortle::desktop
