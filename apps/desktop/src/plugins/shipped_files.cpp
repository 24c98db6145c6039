/*
 * Fills the destination folder with the files a manifest lists and leaves alone whatever already
 * stands there. The thread body reads the manifest and hands it to the installer, which checks
 * each path, joins it to both folders and passes the pair to the copy helper. A failed file
 * becomes one line in the result and the loop goes on, so one bad entry does not hold back the
 * rest.
 */
#include "plugins/shipped_files.hpp"

#include <system_error>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/utf8.hpp"
#include "plugins/builtin_plugins.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

// A link at the end of the path is not followed, so a dangling link counts as present and, as a
// target, is not replaced.
bool entry_exists_here(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Copies `source` to `target` through the temporary name beside it.
std::error_code copy_in_place(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return ec;
    fs::path temporary = target;
    temporary += kCopyingExtension;
    // Cleanup reports into a code of its own, so that it cannot overwrite the copy or rename error
    // being returned.
    std::error_code ignored;
    fs::remove_all(temporary, ignored);  // what an earlier run left
    fs::copy(source, temporary, fs::copy_options::recursive, ec);
    if (!ec) fs::rename(temporary, target, ec);
    if (ec) fs::remove_all(temporary, ignored);
    return ec;
}

}  // namespace

ShippedInstall install_shipped_plugin_files(const fs::path& shipped, const bundled::Manifest& manifest,
                                            const fs::path& destination) {
    ShippedInstall result;
    for (const BundledPlugin& set : manifest.plugins) {
        for (const BundledFile& file : set.files) {
            if (!is_plain_relative_path(file.path)) {
                result.failed.push_back(fmt::format("{}: {} is outside the folder", set.name, file.path));
                continue;
            }
            const fs::path target = destination / file.path;
            const fs::path source = shipped / file.path;
            // A listed file that the shipped folder lacks is passed over without a failure line.
            if (entry_exists_here(target) || !entry_exists_here(source)) continue;
            if (const std::error_code ec = copy_in_place(source, target))
                result.failed.push_back(fmt::format("{}: {}", set.name, base::os_error_text(ec.value())));
            else
                result.installed.push_back(fmt::format("{}: {}", set.name, base::decode_utf8_lossy(target.string())));
        }
    }
    return result;
}

void install_shipped_files_thread(const fs::path& shipped, const fs::path& destination, CrashContext& crash) {
    const auto manifest = read_bundled_json(shipped);
    if (!manifest) return;
    const ShippedInstall done = install_shipped_plugin_files(shipped, *manifest, destination);
    for (const std::string& line : done.failed) crash.set_crash_context("bundled", line);
}

}  // namespace ortle::desktop
