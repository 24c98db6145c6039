// Whole-file writes through a temporary file, fsync and rename (POSIX).

#include "ortle/base/safe_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ortle::base {

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

// Closes a descriptor however the write ends.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting the failure a delayed write error may show only here.
    int close_now() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ::ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Flushes the folder that holds `path`, so that the rename itself survives a power cut.
void sync_folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<void> write_file_safely(const std::filesystem::path& target, const std::filesystem::path& temporary,
                               std::span<const std::uint8_t> bytes) {
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return fail(os_error_text(errno));

    auto failed = [&](int error_number) -> Result<void> {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return fail(os_error_text(error_number));
    };

    if (auto w = write_all(fd.get(), bytes); !w) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return w;
    }
    if (::fsync(fd.get()) != 0) return failed(errno);
    if (fd.close_now() != 0) return failed(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return failed(errno);
    sync_folder_of(target);
    return {};
}

Result<void> write_file_safely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary = target;
    temporary += ".saving";
    return write_file_safely(target, temporary, bytes);
}

}  // namespace ortle::base
