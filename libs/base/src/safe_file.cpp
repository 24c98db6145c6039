// Whole-file and piecewise writes through a temporary file, fsync and rename (POSIX).

#include "ortle/base/safe_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace ortle::base {

// ENOENT, for example, gives "No such file or directory (os error 2)".
std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

// Repeats after short writes and interrupting signals until all bytes are written or a real error
// comes.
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
    // A bare file name has no parent path and lies in the working folder.
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename is already done at this point, so a failure to flush the folder is not reported.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::filesystem::path saving_name(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    // The suffix is added to the whole name, "a.txt" becoming "a.txt.saving", which keeps the file
    // in the target's folder as rename() needs.
    temporary += ".saving";
    return temporary;
}

}  // namespace

Result<SafeFileWriter> SafeFileWriter::open(const std::filesystem::path& target, const std::filesystem::path& temporary) {
    // O_TRUNC takes over a file left by an interrupted save. Two writers must therefore not use
    // the same temporary name at once.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(os_error_text(errno));
    return SafeFileWriter(target, temporary, fd);
}

Result<SafeFileWriter> SafeFileWriter::open(const std::filesystem::path& target) {
    return open(target, saving_name(target));
}

Result<SafeFileWriter> SafeFileWriter::open_unique(const std::filesystem::path& target) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device seed;
    std::mt19937_64 random(seed());
    int last_error = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tag;
        for (int i = 0; i < 8; ++i) tag += kDigits[random() % 36];
        std::filesystem::path temporary = target;
        temporary += "." + tag + ".saving";
        // O_EXCL makes the call fail when the name is taken, so the writer only gets a file it
        // created itself.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return SafeFileWriter(target, temporary, fd);
        last_error = errno;
        // Only a taken name is worth another try; a missing folder or refused access would fail
        // the same way each time.
        if (last_error != EEXIST) break;
    }
    return fail(os_error_text(last_error));
}

// Takes over the open descriptor and the temporary file; from here the object closes the one and
// removes the other unless a commit succeeds.
SafeFileWriter::SafeFileWriter(std::filesystem::path target, std::filesystem::path temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

// The source is left with no descriptor and marked finished, so its destructor neither closes the
// file nor removes it under the new owner.
SafeFileWriter::SafeFileWriter(SafeFileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      written_(other.written_),
      finished_(std::exchange(other.finished_, true)),
      flushed_(other.flushed_),
      error_(std::move(other.error_)) {}

SafeFileWriter& SafeFileWriter::operator=(SafeFileWriter&& other) noexcept {
    if (this != &other) {
        // An unfinished save held by this object is dropped, temporary file included, before its
        // members are overwritten.
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        fd_ = std::exchange(other.fd_, -1);
        written_ = other.written_;
        finished_ = std::exchange(other.finished_, true);
        flushed_ = other.flushed_;
        error_ = std::move(other.error_);
    }
    return *this;
}

SafeFileWriter::~SafeFileWriter() { discard(); }

// Can be called repeatedly. After a successful commit `finished_` is set, so the renamed file's
// old name is not touched.
void SafeFileWriter::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!finished_) {
        finished_ = true;
        // The overload with an error code does not throw on a file error, as this noexcept method
        // needs.
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

// The first failure is final: the temporary file goes away, and later writes and commits return
// the same sentence.
Result<void> SafeFileWriter::failed(std::string sentence) {
    discard();
    error_ = sentence;
    return fail(std::move(sentence));
}

Result<void> SafeFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (!error_.empty()) return fail(error_);
    // Finished without an error means committed or moved from, so there is no file to write to.
    if (finished_) return fail(os_error_text(EBADF));
    if (auto w = write_all(fd_, bytes); !w) return failed(std::move(w).error());
    written_ += bytes.size();
    return {};
}

// Changes bytes that write() has already put down, such as a header whose sizes are known only at
// the end. pwrite() leaves the file position alone, so the next write() still appends, and
// `written_` does not grow.
Result<void> SafeFileWriter::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!error_.empty()) return fail(error_);
    if (finished_) return fail(os_error_text(EBADF));
    // The range must end within what was written: after 100 bytes, 4 bytes at offset 96 fit and 5
    // do not. A range that does not fit also ends the whole save.
    if (offset + bytes.size() > written_) return failed(os_error_text(EINVAL));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ::ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<::off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(os_error_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<void> SafeFileWriter::commit() {
    if (!error_.empty()) return fail(error_);
    if (finished_) return fail(os_error_text(EBADF));
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on an incomplete file.
    if (::fsync(fd_) != 0) return failed(os_error_text(errno));
    const int closed = ::close(std::exchange(fd_, -1));
    // A delayed write error may show only when the file is closed.
    if (closed != 0) return failed(os_error_text(errno));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return failed(os_error_text(errno));
    // Set only after the rename, so that a failure before it still removes the temporary file.
    finished_ = true;
    sync_folder_of(target_);
    return {};
}

// Returns false when `target` exists and keeps the temporary file, so the caller can try again
// with another name. That name may differ from the one given to open(), but must be on the same
// file system.
Result<bool> SafeFileWriter::commit_new(const std::filesystem::path& target) {
    if (!error_.empty()) return fail(error_);
    if (finished_) return fail(os_error_text(EBADF));
    // On a second try the data is already flushed and `fd_` is -1, so only the rename is repeated.
    if (!flushed_) {
        if (::fsync(fd_) != 0) return fail(failed(os_error_text(errno)).error());
        const int closed = ::close(std::exchange(fd_, -1));
        if (closed != 0) return fail(failed(os_error_text(errno)).error());
        flushed_ = true;
    }
    // The kernel checks for an existing file and renames in one step, so a file created meanwhile
    // is not overwritten.
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return false;
        return fail(failed(os_error_text(errno)).error());
    }
    finished_ = true;
    target_ = target;
    sync_folder_of(target_);
    return true;
}

Result<void> write_file_safely(const std::filesystem::path& target, const std::filesystem::path& temporary,
                               std::span<const std::uint8_t> bytes) {
    auto writer = SafeFileWriter::open(target, temporary);
    if (!writer) return fail(std::move(writer).error());
    // On this early return the writer has already removed its temporary file, and the old target
    // stays as it was.
    if (auto w = writer->write(bytes); !w) return w;
    return writer->commit();
}

Result<void> write_file_safely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    return write_file_safely(target, saving_name(target), bytes);
}

}  // namespace ortle::base
