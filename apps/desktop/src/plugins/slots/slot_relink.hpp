#pragma once
// Relinking moved plug-ins. A built-in plug-in (one that ships with the program) is always
// pointed at the copy installed now; any other plug-in whose file is missing is looked up in the
// last scan, first by class id (the first scanned class of the format decides alone), then by the
// file's name within the format. A relinked reference keeps its slot key and every other field;
// only its path changes (and, for a built-in plug-in, its name). Paths and file names compare
// exactly (Linux paths are case-sensitive); class ids of built-in plug-ins ignore ASCII case.

#include <optional>
#include <string>

#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

// Whether the item at the path exists (links followed); any failure to tell counts as missing.
bool plugin_path_exists(const std::string& path);

// Whether the reference is this built-in plug-in: a "vst3" reference whose class id equals one of
// the entry's (ASCII case ignored), or, without a class id, whose file name is the entry's bundle
// or a former one.
bool shipped_entry_matches(const ShippedPluginEntry& entry, const project::PluginRef& plugin);

// Whether the reference must be pointed at the installed copy: it matches and does not already
// point there, and its path is missing or names a former bundle.
bool shipped_relink_needed(const ShippedPluginEntry& entry, const project::PluginRef& plugin);

// The reference with its new path, or none when it is used as it is. With the table held.
std::optional<project::PluginRef> resolve_plugin_ref(const SlotTableData& data, const project::PluginRef& plugin);

// Replaces every plug-in reference of the project that resolves; whether any changed.
bool relink_project_plugins(PluginSlotTable& table, project::Project& project);

// The resolved reference's path, or none.
std::optional<std::string> resolved_plugin_path(PluginSlotTable& table, const project::PluginRef& plugin);

// Whether the plug-in can start here: its (relinked) path exists and is one a host may start
// from (unlisted_plugin); a "fake" reference when its path exists.
bool plugin_available(PluginSlotTable& table, const project::PluginRef& plugin);

}  // namespace ortle::desktop
