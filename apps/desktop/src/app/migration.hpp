#pragma once
// The first launch under the current application identifier copies the data folders of the
// earlier identifier, once per base folder (roaming, then local), leaving out the web view's
// cache folders, following no link and replacing no file. A marker file in the current folder
// says the copy was made. Nothing here is reported or stops the start.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/environment.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kMigrationMarker = "copied-from-ortle.txt";

// Copies the earlier identifier's folders of both bases where their marker is missing.
void migrate_old_data(const Environment& env);

// Migrates one base folder: from base/earlier to base/current, when base/earlier is a folder
// and base/current holds no marker.
void migrate_base(const std::filesystem::path& base, std::string_view earlier, std::string_view current);

// Copies the files of the folder `from` into `to`, creating folders as needed: links are passed
// over, folders named "Cache", "Code Cache", "GPUCache" or "ShaderCache" (exactly) are passed
// over at any depth, and a file is copied only where nothing exists yet. The number of files
// copied; 0 when `from` cannot be listed or `to` cannot be created.
std::uint64_t copy_folder_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// "Copied {count} files from {folder} on the first launch as Tunvale.\n"
std::string migration_marker_text(std::uint64_t count, const std::filesystem::path& earlier_folder);

}  // namespace ortle::desktop
