/*
 * Makes and deletes the short-lived folders that plug-in child processes work in. plugin_work_dir
 * first sweeps out entries past the age limit, then creates a folder named after the process and a
 * tag; remove_tree deletes it after use. Both deletions go through remove_entry_at and
 * empty_folder, which call each other down the tree, work from open directory descriptors and
 * don't follow links inside it. Failures are not reported: what can't be removed stays.
 */
#include "ortle/plughost/client/work_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ortle::plughost {

namespace {

// Deeper trees than this are left where they are (a bound on the recursion, not a real limit).
constexpr int max_depth = 64;

void remove_entry_at(int folder, const char* name, int depth);

// Removes what `folder` (an open descriptor, taken over) holds.
void empty_folder(int folder, int depth) {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return;
    }
    // Names are gathered first because changing a directory while readdir walks it leaves open
    // which entries are still returned.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    for (const std::string& name : names) remove_entry_at(::dirfd(listing), name.c_str(), depth + 1);
    ::closedir(listing);
}

void remove_entry_at(int folder, const char* name, int depth) {
    struct stat st {};
    // Entries of another user are left alone. The link itself is examined, so a symbolic link is
    // unlinked below and its target is untouched.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(folder, name, 0);
        return;
    }
    // The top entry has depth 0. A directory at depth 64 stays, and so do the directories above
    // it, as they are then not empty; plain files at that depth are still unlinked.
    if (depth >= max_depth) return;
    const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return;
    empty_folder(inner, depth);
    ::unlinkat(folder, name, AT_REMOVEDIR);
}

// An existing folder is kept with the mode it has.
void make_private_folder(const std::filesystem::path& path) { ::mkdir(path.c_str(), 0700); }

}  // namespace

std::filesystem::path plugin_work_root(const std::filesystem::path& temp_folder) {
    return temp_folder / "Tunvale" / "plugin-work";
}

void sweep_work_root(const std::filesystem::path& root, std::time_t now) {
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return;
    }
    std::vector<std::string> old;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A time in the future never counts as old, and an age of exactly the limit is kept. The
        // name is copied because the entry's memory may be reused by the next readdir.
        if (st.st_mtime < now && now - st.st_mtime > work_folder_max_age_seconds) old.emplace_back(name);
    }
    for (const std::string& name : old) remove_entry_at(::dirfd(listing), name.c_str(), 0);
    ::closedir(listing);
}

std::filesystem::path plugin_work_dir(const std::filesystem::path& temp_folder, std::string_view tag) {
    const std::filesystem::path root = plugin_work_root(temp_folder);
    sweep_work_root(root, std::time(nullptr));
    // mkdir creates one level only, so the order from outer to inner matters, and `temp_folder`
    // itself must exist.
    make_private_folder(temp_folder / "Tunvale");
    make_private_folder(root);
    // For process 4711 and tag "scan-c21" the last part is "4711-scan-c21".
    const std::filesystem::path path = root / (std::to_string(::getpid()) + "-" + std::string(tag));
    make_private_folder(path);
    return path;
}

void remove_tree(const std::filesystem::path& path) {
    // A bare name such as "work" has no parent part and is looked up in the current folder. A path
    // ending in a slash has an empty file name, so nothing would be removed.
    const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    remove_entry_at(folder, path.filename().c_str(), 0);
    ::close(folder);
}

}  // namespace ortle::plughost
