/*
 * Runs the registered steps around the event loop and keeps the crash marker in step with them.
 * Set-up checks the marker, publishes the result as managed state, runs the subsystem steps and
 * fills the handle slot last; exit removes the marker between its first and later steps.
 */
#include "app/lifecycle.hpp"

#include <exception>

#include "app/crash_marker.hpp"
#include "app/folders.hpp"

namespace ortle::desktop {

namespace {

// A step's failure is its own: it never stops the hook or the exit.
void run_step(const Lifecycle::Step& step, App& app) {
    // A place nobody filled holds an empty function, and calling that would throw.
    if (!step) return;
    try {
        step(app);
    } catch (const std::exception&) {
    }
}

}  // namespace

bool AppHandleSlot::fill(App& app) {
    App* expected = nullptr;
    // Succeeds only while the slot is null, so of several racing callers exactly one wins.
    return app_.compare_exchange_strong(expected, &app, std::memory_order_acq_rel);
}

AppHandleSlot& global_app_handle() {
    static AppHandleSlot slot;
    return slot;
}

void Lifecycle::set(SetupStep place, Step step) {
    // Places start at 3, so AudioThreads goes to index 0 and PacksThread, 8, to index 5.
    setup_[static_cast<std::size_t>(place) - static_cast<std::size_t>(SetupStep::AudioThreads)] = std::move(step);
}

void Lifecycle::set(ExitStep place, Step step) { exit_[static_cast<std::size_t>(place) - 1] = std::move(step); }

void Lifecycle::setup_app(App& app, AppHandleSlot& slot) const {
    bool unexpected = false;
    try {
        if (auto folder = app_data_folder(app.environment())) unexpected = check_running_marker(*folder);
    } catch (const std::exception&) {
    }
    // Stays false when there is no data folder or the check threw.
    app.states().manage<UnexpectedExit>(unexpected);
    for (const auto& step : setup_) run_step(step, app);
    slot.fill(app);
}

void Lifecycle::on_exit(App& app) const {
    run_step(exit_[0], app);
    try {
        if (auto folder = app_data_folder(app.environment())) remove_running_marker(*folder);
    } catch (const std::exception&) {
    }
    run_step(exit_[2], app);
    run_step(exit_[3], app);
    run_step(exit_[4], app);
}

void close_side_windows(WindowControl& windows, std::string_view label, WindowEvent event) {
    if (event != WindowEvent::Destroyed || label != "main") return;
    windows.destroy("arrangement");
    windows.destroy("plugin-browser");
}

}  // namespace ortle::desktop
