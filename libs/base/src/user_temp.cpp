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
        pid_t owner;  // the process that made it
    };
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::filesystem::path> known;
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
void remove_at_exit() {
    Owned& state = owned();
    std::vector<void (*)()> steps;
    std::vector<std::filesystem::path> folders;
    {
        std::lock_guard lock(state.mutex);
        for (const auto& made : state.removed_at_exit)
            if (made.owner == ::getpid()) folders.push_back(made.path);
        if (folders.empty()) return;
        steps = state.steps;
    }
    for (auto* step : steps) step();
    // remove_all takes a link inside as a link: nothing outside the folders is touched.
    for (const auto& folder : folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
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
    // Unusable places count as none, so that they share one folder.
    std::pair<std::string, std::string> key{std::string(absolute(runtime_dir).value_or("")),
                                            std::string(absolute(tmpdir).value_or(""))};
    Owned& state = owned();
    std::lock_guard lock(state.mutex);
    if (const auto known = state.known.find(key); known != state.known.end()) return known->second;
    auto folder = find_or_make(runtime_dir, tmpdir);
    if (!folder) return fail(std::move(folder).error());
    state.known.emplace(std::move(key), folder->path);
    if (folder->made_by_mkdtemp) {
        state.removed_at_exit.push_back({folder->path, ::getpid()});
        if (!state.handler) state.handler = std::atexit(remove_at_exit) == 0;
    }
    return folder->path;
}

Result<std::filesystem::path> user_temp_folder() { return user_temp_folder(variable("XDG_RUNTIME_DIR"), variable("TMPDIR")); }

void before_user_temp_removal(void (*step)()) {
    Owned& state = owned();
    std::lock_guard lock(state.mutex);
    if (std::find(state.steps.begin(), state.steps.end(), step) == state.steps.end()) state.steps.push_back(step);
}

}  // namespace ortle::base
