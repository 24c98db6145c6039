/*
 * Finds the place of a tab in the user's folders and fills it from the zip archive when needed.
 * copy_tab_into_library works out the path first and opens the archive only when no file is there
 * or a lower id maps to the same path. The bytes then pass the size limits and a trial parse as a
 * song before write_copy puts them on disk. The path and the clash key are both built with
 * safe_file_name, so a change there moves both together. No state is kept between calls; what is
 * on disk decides each time.
 */
#include "ortle/tabarea/archive.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <system_error>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/tabarea/file_bytes.hpp"

namespace ortle::tabarea {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoSuchTab = "no such TabArea tab";
constexpr std::string_view kTooBig = "the tab in the archive is too big";
// The size of the pieces an entry is inflated in.
constexpr std::size_t kReadPiece = 8192;

// Covers the control ranges 0–1F and 7F–9F. Replacing the slash and backslash keeps a name from
// splitting into several path components.
bool is_replaced(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    constexpr std::u32string_view nine = U"\"*/:<>?\\|";
    return nine.find(c) != std::u32string_view::npos;
}

// The link itself is examined, not its target, so a symbolic link does not count as a copy. A
// missing path, a folder or an error gives false too.
bool is_regular_file_here(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The copy path without the base folder, lower-cased: two tabs whose keys are equal would share
// one file on a file system that ignores letter case.
std::string copy_key(const TabAreaCatalog& catalog, std::uint32_t id) {
    // Neither `id` nor the tab's folder position is checked here; both must be in range.
    const IndexTab& tab = catalog.tabs[id];
    std::string key;
    for (const std::string& folder : catalog.folders[tab.f]) {
        key += safe_file_name(folder);
        // No safe name holds a slash, so it separates components without doubt. A tab "A:B" in
        // "Rock" and a tab "a?b" in "rock" both give "rock/a_b.kve".
        key += '/';
    }
    key += safe_file_name(tab.n);
    key += ".kve";
    return base::to_lower_case(key);
}

base::Result<fs::path> write_copy(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    const fs::path folder = file.parent_path();
    std::error_code ec;
    // Folders that exist already are no error, so the first copy in a folder and later ones take
    // the same way.
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::fill("{}: {}", folder.string(), base::os_error_text(ec.value())));
    auto writer = base::SafeFileWriter::open_unique(file);
    if (!writer) return base::fail(base::fill("{}: {}", file.string(), writer.error()));
    if (auto wrote = writer->write(bytes); !wrote) return base::fail(base::fill("{}: {}", file.string(), wrote.error()));
    // The commit comes last, after all bytes are written, so a failed write returns before the
    // copy is put in place.
    if (auto done = writer->commit(); !done) return base::fail(base::fill("{}: {}", file.string(), done.error()));
    return file;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> read_tab_from_zip(const core::ZipReader& zip, std::string_view entry) {
    const auto& names = zip.entry_names();
    // The name must match exactly, letter case included; among equal names the first is taken.
    const auto found = std::find(names.begin(), names.end(), entry);
    if (found == names.end()) return base::fail(base::fill("{}: the archive has no such entry", entry));
    const auto index = static_cast<std::size_t>(found - names.begin());
    if (auto opens = zip.check_opens(index); !opens) return base::fail(base::fill("{}: {}", entry, opens.error()));
    const auto declared = zip.declared_size(index);
    // The declared size may be absent, so this is only an early refusal; the limit given to the
    // copy below is what bounds the real data.
    if (declared && *declared > kTabEntryMaxBytes) return base::fail(std::string(kTooBig));

    std::vector<std::uint8_t> bytes;
    // The check above keeps this reservation within the limit, whatever size the archive declares.
    bytes.reserve(declared ? static_cast<std::size_t>(*declared) : 0);
    auto read = zip.copy(
        index, kTabEntryMaxBytes,
        [&](std::span<const std::uint8_t> piece) -> base::Result<void> {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return {};
        },
        kReadPiece);
    if (!read) {
        if (read.error().kind == core::ZipCopyError::Kind::TooLong) return base::fail(std::string(kTooBig));
        return base::fail(std::move(read).error().text);
    }
    // The parse is only a test: the song is dropped and the bytes are returned as they were
    // stored.
    if (auto song = core::read_kve_song(bytes); !song)
        return base::fail("the tab could not be read: " + core::kve_read_error_message(song.error()));
    return bytes;
}

base::Result<std::vector<std::uint8_t>> read_tab_from_archive(const TabAreaCatalog& catalog, const fs::path& archive,
                                                              std::uint32_t id) {
    if (id >= catalog.tabs.size()) return base::fail(std::string(kNoSuchTab));
    auto zip = core::ZipReader::open_file(archive);
    if (!zip) {
        // Only an input/output failure gets the archive's path in front; the other texts are
        // passed on alone.
        if (zip.error().kind == core::ZipOpenError::Kind::Io)
            return base::fail(base::fill("{}: {}", archive.string(), zip.error().text));
        return base::fail(std::move(zip).error().text);
    }
    return read_tab_from_zip(*zip, catalog.tabs[id].e);
}

std::string safe_file_name(std::string_view text) {
    // 1. Replace; 2. keep the first 80 scalar values.
    const std::string valid = base::decode_utf8_lossy(text);
    std::string name;
    std::size_t scalars = 0;
    // The limit counts scalar values, not bytes, so a letter of several bytes counts once and is
    // never cut in half.
    for (std::size_t at = 0; at < valid.size() && scalars < 80; ++scalars) {
        const auto decoded = base::decode_utf8_at(valid, at);
        if (!decoded) break;
        if (is_replaced(decoded->scalar))
            name += '_';
        else
            name.append(valid, at, decoded->length);
        at += decoded->length;
    }
    // 3. White space at both ends; 4. trailing dots and spaces; 5. nothing left.
    std::string_view kept = base::trim_white_space(name);
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.remove_suffix(1);
    // "..", "." and a text of spaces all end up here.
    if (kept.empty()) return "_";
    std::string out(kept);
    // 6. Reserved device names, with or without an extension.
    std::string stem(base::trim_white_space(std::string_view(out).substr(0, out.find('.'))));
    // A name that starts with a dot, such as ".abc", has nothing before it that could be a device
    // name.
    if (stem.empty()) return out;
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // "con.txt" has the stem "CON" and becomes "_con.txt"; "COM10" has five characters and stays
    // as it is.
    const bool reserved = stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" ||
                          (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                           stem[3] >= '0' && stem[3] <= '9');
    if (reserved) out.insert(out.begin(), '_');
    assert(out != "." && out != ".." && out.find('/') == std::string::npos);
    return out;
}

fs::path tab_copy_path(const fs::path& base, const std::vector<std::string>& folders, std::string_view name) {
    fs::path path = base;
    // Appending an absolute path would throw away `base`; a safe name holds no slash, so each
    // folder only goes one level deeper.
    for (const std::string& folder : folders) path /= safe_file_name(folder);
    path /= safe_file_name(name) + ".kve";
    return path;
}

base::Result<fs::path> copy_tab_into_library(const TabAreaCatalog& catalog, const fs::path& archive,
                                             const fs::path& base, std::uint32_t id) {
    if (id >= catalog.tabs.size()) return base::fail(std::string(kNoSuchTab));
    const IndexTab& tab = catalog.tabs[id];
    const fs::path path = tab_copy_path(base, catalog.folders[tab.f], tab.n);
    if (!is_regular_file_here(path)) {
        ORTLE_TAKE(bytes, read_tab_from_archive(catalog, archive, id));
        return write_copy(path, bytes);
    }
    const std::string key = copy_key(catalog, id);
    bool claimed = false;
    // Looks through the lower ids for one with the same key, stopping at the first. It tells that
    // such a tab maps to this path, not that it was ever copied.
    for (std::uint32_t earlier = 0; earlier < id && !claimed; ++earlier) claimed = copy_key(catalog, earlier) == key;
    // The file is returned unread, so changes the user made to it stay and the archive is not
    // needed.
    if (!claimed) return path;

    ORTLE_TAKE(bytes, read_tab_from_archive(catalog, archive, id));
    // Equal bytes mean that the file can serve this tab as well. One that cannot be read or
    // exceeds the limit counts as different.
    if (auto there = read_file_bytes(path, kTabEntryMaxBytes); there && !there->too_long && there->bytes == bytes)
        return path;
    // The id sets this name apart: "Intro" with id 7 becomes "Intro (7).kve". A file already there
    // is returned without comparing its bytes.
    const fs::path clash = path.parent_path() / (safe_file_name(tab.n) + base::fill(" ({}).kve", id));
    if (is_regular_file_here(clash)) return clash;
    return write_copy(clash, bytes);
}

}  // namespace ortle::tabarea
