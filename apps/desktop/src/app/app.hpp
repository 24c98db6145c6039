#pragma once
// The application handle that every handler may take: the managed states and the way to the
// windows. One per running program (and one per in-process test program).

#include <string>
#include <string_view>
#include <utility>

#include "app/events.hpp"
#include "app/states.hpp"

namespace ortle::desktop {

class App {
public:
    explicit App(EventEmitter& emitter) : emitter_(emitter) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    ManagedStates& states() { return states_; }
    const ManagedStates& states() const { return states_; }

    // Sends an event to every window.
    void emit(std::string_view name, std::string payload_json) const { emitter_.emit(name, std::move(payload_json)); }

private:
    EventEmitter& emitter_;
    ManagedStates states_;
};

}  // namespace ortle::desktop
