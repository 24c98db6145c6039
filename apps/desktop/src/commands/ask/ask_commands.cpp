/*
 * Connects the assistant's command names to the functions that do the work, all but one of them
 * sharing the Ask state managed here. The long-running handlers work on a copy of that state,
 * while cancelling and the status use the managed one directly. Both installing commands pass
 * progress out as events and end through the same helper, which announces the end and hands the
 * result on.
 */
#include "commands/ask/ask_commands.hpp"

#include <string>
#include <vector>

#include "ask/ask_install.hpp"
#include "ask/ask_server.hpp"
#include "dispatch/handler.hpp"
#include "packs/pack_source.hpp"

namespace ortle::desktop {

namespace {

// The sink keeps a reference to the app, so it must not outlive it.
AskProgressSink progress_events(const App& app) {
    return [&app](const AskProgress& progress) { app.emit(kAskInstallProgress, progress); };
}

// The installing task's result, after ask-install-done.
base::Result<void> done(const App& app, base::Result<void> result) {
    // The result is an argument, so the installation has already finished, well or badly, when
    // this event goes out.
    app.emit(kAskInstallDone);
    return result;
}

}  // namespace

void register_ask_commands(App& app, CommandSet& commands) {
    app.states().manage<Ask>();
    declare(commands, {"ask_chat", Async, Family::AddIns, Blocking},
            make_handler(
                [](App& a, Ask& ask, std::vector<AskMessage> messages) {
                    // The job keeps its own copy for as long as it runs instead of holding on to
                    // the managed state.
                    const Ask copy = ask;
                    return ask_chat_body(copy, a.environment(), ask_model_dir(a.environment()), messages);
                },
                app_handle(), state<Ask>("ask"), arg<std::vector<AskMessage>>("messages")));
    // Only sets a flag and returns; it does not wait for a running chat to end.
    declare(commands, {"ask_cancel", Sync, Family::AddIns, Plain},
            make_handler([](Ask& ask) { ask.cancel->store(true); }, state<Ask>("ask")));
    declare(commands, {"ask_status", Sync, Family::AddIns, Plain},
            make_handler(
                [](App& a, Ask& ask) { return ask_status_body(ask, a.environment(), builtin_model_zip()); },
                app_handle(), state<Ask>("ask")));
    // Needs no Ask state: the answer is just whether the paths can be found for the current
    // environment and model folder.
    declare(commands, {"ask_available", Sync, Family::AddIns, Plain},
            make_handler(
                [](App& a) { return ask_paths(a.environment(), ask_model_dir(a.environment())).has_value(); },
                app_handle()));
    declare(commands, {"ask_install", Async, Family::AddIns, Blocking},
            make_handler(
                [](App& a, Ask& ask) {
                    const Ask copy = ask;
                    return done(a, ask_download(copy, a.environment(), built_in_packs_host(),
                                                builtin_model_zip(), progress_events(a)));
                },
                app_handle(), state<Ask>("ask")));
    declare(commands, {"ask_install_file", Async, Family::AddIns, Blocking},
            make_handler(
                [](App& a, Ask& ask, std::string path) {
                    const Ask copy = ask;
                    return done(a, install_ask_model_file(copy, a.environment(), path, builtin_model_zip(),
                                                          progress_events(a)));
                },
                app_handle(), state<Ask>("ask"), arg<std::string>("path")));
    // Does not go through done, so this handler sends no ask-install-done itself.
    declare(commands, {"ask_remove", Async, Family::AddIns, Blocking},
            make_handler(
                [](App& a, Ask& ask) {
                    const Ask copy = ask;
                    return remove_ask_model(copy, ask_model_dir(a.environment()));
                },
                app_handle(), state<Ask>("ask")));
}

void stop_ask_at_exit(App& app) {
    // The lookup gives null when no Ask state was ever managed, and then there is nothing to stop.
    if (auto* ask = app.states().find<Ask>()) stop_ask_server(*ask);
}

}  // namespace ortle::desktop
