// Copies piece by piece through the safe file writer (POSIX).

#include "ortle/base/safe_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ortle/base/safe_file.hpp"

namespace ortle::base {

// The flag in CopyError tells the sides apart: true for a failure of the source, false for one of
// the target. The source is opened and checked before the writer exists, so an unusable source
// leaves no temporary file behind.
Expected<void, CopyError> copy_file_safely(const std::filesystem::path& from, const std::filesystem::path& to,
                                           bool replace) {
    const auto reading = [](int error) { return Unexpected<CopyError>{CopyError{true, os_error_text(error)}}; };
    const auto writing = [](std::string text) { return Unexpected<CopyError>{CopyError{false, std::move(text)}}; };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return reading(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat info {};
    if (::fstat(in, &info) != 0) return reading(errno);
    // Folders, pipes and devices are refused, as they are not regular files.
    if (!S_ISREG(info.st_mode)) return reading(EINVAL);

    // Replacing uses the fixed temporary name, while a new file gets a random one, so copies
    // racing for the same target do not share a temporary file.
    auto writer = replace ? SafeFileWriter::open(to) : SafeFileWriter::open_unique(to);
    if (!writer) return writing(std::move(writer).error());
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::vector<std::uint8_t> piece(kPiece);
    for (;;) {
        const ::ssize_t n = ::read(in, piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return reading(errno);
        }
        // An empty source ends here at once and still yields an empty target.
        if (n == 0) break;
        if (auto w = writer->write(std::span(piece).first(static_cast<std::size_t>(n))); !w)
            return writing(std::move(w).error());
    }
    if (replace) {
        if (auto c = writer->commit(); !c) return writing(std::move(c).error());
        return {};
    }
    auto placed = writer->commit_new(to);
    if (!placed) return writing(std::move(placed).error());
    // False means the target already exists. The writer's destructor then removes the temporary
    // copy.
    if (!*placed) return writing(os_error_text(EEXIST));
    return {};
}

}  // namespace ortle::base
