#pragma once
// The assistant's commands: ask_chat and ask_cancel (the server and the chat), ask_status,
// ask_available, ask_install, ask_install_file and ask_remove (the model's installation). The
// installing commands emit ask-install-progress while they work and ask-install-done once their
// task has ended with a result, refusals included.

#include "app/app.hpp"
#include "dispatch/commands.hpp"

namespace ortle::desktop {

struct AskProgress;

// The assistant's model download: each step of it, and its end (whatever the outcome; the page
// asks for the status anew).
inline constexpr auto kAskInstallProgress = declare_event<AskProgress>("ask-install-progress");
inline constexpr auto kAskInstallDone = declare_event<void>("ask-install-done");

// Manages the Ask state and registers the seven commands.
void register_ask_commands(App& app, CommandSet& commands);

// The exit step: the running server ended and waited for.
void stop_ask_at_exit(App& app);

}  // namespace ortle::desktop
