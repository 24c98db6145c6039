#include "commands/ask/ask_commands.hpp"

#include <string>
#include <vector>

#include "ask/ask_install.hpp"
#include "ask/ask_server.hpp"
#include "dispatch/handler.hpp"
#include "packs/pack_source.hpp"

namespace ortle::desktop {

namespace {

AskProgressSink progress_events(const App& app) {
    return [&app](const AskProgress& progress) { app.emit("ask-install-progress", json::write_compact(progress)); };
}

// The installing task's result, after ask-install-done.
base::Result<void> done(const App& app, base::Result<void> result) {
    app.emit("ask-install-done", "null");
    return result;
}

}  // namespace

void register_ask_commands(App& app, CommandSet& commands) {
    app.states().manage<Ask>();
    must_add(commands, "ask_chat", make_handler(
                                       [](App& a, Ask& ask, std::vector<AskMessage> messages) {
                                           const Ask copy = ask;
                                           return ask_chat_body(copy, a.environment(), ask_model_dir(a.environment()),
                                                                messages);
                                       },
                                       app_handle(), state<Ask>("ask"), arg<std::vector<AskMessage>>("messages")));
    must_add(commands, "ask_cancel", make_handler([](Ask& ask) { ask.cancel->store(true); }, state<Ask>("ask")));
    must_add(commands, "ask_status", make_handler(
                                         [](App& a, Ask& ask) { return ask_status_body(ask, a.environment(), builtin_model_zip()); },
                                         app_handle(), state<Ask>("ask")));
    must_add(commands, "ask_available", make_handler(
                                            [](App& a) {
                                                return ask_paths(a.environment(), ask_model_dir(a.environment())).has_value();
                                            },
                                            app_handle()));
    must_add(commands, "ask_install", make_handler(
                                          [](App& a, Ask& ask) {
                                              const Ask copy = ask;
                                              return done(a, ask_download(copy, a.environment(), built_in_packs_host(),
                                                                          builtin_model_zip(), progress_events(a)));
                                          },
                                          app_handle(), state<Ask>("ask")));
    must_add(commands, "ask_install_file", make_handler(
                                               [](App& a, Ask& ask, std::string path) {
                                                   const Ask copy = ask;
                                                   return done(a, install_ask_model_file(copy, a.environment(), path,
                                                                                         builtin_model_zip(),
                                                                                         progress_events(a)));
                                               },
                                               app_handle(), state<Ask>("ask"), arg<std::string>("path")));
    must_add(commands, "ask_remove", make_handler(
                                         [](App& a, Ask& ask) {
                                             const Ask copy = ask;
                                             return remove_ask_model(copy, ask_model_dir(a.environment()));
                                         },
                                         app_handle(), state<Ask>("ask")));
}

void stop_ask_at_exit(App& app) {
    if (auto* ask = app.states().find<Ask>()) stop_ask_server(*ask);
}

}  // namespace ortle::desktop
