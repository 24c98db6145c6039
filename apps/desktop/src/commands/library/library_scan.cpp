/*
 * Walks the library folders on disk and builds an entry for each song file found. scan_library
 * starts one Walk per folder; it goes down through the subfolders and passes files with a song
 * extension to scan_song_file, which fills in the file's details and, for the program's own
 * formats, title, artist and instrument from the song inside. The entries of all folders gather in
 * one list, which is freed of duplicates and then sorted. Folders or songs that can't be read
 * don't stop the scan.
 */
#include "commands/library/library_scan.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <system_error>
#include <unordered_set>

#include "answers/orders.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/project/container/project_zip.hpp"
#include "ortle/tabarea/file_bytes.hpp"
#include "ortle/tabarea/instrument_summary.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// `ext` is matched exactly, so the table holds lower-case extensions and callers lower-case theirs
// before asking library_kind.
struct Kind {
    std::string_view ext;
    std::string_view text;
};
constexpr Kind kKinds[] = {
    {"kve", "Kelvane song"}, {"tnv", "Tunvale project"}, {"ortle", "Tunvale project"}, {"gp", "Guitar Pro"},
    {"gp3", "Guitar Pro"},   {"gp4", "Guitar Pro"},      {"gp5", "Guitar Pro"},        {"gpx", "Guitar Pro"},
    {"mid", "MIDI"},         {"midi", "MIDI"},           {"musicxml", "MusicXML"},     {"mxl", "MusicXML"},
};

// The bytes of the song a file holds: the whole .kve file, or a project's "song.kve".
std::optional<std::vector<std::uint8_t>> song_bytes(const fs::path& file, std::string_view ext) {
    if (ext == "kve") {
        auto read = tabarea::read_file_bytes(file, kLibrarySongMaxBytes);
        // A file over the limit gives no bytes at all rather than the first part of a song.
        if (!read || read->too_long) return std::nullopt;
        return std::move(read->bytes);
    }
    auto zip = project::ProjectZip::open(file);
    if (!zip) return std::nullopt;
    auto entry = zip->read_required("song.kve");
    if (!entry) return std::nullopt;
    return std::move(*entry);
}

struct DirEntry {
    std::string name;
    unsigned char type;
};

// Lets unique_ptr close the directory on every way out of read_entries.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The folder's entries by name bytes; none when it cannot be read.
std::vector<DirEntry> read_entries(const std::string& folder) {
    std::vector<DirEntry> entries;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // Following these would lead the walk back into the same folder or up out of the library.
        if (name == "." || name == "..") continue;
        // The name is copied because the next readdir may overwrite the entry it points into.
        entries.push_back(DirEntry{std::string(name), entry->d_type});
    }
    // With a fixed order, which entries fall past the walk's limit depends on their names and not
    // on how the system happens to list them.
    sort_directory_entries(entries, [](const DirEntry& e) -> const std::string& { return e.name; });
    return entries;
}

// A path shown as text: the folder, "/", the name (the root "/" takes no second "/").
std::string joined(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    // Decoding replaces bytes that aren't UTF-8, so this path may not open the file; joined_real
    // makes the one that does.
    out += base::decode_utf8_lossy(name);
    return out;
}

// The real path of an entry: the folder's bytes, "/", the name's bytes.
std::string joined_real(const std::string& folder, const std::string& name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// The last extension of a file name, as a file name's (none for ".kve" or "song." alone).
std::optional<std::string_view> last_extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return std::nullopt;
    return file_name.substr(dot + 1);
}

// Whether the name's extension, lower-cased, is a song kind.
bool song_extension(std::string_view file_name) {
    const auto ext = last_extension(file_name);
    return ext && library_kind(base::to_lower_case(base::decode_utf8_lossy(*ext)));
}

bool is_skipped_folder(std::string_view name) {
    // Tested only for folders met during the walk. A library folder that itself starts with "." is
    // still scanned.
    return name.starts_with('.') || base::equal_ignoring_ascii_case(name, "$recycle.bin") ||
           base::equal_ignoring_ascii_case(name, "node_modules");
}

// One walk serves one library folder: its counter starts at 0, so the entry limit holds for each
// folder separately, while `items` is shared by all walks. Both references must outlive it.
struct Walk {
    const std::string& folder;  // the library folder as stored
    std::uint32_t counter = 0;
    std::vector<LibraryEntry>& items;

