/*
 * Collects small sequential writes in memory and passes them to a POSIX file descriptor in larger
 * pieces. write fills the buffer and calls flush when the next bytes don't fit, while write_at
 * goes straight to the file and doesn't look at the buffer. Bytes still buffered must therefore be
 * flushed before write_at patches the same range, or the later flush overwrites the patch. The
 * object owns its descriptor, and -1 marks one that is closed or moved from.
 */
#include "ortle/audio/record/buffered_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

namespace {

base::Result<void> os_failure(int error_number) { return base::fail(base::os_error_text(error_number)); }

// Writes all bytes, or as many as the file took before an error; `done` says how many.
int write_all(int fd, const std::byte* data, std::size_t size, std::size_t& done) {
    done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress without an error would loop forever, so it is reported as an I/O error.
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

base::Result<BufferedFile> BufferedFile::create(const std::filesystem::path& path) {
    // An existing file at the path is emptied. O_CLOEXEC keeps the descriptor out of programs
    // started by exec.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    return BufferedFile(fd, path);
}

BufferedFile::BufferedFile(int fd, std::filesystem::path path)
    : fd_(fd), path_(std::move(path)), buffer_(buffer_size) {}

// Taking the descriptor and the count out of `other` leaves its destructor nothing to write or
// close.
BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)) {}

BufferedFile& BufferedFile::operator=(BufferedFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is flushed and closed first, or its descriptor would leak.
        close_quietly();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        buffer_ = std::move(other.buffer_);
        used_ = std::exchange(other.used_, 0);
    }
    return *this;
}

BufferedFile::~BufferedFile() { close_quietly(); }

// Errors from the last flush are dropped here, so a caller that needs to know about them must call
// flush itself beforehand.
void BufferedFile::close_quietly() noexcept {
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
    fd_ = -1;
}

base::Result<void> BufferedFile::flush() {
    if (used_ == 0) return {};
    std::size_t done = 0;
    const int error = write_all(fd_, buffer_.data(), used_, done);
    // Keep what the file did not take, so a later flush can still write it.
    if (done > 0) {
        // If 60 of 100 bytes were written, the other 40 move to the front and used_ becomes 40.
        // The ranges can overlap, hence memmove.
        std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
        used_ -= done;
    }
    if (error != 0) return os_failure(error);
    return {};
}

base::Result<void> BufferedFile::write(std::span<const std::byte> bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > buffer_.size() - used_) {
        // On failure none of the new bytes have been taken in.
        ORTLE_TRY(flush());
    }
    // used_ is 0 here, since bytes this large only fit an empty buffer or have just forced a
    // flush. Writing directly thus keeps the order.
    if (bytes.size() >= buffer_.size()) {
        std::size_t done = 0;
        if (const int error = write_all(fd_, bytes.data(), bytes.size(), done); error != 0) return os_failure(error);
        return {};
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {};
}

base::Result<void> BufferedFile::write_at(std::uint64_t offset, std::span<const std::byte> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite leaves the file offset alone, so later flushes go on where the last one ended.
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) return os_failure(EIO);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace ortle::audio
