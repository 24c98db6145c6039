#pragma once
// The user's themes: one "{id}.json" file each in the themes folder of the application data
// folder, and the chosen theme's id in "current.txt" there. Nothing is held in memory: every
// operation reads or writes the files anew, and every file is written through a temporary name
// so that a failed write leaves the old file whole.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.hpp"
#include "args/theme.hpp"
#include "ortle/base/result.hpp"
#include "themes/theme_format.hpp"

namespace ortle::desktop {

// The longest id the store makes.
inline constexpr std::size_t kThemeIdLength = 48;
// The largest theme file read; a larger one is not a theme (a theme is a few kilobytes).
inline constexpr std::uint64_t kMaxThemeFileBytes = 4 * 1024 * 1024;

// The themes folder: the application data folder joined with "themes".
base::Result<std::filesystem::path> themes_dir(const Environment& env);

// The text as an id: lower-case ASCII letters, digits and single hyphens, none at either end,
// at most 48 characters ("theme" when nothing is left).
std::string theme_slug(std::string_view text);

// The themes of the folder's "*.json" files that read and pass the check, as they were read,
// sorted by lower-cased name (equal names in the folder's order). Nothing is reported.
std::vector<Theme> load_user_themes(const std::filesystem::path& folder);

// The built-in theme with exactly this id, else the first user theme with it.
std::optional<Theme> find_theme(const std::filesystem::path& folder, std::string_view id);

// Checks the theme and stores it under the slug of its id (of its name when the id is blank),
// "-custom" added to a built-in id; the stored theme and the check's warnings.
base::Result<ThemeWithWarnings> save_user_theme(const std::filesystem::path& folder, Theme theme);

// An id for a new copy named `name`: its slug, else the slug with "-2", "-3" … that no theme
// has (built-in ids are taken); the slug is cut so that the whole id keeps to 48 characters.
std::string unique_theme_id(const std::filesystem::path& folder, std::string_view name);

// The chosen theme: the one "current.txt" names (blanks around the id ignored), else studio-dark.
Theme current_theme(const std::filesystem::path& folder);

}  // namespace ortle::desktop
