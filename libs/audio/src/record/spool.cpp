/*
 * Keeps each recording on disk as four files that share a folder and a stem: JSON metadata, raw
 * samples, block marks and clock marks. Creating a spool writes the metadata at once and hands
 * back open writers for the other three. The reading side works from the same SpoolEntry,
 * rebuilding marks from fixed-size little-endian records and the length from the size of the
 * sample file. Damage is tolerated there: a sidecar that can't be read gives no marks, and a
 * cut-off last record is ignored.
 */
#include "ortle/audio/record/spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::audio {

namespace {

// Reads exactly eight bytes, lowest first, whatever the machine's byte order; the caller must have
// checked that they exist. Bytes 01 02 followed by six zeros give 513.
std::uint64_t get_u64(const std::byte* in) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return v;
}

// Whole seconds and nanoseconds since 1970; 0 when the clock reads earlier.
std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::string unix_nanoseconds_text() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since - s);
    if (since.count() < 0) return "0";
    // seconds × 10^9 + nanoseconds written as decimal digits: the seconds, then the nanoseconds
    // as nine digits, so no product can overflow whatever the clock says.
    if (s.count() == 0) return std::to_string(ns.count());
    // The remainder is below 10^9, so it has at most nine digits and the padding length can't
    // wrap. Without the zeros, 12 s and 345 ns would read 12345 rather than 12000000345.
    std::string digits = std::to_string(ns.count());
    digits.insert(0, 9 - digits.size(), '0');
    return std::to_string(s.count()) + digits;
}

// Writes the whole text as the file (created or truncated); the system's text on failure.
base::Result<void> write_whole_file(const std::filesystem::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as EIO; carrying on would
        // loop forever.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Close can report a write error that came late, so its result counts too, but an earlier
    // error is the one kept.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return base::fail(base::os_error_text(error));
    return {};
}

// Every failure gives an empty vector, so callers can't tell a missing file from an empty one.
std::vector<std::byte> read_whole_file(const std::filesystem::path& path) {
    std::vector<std::byte> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return bytes;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            used = 0;  // unreadable: no marks at all
            break;
        }
        // The file got shorter after fstat; the resize below trims the buffer to what was really
        // read.
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::filesystem::path spool_file(const SpoolEntry& entry, const char* extension) {
    return entry.folder / std::filesystem::path(entry.stem + "." + extension);
}

base::Result<SpoolWriter> create_spool_files(const std::filesystem::path& folder,
                                             std::span<const std::uint16_t> channels, std::uint32_t sample_rate) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return base::fail("Could not create " + folder.string() + ": " + base::os_error_text(error.value()));

    SpoolEntry entry;
    entry.folder = folder;
    entry.channels.assign(channels.begin(), channels.end());
    entry.sample_rate = sample_rate;
    entry.started = unix_seconds();
    // The nanoseconds keep apart the names of two spools started within the same second.
    entry.stem = std::string(kSpoolStemPrefix) + unix_nanoseconds_text();

    const SpoolMeta meta{entry.channels, sample_rate, entry.started};
    ORTLE_TRY(write_whole_file(spool_file(entry, "json"), json::write_compact(meta)));
    auto samples = BufferedFile::create(spool_file(entry, "f32"));
    if (!samples) return base::fail("Could not record to disk: " + samples.error());
    auto blocks = BufferedFile::create(spool_file(entry, "blocks"));
    if (!blocks) return base::fail("Could not record to disk: " + blocks.error());
    auto clock = BufferedFile::create(spool_file(entry, "clock"));
    if (!clock) return base::fail("Could not record to disk: " + clock.error());
    return SpoolWriter{std::move(entry), std::move(*samples), std::move(*blocks), std::move(*clock)};
}

// Flush errors are dropped, and one failing does not keep the others from being tried.
void flush_spool_writers(SpoolWriter& writer) {
    (void)writer.samples.flush();
    (void)writer.blocks.flush();
    (void)writer.clock.flush();
}

// A record is 16 bytes, two integers. The division drops an incomplete tail: 40 bytes give two
// marks and leave 8 bytes unused.
std::vector<BlockMark> decode_block_marks(std::span<const std::byte> bytes) {
    std::vector<BlockMark> marks(bytes.size() / 16);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        marks[i] = BlockMark{get_u64(&bytes[16 * i]), get_u64(&bytes[16 * i + 8])};
    }
    return marks;
}

std::vector<ClockMark> decode_clock_marks(std::span<const std::byte> bytes) {
    std::vector<ClockMark> marks(bytes.size() / 24);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const std::byte* record = &bytes[24 * i];
        // The third field holds the bits of a double, carried over unchanged so that a NaN song
        // position survives.
        marks[i] = ClockMark{get_u64(record), get_u64(record + 8), std::bit_cast<double>(get_u64(record + 16))};
    }
    return marks;
}

std::vector<BlockMark> read_blocks_sidecar(const SpoolEntry& entry) {
    return decode_block_marks(read_whole_file(spool_file(entry, "blocks")));
}

std::vector<ClockMark> read_clock_sidecar(const SpoolEntry& entry) {
    return decode_clock_marks(read_whole_file(spool_file(entry, "clock")));
}

std::uint64_t spool_frame_count(const SpoolEntry& entry) {
    struct stat info {};
    if (::stat(spool_file(entry, "f32").c_str(), &info) != 0 || info.st_size < 0) return 0;
    // An entry without channels counts as one, which avoids dividing by zero. With two channels,
    // 8020 bytes are 2005 samples and so 1002 whole frames.
    const std::uint64_t channels = std::max<std::uint64_t>(entry.channels.size(), 1);
    return static_cast<std::uint64_t>(info.st_size) / 4 / channels;
}

void remove_spool_files(const SpoolEntry& entry) {
    // Missing files are no obstacle, as unlink failures are ignored. The JSON goes last, so a
    // removal cut short still leaves the metadata beside what remains.
    for (const char* extension : {"f32", "blocks", "clock", "json"}) {
        (void)::unlink(spool_file(entry, extension).c_str());
    }
}

// A folder that can't be opened gives an empty list, and an error midway keeps the entries found
// so far. Paths that yield no entry are passed over.
std::vector<SpoolEntry> list_spools(const std::filesystem::path& folder) {
    std::vector<SpoolEntry> spools;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return spools;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        if (auto entry = read_spool_entry(folder, it->path())) spools.push_back(std::move(*entry));
    }
    // Start times are whole seconds, so ties can happen; they stay in the order the directory gave
    // them.
    std::stable_sort(spools.begin(), spools.end(),
                     [](const SpoolEntry& a, const SpoolEntry& b) { return a.started < b.started; });
    return spools;
}

}  // namespace ortle::audio
