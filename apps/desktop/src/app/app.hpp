#pragma once
// The application handle that every handler may take: the managed states and the way to the
// windows. One per running program (and one per in-process test program).

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/environment.hpp"
#include "app/events.hpp"
#include "app/states.hpp"
#include "app/windows.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::desktop {

// What the program was started with: its arguments (its own path first), the environment its
// folders come from, and the windows (none in the tests and the command driver).
struct AppPlatform {
    std::vector<std::string> arguments;
    Environment environment{Environment::Lookup{}};
    WindowControl* windows = nullptr;
};

class App {
public:
    explicit App(EventEmitter& emitter, AppPlatform platform = {})
        : emitter_(emitter), platform_(std::move(platform)) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    ManagedStates& states() { return states_; }
    const ManagedStates& states() const { return states_; }

    // Sends a declared event (events.hpp) to every window, its payload written by the payload
    // type's codec; a value of another type converts to the declared type first, or does not
    // compile.
    template <class Payload>
    void emit(const Event<Payload>& event, const std::type_identity_t<Payload>& payload) const {
        emitter_.emit(event.name, json::write_compact(payload));
    }
    // Sends a declared event whose payload is null.
    void emit(const Event<void>& event) const { emitter_.emit(event.name, "null"); }

    // The process's arguments, its own path first.
    const std::vector<std::string>& arguments() const { return platform_.arguments; }
    const Environment& environment() const { return platform_.environment; }
    // The windows, or nullptr where there are none.
    WindowControl* windows() const { return platform_.windows; }

private:
    EventEmitter& emitter_;
    AppPlatform platform_;
    ManagedStates states_;
};

}  // namespace ortle::desktop
