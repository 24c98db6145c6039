/*
 * Guards one event list with a mutex, so a test can read it while other threads emit. The queries
 * hand back copies taken under the lock; events emitted later don't show in a copy already taken.
 */
#include "recording_emitter.hpp"

#include <utility>

namespace ortle::desktop::testing {

void RecordingEmitter::emit(std::string_view name, std::string payload_json) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), std::move(payload_json)});
}

std::vector<RecordedEvent> RecordingEmitter::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<RecordedEvent> RecordingEmitter::named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const RecordedEvent& e : events_)
        if (e.name == name) out.push_back(e);
    return out;
}

void RecordingEmitter::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace ortle::desktop::testing
