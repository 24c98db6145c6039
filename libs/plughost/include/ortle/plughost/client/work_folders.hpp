#pragma once
// The desktop side's private folders for host processes: exchange files lie directly in the
// per-user temporary folder (base::user_temp_folder), working folders in its
// "Tunvale/plugin-work". Old working folders of earlier runs are swept away after a day. Nothing
// here follows a symbolic link or touches an entry another user owns: a link planted in a folder
// is removed as a link, its target stays.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <string_view>

namespace ortle::plughost {

// Entries older than this are swept; one exactly this old stays.
inline constexpr std::time_t work_folder_max_age_seconds = 86400;

// temp_folder/Tunvale/plugin-work.
std::filesystem::path plugin_work_root(const std::filesystem::path& temp_folder);

// A working folder for one host process or listing run: sweeps the root, then makes (mode 0700,
// missing parents too) root/"{pid}-{tag}" and returns it. Errors are ignored: the path is
// returned even when it could not be made.
std::filesystem::path plugin_work_dir(const std::filesystem::path& temp_folder, std::string_view tag);

// Removes every entry of `root` this user owns whose modification time lies more than a day
// before `now` (future-dated entries stay), with everything below it that this user owns. A root
// that cannot be opened, or is a link, is not swept; every error is ignored.
void sweep_work_root(const std::filesystem::path& root, std::time_t now);

// Removes `path` and what lies below it, without following links and only where this user owns
// the entry; errors are ignored (what cannot be removed stays).
void remove_tree(const std::filesystem::path& path);

}  // namespace ortle::plughost
