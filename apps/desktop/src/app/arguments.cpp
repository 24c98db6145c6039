#include "app/arguments.hpp"

#include <initializer_list>
#include <system_error>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace {

bool ends_with_lowered(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
    for (auto e : endings)
        if (ends_with_lowered(text, e)) return true;
    return false;
}

}  // namespace

bool is_song_path(std::string_view path) { return ends_with_lowered(path, ".kve"); }
bool is_project_path(std::string_view path) { return ends_with_any(path, {".tnv", ".ortle"}); }
bool is_package_path(std::string_view path) { return ends_with_any(path, {".tnvpkg", ".ortlepkg"}); }
bool is_preset_path(std::string_view path) { return ends_with_lowered(path, ".tnvpreset"); }
bool is_import_path(std::string_view path) {
    return ends_with_any(path, {".gp5", ".gpx", ".gp", ".musicxml", ".xml", ".mxl", ".mid", ".midi", ".txt"});
}

void OpenedFiles::add(std::string path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(std::move(path));
}

std::vector<std::string> OpenedFiles::paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

std::filesystem::path unpack_folder_in(const std::filesystem::path& documents) {
    return documents / "Tunvale" / "Downloads";
}

base::Result<std::optional<std::string>> startup_file_from_args(const std::vector<std::string>& args,
                                                                const std::filesystem::path& unpack_folder,
                                                                const PackageUnpacker& unpacker) {
    for (const auto& arg : args)
        if (is_song_path(arg) || is_project_path(arg)) return std::optional<std::string>(arg);
    for (const auto& arg : args)
        if (is_import_path(arg)) return std::optional<std::string>(arg);
    if (unpacker) {
        for (const auto& arg : args) {
            if (!is_package_path(arg)) continue;
            std::error_code ec;
            std::filesystem::create_directories(unpack_folder, ec);
            if (ec) return base::fail(base::os_error_text(ec.value()));
            ORTLE_TAKE(song, unpacker(arg, unpack_folder));
            return std::optional<std::string>(std::move(song));
        }
    }
    return std::optional<std::string>();
}

}  // namespace ortle::desktop
