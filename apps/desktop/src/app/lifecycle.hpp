#pragma once
// The program's life around its event loop: the set-up hook that runs once when the loop
// starts, the window-event handler, and the clean-up at exit. Subsystems put their own steps
// into the numbered places of the hook and of the exit as they are built; every step handles
// its own failures, and the next step always runs.
//
// Set-up hook, in this order:
//   1  the application data folder's crash marker (whether the last run ended cleanly)
//   2  the managed state UnexpectedExit with that answer
//   3–8 the subsystems' steps (audio threads, plug-in packs, plug-ins, recovery, controllers,
//      shipped plug-ins)
//   9  the process-wide application handle, filled once
// Exit: 1 the recovery folder of this run, 2 the crash marker, 3 the local Hub process,
// 4 the assistant's server process.

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/app.hpp"
#include "app/windows.hpp"
#include "ortle/base/guarded.hpp"

namespace ortle::desktop {

// True when the crash marker was found at start; reported and cleared by the crash commands.
struct UnexpectedExit {
    explicit UnexpectedExit(bool found) : value(found) {}
    base::Guarded<bool> value;
};

enum class SetupStep : std::uint8_t { AudioThreads = 3, Packs, Plugins, Recovery, Controllers, PacksThread };
enum class ExitStep : std::uint8_t { RecoveryCleanExit = 1, StopHub = 3, StopAsk = 4, StopPluginScan = 5 };

// A set-once slot holding the application handle, for code that runs without a handle of its
// own. Events sent through it before it is filled are dropped.
class AppHandleSlot {
public:
    // Fills the slot; false (and the first handle stays) when it is filled already.
    bool fill(App& app);
    // The handle, or nullptr while the slot is empty.
    App* get() const { return app_.load(std::memory_order_acquire); }
    // Sends the event to every window through the handle (App::emit); dropped while the slot is
    // empty.
    template <class Payload>
    void emit(const Event<Payload>& event, const std::type_identity_t<Payload>& payload) const {
        if (App* app = get()) app->emit(event, payload);
    }

private:
    std::atomic<App*> app_{nullptr};
};

// The process's own slot, filled by the set-up hook of the running program.
AppHandleSlot& global_app_handle();

class Lifecycle {
public:
    using Step = std::function<void(App&)>;

    void set(SetupStep place, Step step);
    void set(ExitStep place, Step step);

    // The set-up hook; never fails.
    void setup_app(App& app, AppHandleSlot& slot = global_app_handle()) const;
    // The clean-up on the exit event; each step runs even when one before it failed.
    void on_exit(App& app) const;

private:
    std::array<Step, 6> setup_;  // places 3 to 8
    std::array<Step, 5> exit_;   // places 1 to 5 (2 is the marker's own)
};

enum class WindowEvent { Destroyed, Other };

// When `main` is destroyed, destroys the `arrangement` and then the `plugin-browser` window
// where they exist; every other event and window is left alone.
void close_side_windows(WindowControl& windows, std::string_view label, WindowEvent event);

}  // namespace ortle::desktop
