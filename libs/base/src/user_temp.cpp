#include "ortle/base/user_temp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "ortle/base/safe_file.hpp"

namespace ortle::base {

namespace {

std::optional<std::string_view> absolute(std::optional<std::string_view> value) {
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return value;
}

// `folder`, made when missing, when it is a folder (not a link) of this user; its mode is then 0700.
bool owned_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours;
}

std::optional<std::string_view> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

struct Folder {
    std::filesystem::path path;
    bool made_by_mkdtemp = false;
};

Result<Folder> find_or_make(std::optional<std::string_view> runtime_dir, std::optional<std::string_view> tmpdir) {
    if (auto runtime = absolute(runtime_dir)) {
        std::filesystem::path folder = std::filesystem::path(*runtime) / "tunvale";
        if (owned_private_folder(folder)) return Folder{std::move(folder), false};
    }
    const auto base = absolute(tmpdir);
    std::string pattern = (std::filesystem::path(base ? *base : "/tmp") / "tunvale-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return fail(os_error_text(errno));
    return Folder{std::filesystem::path(pattern), true};
}

// The process's own folders, one for each pair of places asked with, and what runs before they
// go. Never destroyed: the exit handler and threads that outlive main still reach it while the
// program's statics go away.
struct Owned {
    struct Made {
        std::filesystem::path path;
        pid_t owner;             // the process that made it
        bool keep_files = false;  // a local data folder: removed only when no file is left in it
    };
    std::mutex mutex;
    // By the places asked with and whether the folder is for local data.
    std::map<std::tuple<std::string, std::string, bool>, std::filesystem::path> known;
    std::vector<Made> removed_at_exit;  // the mkdtemp ones; a runtime folder stays
    bool handler = false;               // remove_at_exit is registered (a fork's child inherits it)
    std::vector<void (*)()> steps;
};

Owned& owned() {
    static auto* state = new Owned;
    return *state;
}

// Registered with std::atexit once the process has made a folder with mkdtemp. A child made by
// fork shares the handler and the paths: each process removes only the folders it made itself.
// Removes the empty folders under `folder` and `folder` itself when that leaves it empty; whether
// it went. A link is never followed: it counts as something held.
bool remove_empty_folders(const std::filesystem::path& folder) {
    std::error_code error;
    bool empty = true;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto status = it->symlink_status(error);
        if (error || !std::filesystem::is_directory(status) || !remove_empty_folders(it->path())) empty = false;
    }
    if (error) return false;
    return empty && std::filesystem::remove(folder, error) && !error;
}

void remove_at_exit() {
    Owned& state = owned();
    std::vector<void (*)()> steps;
    std::vector<Owned::Made> folders;
    {
        std::lock_guard lock(state.mutex);
        for (const auto& made : state.removed_at_exit)
            if (made.owner == ::getpid()) folders.push_back(made);
        if (folders.empty()) return;
        steps = state.steps;
    }
    for (auto* step : steps) step();
    // remove_all takes a link inside as a link: nothing outside the folders is touched.
    for (const auto& folder : folders) {
        if (folder.keep_files) {
            remove_empty_folders(folder.path);
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder.path, ignored);
    }
}

Result<std::filesystem::path> own_folder(std::optional<std::string_view> runtime_dir,
                                         std::optional<std::string_view> tmpdir, bool keep_files) {
    // Unusable places count as none, so that they share one folder.
    std::tuple<std::string, std::string, bool> key{std::string(absolute(runtime_dir).value_or("")),
                                                   std::string(absolute(tmpdir).value_or("")), keep_files};
    Owned& state = owned();
    std::lock_guard lock(state.mutex);
    if (const auto known = state.known.find(key); known != state.known.end()) return known->second;
    auto folder = find_or_make(runtime_dir, tmpdir);
    if (!folder) return fail(std::move(folder).error());
    state.known.emplace(std::move(key), folder->path);
    if (folder->made_by_mkdtemp) {
        state.removed_at_exit.push_back({folder->path, ::getpid(), keep_files});
        if (!state.handler) state.handler = std::atexit(remove_at_exit) == 0;
    }
    return folder->path;
}

}  // namespace

Result<std::filesystem::path> make_user_temp_folder(std::optional<std::string_view> runtime_dir,
                                                    std::optional<std::string_view> tmpdir) {
    auto folder = find_or_make(runtime_dir, tmpdir);
    if (!folder) return fail(std::move(folder).error());
    return std::move(folder->path);
}

Result<std::filesystem::path> user_temp_folder(std::optional<std::string_view> runtime_dir,
                                               std::optional<std::string_view> tmpdir) {
    return own_folder(runtime_dir, tmpdir, false);
}

Result<std::filesystem::path> user_local_folder(std::optional<std::string_view> runtime_dir,
                                                std::optional<std::string_view> tmpdir) {
    return own_folder(runtime_dir, tmpdir, true);
}

Result<std::filesystem::path> user_temp_folder() { return user_temp_folder(variable("XDG_RUNTIME_DIR"), variable("TMPDIR")); }

void before_user_temp_removal(void (*step)()) {
    Owned& state = owned();
    std::lock_guard lock(state.mutex);
    if (std::find(state.steps.begin(), state.steps.end(), step) == state.steps.end()) state.steps.push_back(step);
}

}  // namespace ortle::base
