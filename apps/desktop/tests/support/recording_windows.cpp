/*
 * Keeps a set of open labels and a log of calls under one mutex. Presenting or destroying is
 * logged even when the label isn't open, while exists() leaves no trace in the log.
 */
#include "recording_windows.hpp"

namespace ortle::desktop::testing {

bool RecordingWindows::exists(std::string_view label) {
    std::lock_guard lock(mutex_);
    return open_.contains(label);
}

bool RecordingWindows::present(std::string_view label) {
    std::lock_guard lock(mutex_);
    calls_.push_back("present " + std::string(label));
    return open_.contains(label);
}

bool RecordingWindows::destroy(std::string_view label) {
    std::lock_guard lock(mutex_);
    calls_.push_back("destroy " + std::string(label));
    auto it = open_.find(label);
    if (it == open_.end()) return false;
    // A second destroy of the same label is logged but returns false.
    open_.erase(it);
    return true;
}

std::vector<std::string> RecordingWindows::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::set<std::string, std::less<>> RecordingWindows::open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace ortle::desktop::testing
