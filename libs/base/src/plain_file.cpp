// Plain file writers (POSIX): in place, or through a temporary file renamed over the target.

#include "ortle/base/plain_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace ortle::base {

std::string errno_text(int error_number) { return std::generic_category().message(error_number); }

// write() may take only part of the bytes, so the loop goes on with the rest. A signal that
// interrupts it before any byte is written causes a retry, not a failure.
Result<void> write_piece(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ::ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> OutFile::create(const std::filesystem::path& path) {
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return fail(errno_text(errno));
    return {};
}

Result<void> OutFile::finish() {
    // The descriptor is given up before closing, so it is not closed twice even when close()
    // fails. Without an open file this succeeds.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return fail(errno_text(errno));
    return {};
}

void OutFile::close() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

BesideFile::~BesideFile() {
    if (fd_ >= 0) ::close(fd_);
    // `path_` is empty after a successful put(), so only a file that was not put in place is
    // removed.
    if (!path_.empty()) ::unlink(path_.c_str());
}

Result<void> BesideFile::make(const std::filesystem::path& target, std::string_view tag) {
    // The temporary file lies next to the target, because rename() cannot cross file systems.
    std::string pattern = target.string() + "." + std::string(tag) + "-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return fail(errno_text(errno));
    // Set only after mkostemp has replaced the X's with the real name, so a failed make() leaves
    // nothing to unlink.
    path_ = std::move(pattern);
    return {};
}

Result<void> BesideFile::put(const std::filesystem::path& target) {
    (void)::fchmod(fd_, 0644);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail(errno_text(errno));
    if (::rename(path_.c_str(), target.c_str()) != 0) return fail(errno_text(errno));
    // From here the name no longer belongs to this object; on the failures above it stays set for
    // the destructor.
    path_.clear();
    return {};
}

}  // namespace ortle::base
