#pragma once
// Taking a tab out of the collection's zip archive and placing it in the user's library: its
// bytes read (at most 4 MiB, the checksum checked, the bytes read as a song), the safe file names
// and the folders of the copies (a mirror of the collection's folders under a base folder), and
// the placing rule that reuses an earlier copy and gives a clashing tab "<name> (<id>).kve".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "ortle/tabarea/catalog.hpp"

namespace ortle::tabarea {

// The most bytes one tab's song file may hold.
inline constexpr std::size_t kTabEntryMaxBytes = 4194304;

// The bytes of entry `entry` of an opened archive. Refuses a missing entry or one that cannot be
// opened ("{entry}: {text}"), a declared size above kTabEntryMaxBytes or more bytes than that
// ("the tab in the archive is too big"), damaged data or a bad checksum (the reader's text), and
// bytes that are no song ("the tab could not be read: {text}"). Never inflates more than
// kTabEntryMaxBytes + 1 bytes.
base::Result<std::vector<std::uint8_t>> read_tab_from_zip(const core::ZipReader& zip, std::string_view entry);

// The bytes of tab `id`, the archive opened afresh and closed again. Refuses an id beyond the
// tabs ("no such TabArea tab"), an archive that cannot be opened ("{archive}: {text}") or is no
// zip archive (the reader's text), and what read_tab_from_zip refuses.
base::Result<std::vector<std::uint8_t>> read_tab_from_archive(const TabAreaCatalog& catalog,
                                                              const std::filesystem::path& archive, std::uint32_t id);

// One file-name component: control characters and " * / : < > ? \ | become "_", at most 80
// characters, white space trimmed, trailing dots and spaces dropped, "_" for nothing left, and
// "_" put before a reserved device name (CON, PRN, AUX, NUL, COM0–9, LPT0–9, any extension).
// Never "." or "..", never holds "/".
std::string safe_file_name(std::string_view text);

// base / safe folder names … / safe name + ".kve".
std::filesystem::path tab_copy_path(const std::filesystem::path& base, const std::vector<std::string>& folders,
                                    std::string_view name);

// The path of the song file that holds tab `id` under `base`: an earlier copy as it stands, or
// the tab's bytes written (through a temporary file) at its copy path, or at
// "<safe name> (<id>).kve" when an earlier tab's copy has that path. An existing file is never
// changed. Refuses what read_tab_from_archive refuses, and a folder or file that cannot be made
// ("{path}: {text}").
base::Result<std::filesystem::path> copy_tab_into_library(const TabAreaCatalog& catalog,
                                                          const std::filesystem::path& archive,
                                                          const std::filesystem::path& base, std::uint32_t id);

}  // namespace ortle::tabarea
