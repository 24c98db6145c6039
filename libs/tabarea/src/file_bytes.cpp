/*
 * Reads a whole file into memory through POSIX calls, up to a limit set by the caller, and reports
 * an oversized file by a flag instead of an error.
 */
#include "ortle/tabarea/file_bytes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ortle/base/safe_file.hpp"

namespace ortle::tabarea {

base::Result<FileBytes> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    FileBytes out;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t room = max_bytes - out.bytes.size();
        // Near the limit it asks for one byte more than fits. With a limit of 10 and 10 bytes
        // read, it asks for 1: getting 0 means an exact fit, getting 1 means too long.
        const std::size_t ask = room >= sizeof chunk ? sizeof chunk : room + 1;
        const ssize_t got = ::read(fd, chunk, ask);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return base::fail(base::os_error_text(error));
        }
        if (got == 0) break;
        if (static_cast<std::size_t>(got) > room) {
            ::close(fd);
            return FileBytes{{}, true};
        }
        out.bytes.insert(out.bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return out;
}

}  // namespace ortle::tabarea
