#pragma once
// The song library's folder list, kept in "library.json" in the application data folder:
// {"folders": [...]}, written pretty-printed (two spaces, no final newline) through a temporary
// file, read leniently (a missing, unreadable or foreign file is an empty list).
//
// Folders are compared by their keys. On this system a path's separator is "/" and letter case
// counts, so a key is the stored form itself: the path without trailing "/" (a path made only of
// "/" stays as it is). Folder B lies inside A when A's key followed by "/" starts B's key, or
// A's key ends with "/" (the root) and starts B's key.
//
// Every change of the list reads, changes and rewrites the whole file under the one lock of
// library_file_lock(), so that two changes at once never lose one.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

// The stored form of a folder path: trailing "/" removed, unless the path holds nothing else.
std::string normalise_folder_path(std::string_view path);
// The text folders are compared by (the stored form, letter case kept).
std::string folder_key(std::string_view path);
// Whether the folder of key `inner` lies inside the folder of key `outer` (equal keys do not).
bool folder_inside(std::string_view outer, std::string_view inner);

// "library.json" in the application data folder, or kNoDataFolderText.
base::Result<std::filesystem::path> library_file(const Environment& environment);

// The lock every read-change-write of library.json holds.
std::mutex& library_file_lock();

// The folders of a library.json text; empty when it is not UTF-8 or not of the shape.
std::vector<std::string> parse_library_folders(std::string_view text);

// The stored folders; empty when the file is missing, unreadable, not UTF-8 or not of the shape.
std::vector<std::string> read_library_folders(const std::filesystem::path& file);

// The list with `path` appended in its stored form, or unchanged when the folder or one it lies
// inside is listed. Refuses "{path} is not a folder." for a path that is not absolute or names
// no existing folder (links followed).
base::Result<std::vector<std::string>> insert_library_folder(std::vector<std::string> folders, const std::string& path);

// Writes the list (the application data folder made first). Refuses "{path}: {system text}".
base::Result<void> write_library_folders(const std::filesystem::path& file, const std::vector<std::string>& folders);

}  // namespace ortle::desktop
