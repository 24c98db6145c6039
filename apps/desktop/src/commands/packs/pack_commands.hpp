#pragma once
// The plug-in pack commands: plugin_packs (the pack list), plugin_pack_install (download, check
// and install one pack, with plugin-pack-progress events), plugin_pack_install_file (a pack zip
// the user picked), plugin_pack_remove, plugin_packs_dismiss (the reinstall offer),
// plugin_pack_cancel (stops a running download) and install_sound_pack; and the commands of the
// program's own and shipped plug-ins.

#include <filesystem>
#include <functional>
#include <optional>

#include "app/app.hpp"
#include "dispatch/commands.hpp"

namespace ortle::desktop {

struct PackProgress;

// Each step of a plug-in pack's download, check and unpacking.
inline constexpr auto kPluginPackProgress = declare_event<PackProgress>("plugin-pack-progress");

// Sends one plugin-pack-progress event to every window.
void emit_pack_progress(const App& app, const PackProgress& progress);

// Manages the Packs state (an existing one is kept) and registers the commands; the resource
// folder is asked for on every sound pack.
void register_pack_commands(App& app, CommandSet& commands,
                            std::function<std::optional<std::filesystem::path>()> resources);

// The commands of what ships with the program: builtin_plugins, open_builtin_guide,
// bundled_credits, third_party_notices, and plugin_panel (the slot table must be managed).
void register_shipped_plugin_commands(CommandSet& commands,
                                      std::function<std::optional<std::filesystem::path>()> resources);

}  // namespace ortle::desktop
