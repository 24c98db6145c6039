#pragma once
// ExportCancel, the managed state through which `cancel_export` stops renders: every export
// and bounce registers a flag of its own when its render starts, and a cancel raises every flag
// registered at that moment. A render that starts after a cancel gets a fresh flag, so it runs;
// a render that starts just before a cancel is stopped by it, whatever else starts meanwhile.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ortle::desktop {

class ExportCancel {
public:
    // The flag of one render, false; registered for as long as the render holds it.
    std::shared_ptr<std::atomic<bool>> start_render();
    // Raises the flag of every render that holds one (plain stores), and forgets the flags of
    // renders that are over.
    void cancel_all();

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<std::atomic<bool>>> flags_;
};

}  // namespace ortle::desktop
