#pragma once
// The plug-in list commands: plugin_list (the scanned plug-ins, skipped files, folders and the
// scan flag) and set_plugin_folders (the user's folders replaced and saved, then the list).

#include <filesystem>
#include <functional>
#include <optional>

#include "app/app.hpp"
#include "dispatch/commands.hpp"

namespace ortle::desktop {

using ResourceFolder = std::function<std::optional<std::filesystem::path>()>;

// Manages the Plugins state (an existing one is kept) and registers the commands; the resource
// folder is asked for on every call.
void register_plugin_commands(App& app, CommandSet& commands, ResourceFolder resources);

}  // namespace ortle::desktop
