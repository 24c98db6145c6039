#pragma once
// The plug-in commands: plugin_list (the scanned plug-ins, skipped files, folders and the scan
// flag) and set_plugin_folders (the user's folders replaced and saved, then the list); and the
// slot commands on one running plug-in named by its slot key (reload_plugin, plugin_params,
// plugin_editor_open, open_plugin_editor, close_plugin_editor, plugin_meters, plugin_presets,
// plugin_set_param, plugin_load_preset) and plugin_status for every slot.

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

// The slot commands; Docs, Audio and the slot table (SlotTableState) must be managed.
void register_plugin_slot_commands(CommandSet& commands);

}  // namespace ortle::desktop
