/*
 * Reads a whole regular file into a byte vector or a string through one shared template, so both
 * forms have the same size cap and the same error texts. The size is taken from the open
 * descriptor rather than from the path, so the check and the read concern the same file.
 */
#include "sampler_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::sampler {

namespace {

template <class Out>
base::Result<Out> read_whole(const std::filesystem::path& path, std::uint64_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return base::fail(base::os_error_text(error));
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return base::fail(base::fill("the file is larger than {} MiB", max_bytes >> 20));
    }
    Out out(static_cast<std::size_t>(st.st_size), {});
    std::size_t done = 0;
    // read may deliver less than asked or be interrupted by a signal, so it is repeated from the
    // offset reached until the buffer is full.
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return base::fail(base::os_error_text(error));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that shrank after fstat ends early; cutting the buffer to what arrived keeps the
    // unread, zero-filled tail out of the result.
    out.resize(done);
    return out;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes) {
    return read_whole<std::vector<std::uint8_t>>(path, max_bytes);
}

base::Result<std::string> read_file_text(const std::filesystem::path& path, std::uint64_t max_bytes) {
    return read_whole<std::string>(path, max_bytes);
}

}  // namespace ortle::sampler
