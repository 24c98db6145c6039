#pragma once
// The theme commands (theme_tokens, themes_list, theme_get, theme_current, theme_set_current,
// theme_save, theme_duplicate, theme_import, theme_export, theme_delete) and the workspace file
// commands (workspace_export, workspace_import). The theme bodies work on the themes folder they
// are given; the handlers look it up in the application data folder first.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "themes/theme_format.hpp"

namespace ortle::desktop {

// The 25 [role, help text] rows of the colour editor.
std::vector<std::pair<std::string, std::string>> theme_tokens_body();
// The built-in themes, then the user's.
std::vector<ThemeListEntry> themes_list_body(const std::filesystem::path& folder);
base::Result<Theme> theme_get_body(const std::filesystem::path& folder, const std::string& id);
// Writes the id of the theme found to "current.txt"; an id no theme has changes nothing.
base::Result<Theme> theme_set_current_body(const std::filesystem::path& folder, const std::string& id);
// A copy of any theme under a new id made from `name` (trimmed), with no author.
base::Result<Theme> theme_duplicate_body(const std::filesystem::path& folder, const std::string& id,
                                         const std::string& name);
// Stores the theme file at `path` under a new id made from its name.
base::Result<ThemeWithWarnings> theme_import_body(const std::filesystem::path& folder, const std::string& path);
// Writes any theme's file form to `path` (no folder made).
base::Result<void> theme_export_body(const std::filesystem::path& folder, const std::string& id,
                                     const std::string& path);
// Removes a user theme's file; built-in themes are refused.
base::Result<void> theme_delete_body(const std::filesystem::path& folder, const std::string& id);

void register_theme_commands(CommandSet& commands);

}  // namespace ortle::desktop
