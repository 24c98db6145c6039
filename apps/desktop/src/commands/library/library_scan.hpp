#pragma once
// The song library scan: every library folder walked (8 levels of sub-folders at most, 20,000
// entries per library folder at most, dot-folders, "$recycle.bin", "node_modules" and links
// inside it passed over), and every file of a known song kind listed with its kind, title,
// artist, instruments, date and size. Nothing is kept between scans.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/support_payloads.hpp"

namespace ortle::desktop {

// The most entries walked in one library folder, at every depth together.
inline constexpr std::uint32_t kLibraryEntryLimit = 20000;
// The deepest sub-folder level walked below a library folder.
inline constexpr int kLibraryDepthLimit = 8;
// The largest .kve file read for its title; a larger one is listed with empty texts.
inline constexpr std::size_t kLibrarySongMaxBytes = std::size_t{64} << 20;

// The kind text of a lower-cased extension ("kve" → "Kelvane song"), or none for a file that is
// not listed.
std::optional<std::string_view> library_kind(std::string_view ext);

// The entry of the file at `file`, listed as `shown` (its path as text) under library folder
// `folder`; none when its extension is not a song kind. Files whose song cannot be read keep
// empty texts; a file that is not a regular file is never opened.
std::optional<LibraryEntry> scan_song_file(const std::filesystem::path& file, std::string shown,
                                           std::string_view file_name, const std::string& folder);

// The scan of the stored folders in their order: entries de-duplicated by path, newest first,
// then by lower-cased name.
LibraryScan scan_library(const std::vector<std::string>& folders);

}  // namespace ortle::desktop
