/*
 * Walks an old data folder depth first and recreates its regular files under a new one, then
 * leaves a marker that keeps later starts from walking it again. migrate_old_data goes through the
 * bases, migrate_base tests the folder and the marker, copy_folder_tree descends and counts, and
 * copy_new_file moves the bytes. The marker comes after the copy, so a start cut short in between
 * copies again and passes over what is already there.
 */
#include "app/migration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <span>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "app/folders.hpp"
#include "app/identity.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kSkippedFolders = {"Cache", "Code Cache", "GPUCache", "ShaderCache"};

bool skipped_folder(const fs::path& name) {
    const std::string text = name.string();
    for (auto skipped : kSkippedFolders)
        if (text == skipped) return true;
    return false;
}

// Copies one regular file to a target that must not exist yet: the target is created with
// O_EXCL, so a file that appears meanwhile is never replaced. A partial copy is removed.
bool copy_new_file(const fs::path& from, const fs::path& to) {
    // O_NOFOLLOW turns away a link put in the file's place since the caller looked, and fstat then
    // asks about the opened file, not about the name.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // Only the permission bits carry over, and the umask narrows them further: 0644 under a umask
    // of 077 becomes 0600.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        // write may take less than it is offered: if it takes 40000 of 65536 bytes, the next pass
        // offers the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // Some file systems report a failed write only at close, so that too makes the copy a failure.
    if (::close(out) != 0) ok = false;
    ::close(in);
    // Reached only after O_EXCL created the target, so a file that was there before is not
    // removed.
    if (!ok) ::unlink(to.c_str());
    return ok;
}

}  // namespace

std::string migration_marker_text(std::uint64_t count, const fs::path& earlier_folder) {
    return fmt::format("Copied {} files from {} on the first launch as Tunvale.\n", count, earlier_folder.string());
}

std::uint64_t copy_folder_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Opened before the target is created, so a source that cannot be listed leaves no empty
    // folder behind.
    fs::directory_iterator it(from, ec);
    if (ec) return 0;
    fs::create_directories(to, ec);
    if (ec) return 0;
    std::uint64_t count = 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code kind_error;
        // Looks at the entry itself: following a link to a folder could lead out of the tree or
        // round in a circle.
        const fs::file_status status = entry.symlink_status(kind_error);
        if (kind_error || fs::is_symlink(status)) continue;
        const fs::path name = entry.path().filename();
        const fs::path target = to / name;
        if (fs::is_directory(status)) {
            if (!skipped_folder(name)) count += copy_folder_tree(entry.path(), target);
        } else if (fs::is_regular_file(status)) {
            std::error_code exists_error;
            // Not following links here makes even a dangling link count as something in the way.
            if (fs::exists(fs::symlink_status(target, exists_error))) continue;
            if (copy_new_file(entry.path(), target)) ++count;
        }
    }
    return count;
}

void migrate_base(const fs::path& base, std::string_view earlier, std::string_view current) {
    const fs::path earlier_folder = base / std::string(earlier);
    const fs::path current_folder = base / std::string(current);
    const fs::path marker = current_folder / std::string(kMigrationMarker);
    std::error_code ec;
    // The earlier folder itself may be a link to a folder: only its entries are never followed.
    if (!fs::is_directory(earlier_folder, ec)) return;
    if (fs::exists(fs::symlink_status(marker, ec))) return;
    const std::uint64_t count = copy_folder_tree(earlier_folder, current_folder);
    // The copy may have returned before creating this folder, and the marker needs it.
    fs::create_directories(current_folder, ec);
    // Through a temporary file: a marker that cannot be written whole is not there at all, so
    // that the next start copies again.
    const std::string text = migration_marker_text(count, earlier_folder);
    (void)base::write_file_safely(marker, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void migrate_old_data(const Environment& env) {
    for (auto base : {roaming_base(env), local_base(env)}) {
        if (!base) continue;
        migrate_base(*base, kEarlierAppIdentifier, kAppIdentifier);
    }
}

}  // namespace ortle::desktop
