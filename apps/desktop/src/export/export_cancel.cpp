/*
 * Shares one stop flag with each render and keeps only weak pointers to them, both methods working
 * under one mutex.
 */
#include "export/export_cancel.hpp"

#include <algorithm>

namespace ortle::desktop {

std::shared_ptr<std::atomic<bool>> ExportCancel::start_render() {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    const std::lock_guard lock(mutex_);
    // Pruning here keeps the list short even if nothing is ever cancelled.
    std::erase_if(flags_, [](const auto& weak) { return weak.expired(); });
    flags_.push_back(flag);
    return flag;
}

void ExportCancel::cancel_all() {
    const std::lock_guard lock(mutex_);
    std::erase_if(flags_, [](const auto& weak) {
        const auto flag = weak.lock();
        if (!flag) return true;
        flag->store(true, std::memory_order_relaxed);
        return false;
    });
}

}  // namespace ortle::desktop
