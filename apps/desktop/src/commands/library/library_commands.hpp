#pragma once
// The song library commands (library_folders, library_add_folder, library_remove_folder,
// library_scan) and the TabArea commands (tabarea_status, tabarea_browse, tabarea_search,
// tabarea_open), with the `TabArea` state they load the collection into.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "answers/support_payloads.hpp"
#include "app/app.hpp"
#include "commands/library/tabarea_state.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/tabarea/listing.hpp"

namespace ortle::desktop {

// The search limit asked for, held to 1–500 (200 when none is given).
std::uint32_t tabarea_search_limit(std::optional<std::uint32_t> limit);

base::Result<std::vector<std::string>> library_folders_body(const App& app);
base::Result<std::vector<std::string>> library_add_folder_body(const App& app, const std::string& path);
base::Result<std::vector<std::string>> library_remove_folder_body(const App& app, const std::string& path);
base::Result<LibraryScan> library_scan_body(const App& app);

TabAreaStatus tabarea_status_body(TabArea& tabarea);
base::Result<tabarea::FolderListing> tabarea_browse_body(TabArea& tabarea, const std::vector<std::string>& path);
base::Result<tabarea::TabAreaSearch> tabarea_search_body(TabArea& tabarea, const std::string& query,
                                                         std::optional<std::uint32_t> limit);
// The tab copied below Documents/Tunvale/TabArea (or its earlier copy), that folder added to the
// library when it is not in it yet; the copy's path.
base::Result<std::string> tabarea_open_body(const App& app, TabArea& tabarea, std::uint32_t id);

// Manages `TabArea` (over the resource folder and $XDG_DATA_DIRS; a state managed before keeps
// its own folders) and registers the eight commands.
void register_library_commands(App& app, CommandSet& commands);

}  // namespace ortle::desktop
