#pragma once
// How the back end talks to the windows without being asked: named events with a JSON payload.
// The shell evaluates each event in every window; the command driver prints it; the tests
// record it.

#include <string>
#include <string_view>

namespace ortle::desktop {

class EventEmitter {
public:
    virtual ~EventEmitter() = default;
    // Sends the event `name` (lower case with hyphens, "document-changed") with its payload, the
    // compact JSON text written once for every window. Safe to call from any thread.
    virtual void emit(std::string_view name, std::string payload_json) = 0;
};

}  // namespace ortle::desktop
