#pragma once
// Commands of the application shell: the document named at start (startup_path) and opening
// the product's web pages (open_url).

#include "dispatch/commands.hpp"

namespace ortle::desktop {

// Adds the OpenedFiles state and registers startup_path and open_url.
void register_shell_commands(App& app, CommandSet& commands);

}  // namespace ortle::desktop
