#pragma once
// An event emitter that keeps what it was given, in order, for tests to look at.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/events.hpp"

namespace ortle::desktop::testing {

struct RecordedEvent {
    std::string name;
    std::string payload;
    friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

class RecordingEmitter final : public EventEmitter {
public:
    void emit(std::string_view name, std::string payload_json) override;
    // The events sent so far, oldest first.
    std::vector<RecordedEvent> events() const;
    // The events named `name`, oldest first.
    std::vector<RecordedEvent> named(std::string_view name) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

}  // namespace ortle::desktop::testing
