#include "ortle/base/user_temp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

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

}  // namespace

Result<std::filesystem::path> make_user_temp_folder(std::optional<std::string_view> runtime_dir,
                                                    std::optional<std::string_view> tmpdir) {
    if (auto runtime = absolute(runtime_dir)) {
        const std::filesystem::path folder = std::filesystem::path(*runtime) / "tunvale";
        if (owned_private_folder(folder)) return folder;
    }
    const auto base = absolute(tmpdir);
    std::string pattern = (std::filesystem::path(base ? *base : "/tmp") / "tunvale-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return fail(os_error_text(errno));
    return std::filesystem::path(pattern);
}

Result<std::filesystem::path> user_temp_folder() {
    static std::mutex mutex;
    static std::optional<std::filesystem::path> made;
    std::lock_guard lock(mutex);
    if (made) return *made;
    auto folder = make_user_temp_folder(variable("XDG_RUNTIME_DIR"), variable("TMPDIR"));
    if (folder) made = *folder;
    return folder;
}

}  // namespace ortle::base