    // Walks `real` (shown as `shown`) at `depth`; false when the entry limit cut it off. Paths
    // are made only for the entries that need them: folders walked, files of a song kind.
    bool walk(const std::string& real, const std::string& shown, int depth) {
        for (const DirEntry& entry : read_entries(real)) {
            // Counts every entry, including folders and files of other kinds, before any is
            // filtered out. With a limit of 3, the third entry is still handled and the fourth
            // ends the walk.
            if (++counter > kLibraryEntryLimit) return false;
            unsigned char type = entry.type;
            // Some file systems don't report the type with the name. lstat looks at a link itself
            // rather than its target, and an entry that has vanished since is passed over.
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::lstat(joined_real(real, entry.name).c_str(), &st) != 0) continue;
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            // Links are not followed, to files or to folders, so a link to a parent folder can't
            // make the walk go round in circles.
            if (type == DT_LNK) continue;
            if (type == DT_DIR) {
                // The library folder has depth 0. With a limit of 2, songs in "a/b" are found but
                // "a/b/c" is not entered; this doesn't count as cut off.
                if (is_skipped_folder(entry.name) || depth >= kLibraryDepthLimit) continue;
                // A false passes up through all levels and ends the whole walk; the items found
                // before it stay.
                if (!walk(joined_real(real, entry.name), joined(shown, entry.name), depth + 1)) return false;
                continue;
            }
            if (!song_extension(entry.name)) continue;
            if (auto item = scan_song_file(joined_real(real, entry.name), joined(shown, entry.name), entry.name, folder))
                items.push_back(std::move(*item));
        }
        return true;
    }
};

}  // namespace

std::optional<std::string_view> library_kind(std::string_view ext) {
    for (const Kind& kind : kKinds)
        if (kind.ext == ext) return kind.text;
    return std::nullopt;
}

// Gives nothing only when the name has no song extension. A file whose details or contents can't
// be read still gets an entry, with those fields left at their defaults.
std::optional<LibraryEntry> scan_song_file(const fs::path& file, std::string shown, std::string_view file_name,
                                           const std::string& folder) {
    const auto last = last_extension(file_name);
    if (!last) return std::nullopt;
    // For "song.kve" this is 8 - 3 - 1 = 4, which leaves "song" as the entry's name.
    const std::size_t dot = file_name.size() - last->size() - 1;
    const std::string ext = base::to_lower_case(base::decode_utf8_lossy(*last));
    const auto kind = library_kind(ext);
    if (!kind) return std::nullopt;

    LibraryEntry entry;
    entry.path = std::move(shown);
    entry.name = base::decode_utf8_lossy(file_name.substr(0, dot));
    entry.ext = ext;
    entry.kind = std::string(*kind);
    entry.folder = folder;
    struct stat st;
    const bool known = ::stat(file.c_str(), &st) == 0;
    if (known) {
        entry.size = static_cast<std::uint64_t>(st.st_size);
        // Milliseconds since 1970: 5 s and 250000000 ns give 5250. An earlier time is left out,
        // since the unsigned cast would turn it into a huge number.
        if (st.st_mtim.tv_sec >= 0)
            entry.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                             static_cast<std::uint64_t>(st.st_mtim.tv_nsec / 1000000);
    }
    // Other kinds are listed without title or artist. The regular-file test keeps a pipe or device
    // with a song's name from being opened, as the walk sorts out only links and folders.
    if ((ext == "kve" || ext == "tnv" || ext == "ortle") && known && S_ISREG(st.st_mode)) {
        if (auto bytes = song_bytes(file, ext)) {
            if (auto song = core::read_kve_song(*bytes)) {
                entry.title = std::string(base::trim_white_space(base::decode_utf8_lossy(song->song.title)));
                entry.artist = std::string(base::trim_white_space(base::decode_utf8_lossy(song->song.artist)));
                entry.instrument = tabarea::instrument_summary(song->song);
            }
        }
    }
    return entry;
}

LibraryScan scan_library(const std::vector<std::string>& folders) {
    LibraryScan scan;
    scan.folders = folders;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            // A folder that is gone, perhaps on a drive not connected, is reported and the others
            // are still scanned.
            scan.missing.push_back(folder);
            continue;
        }
        Walk walk{folder, 0, scan.items};
        // The real and the shown path start out the same and differ only below, at names that
        // aren't UTF-8. A cut-off folder is noted, but its items so far are kept.
        if (!walk.walk(folder, folder, 0)) scan.truncated.push_back(folder);
    }
    std::unordered_set<std::string> seen;
    std::vector<LibraryEntry> kept;
    kept.reserve(scan.items.size());
    // The first entry with a path wins. With "/music/rock" listed before "/music", a song in
    // "rock" keeps "/music/rock" as its folder.
    for (LibraryEntry& item : scan.items)
        if (seen.insert(item.path).second) kept.push_back(std::move(item));
    // Sorting comes last, because the choice between duplicates depends on the order of the
    // folders.
    sort_library_entries(
        kept, [](const LibraryEntry& e) { return e.modified; }, [](const LibraryEntry& e) -> const std::string& { return e.name; });
    scan.items = std::move(kept);
    return scan;
}

}  // namespace ortle::desktop
