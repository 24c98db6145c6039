/*
 * Reads, compares, extends and writes the list of library folders kept as JSON. The functions here
 * take no lock themselves: a caller that changes the list must hold library_file_lock() from
 * read_library_folders to write_library_folders. Reading turns every failure into an empty list,
 * while inserting and writing report theirs.
 */
#include "commands/library/library_folders.hpp"

#include <algorithm>
#include <system_error>

#include "app/folders.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/tabarea/file_bytes.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// The largest library.json read; a larger one is no library of ours.
constexpr std::size_t kLibraryFileMaxBytes = std::size_t{16} << 20;

struct LibraryFile {
    std::vector<std::string> folders;
};

inline auto describe_json(json::Tag<LibraryFile>) {
    return json::record<LibraryFile>("LibraryFile", json::field("folders", &LibraryFile::folders));
}

}  // namespace

std::string normalise_folder_path(std::string_view path) {
    const std::size_t end = path.find_last_not_of('/');
    // "/music//" is cut to "/music". Without any other character there is no end to cut at, so "/"
    // and an empty path come back as they are.
    if (end == std::string_view::npos) return std::string(path);
    return std::string(path.substr(0, end + 1));
}

std::string folder_key(std::string_view path) { return normalise_folder_path(path); }

bool folder_inside(std::string_view outer, std::string_view inner) {
    // Both arguments must be keys. The size test rules out equal keys and also keeps the index
    // below in range.
    if (inner.size() <= outer.size() || !inner.starts_with(outer)) return false;
    // "/music" holds "/music/rock" but not "/musicals", where the character at index 6 is "a". The
    // root ends with its own "/", so the next character doesn't matter there.
    return inner[outer.size()] == '/' || (!outer.empty() && outer.back() == '/');
}

base::Result<fs::path> library_file(const Environment& environment) {
    const auto data = app_data_folder(environment);
    if (!data) return base::fail(kNoDataFolderText);
    return *data / "library.json";
}

std::mutex& library_file_lock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string> read_library_folders(const fs::path& file) {
    auto read = tabarea::read_file_bytes(file, kLibraryFileMaxBytes);
    // A file over the limit counts as empty; its beginning alone is not parsed.
    if (!read || read->too_long) return {};
    return parse_library_folders(std::string_view(reinterpret_cast<const char*>(read->bytes.data()), read->bytes.size()));
}

std::vector<std::string> parse_library_folders(std::string_view text) {
    if (!base::is_valid_utf8(text)) return {};
    auto parsed = json::read_text<LibraryFile>(text);
    if (!parsed) return {};
    return std::move(parsed->folders);
}

base::Result<std::vector<std::string>> insert_library_folder(std::vector<std::string> folders,
                                                             const std::string& path) {
    std::error_code ec;
    // With the error code, a failed lookup answers false instead of throwing.
    if (!fs::path(path).is_absolute() || !fs::is_directory(path, ec))
        return base::fail(base::fill("{} is not a folder.", path));
    const std::string key = folder_key(path);
    for (const std::string& stored : folders) {
        const std::string stored_key = folder_key(stored);
        // Only an equal or outer folder stops the insertion. Adding "/music" when "/music/rock" is
        // listed keeps both, and scan_library later drops the files met twice.
        if (stored_key == key || folder_inside(stored_key, key)) return folders;
    }
    folders.push_back(normalise_folder_path(path));
    return folders;
}

base::Result<void> write_library_folders(const fs::path& file, const std::vector<std::string>& folders) {
    const fs::path folder = file.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::fill("{}: {}", folder.string(), base::os_error_text(ec.value())));
    const std::string text = json::write_pretty(LibraryFile{folders});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (auto wrote = base::write_file_safely(file, {bytes, text.size()}); !wrote)
        return base::fail(base::fill("{}: {}", file.string(), wrote.error()));
    return {};
}

}  // namespace ortle::desktop
