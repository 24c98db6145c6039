/*
 * Writes the timing marks of a recording as fixed-size binary records and reads a spool's JSON
 * description back. The marks go through BufferedFile, so they reach the disk when its buffer is
 * flushed. In the other direction read_spool_entry chains the steps: check the extension, read the
 * file within a size limit, parse it, and take the name from the file's stem. A step that fails
 * gives no entry instead of an error.
 */
#include "ortle/audio/record/capture_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>

#include "ortle/base/utf8.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::audio {

namespace {

// A spool's description is a few dozen bytes; anything this large is not one.
constexpr std::size_t kLargestSidecar = 1 << 20;

// Lowest byte first whatever the machine's own order: 0x0102 is stored as 02 01 and six zero
// bytes.
void put_u64(std::byte* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::byte>(v >> (8 * i));
}

// The whole file, or none when it cannot be read or is larger than `limit`.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    struct stat info {};
    // Limited to regular files, for which st_size is the length of the content.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= limit;
    if (ok) {
        // The one byte beyond the limit lets the loop notice a file that is too large without
        // reading all of it.
        content.resize(limit + 1);
        std::size_t used = 0;
        while (used < content.size()) {
            const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            // Reached at the end of the file, where `ok` stays true, and after an error, where it
            // has just been cleared.
            if (n <= 0) break;
            used += static_cast<std::size_t>(n);
        }
        // The file may have grown since it was measured.
        if (used > limit) ok = false;
        content.resize(used);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return content;
}

}  // namespace

// Each record is 16 bytes, frame then time, so record k starts at byte 16 * k if the file holds
// nothing else.
base::Result<void> write_block_mark(BufferedFile& blocks, const BlockMark& mark) {
    std::array<std::byte, 16> record{};
    put_u64(record.data(), mark.first_frame);
    put_u64(record.data() + 8, mark.time_ns);
    return blocks.write(record);
}

base::Result<void> write_clock_mark(BufferedFile& clock, const ClockMark& mark) {
    std::array<std::byte, 24> record{};
    put_u64(record.data(), mark.output_frame);
    put_u64(record.data() + 8, mark.time_ns);
    // Stores the double's exact bits, so reading them back loses nothing.
    put_u64(record.data() + 16, std::bit_cast<std::uint64_t>(mark.song_seconds));
    return clock.write(record);
}

std::optional<SpoolMeta> read_spool_meta(std::string_view bytes) {
    auto meta = json::read_text<SpoolMeta>(bytes);
    if (!meta) return std::nullopt;
    return std::move(*meta);
}

std::optional<SpoolEntry> read_spool_entry(const std::filesystem::path& folder, const std::filesystem::path& entry) {
    // The match is exact: "a.json" passes, "a.JSON" doesn't.
    if (entry.extension().native() != ".json") return std::nullopt;
    const auto content = read_small_file(entry, kLargestSidecar);
    if (!content) return std::nullopt;
    auto meta = read_spool_meta(*content);
    if (!meta) return std::nullopt;
    const std::filesystem::path stem = entry.stem();
    if (stem.empty()) return std::nullopt;
    return SpoolEntry{folder, base::decode_utf8_lossy(stem.native()), std::move(meta->channels), meta->started,
                      meta->sample_rate};
}

}  // namespace ortle::audio
