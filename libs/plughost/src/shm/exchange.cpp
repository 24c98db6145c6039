/*
 * Creates and opens the file through which two processes exchange audio blocks, and maps it into
 * memory. Creation sizes a new file, maps it and writes the header; opening maps an existing file
 * and checks that header before anything else is read from it. Both then hand the mapping to a
 * shared Exchange, which unmaps it when its last owner goes, and attach the wake event that lives
 * in the header. The descriptor is needed only until the mapping exists.
 */
#include "ortle/plughost/shm/exchange.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::plughost {

namespace {

constexpr std::string_view bad_sizes = "bad channel count or block size";
constexpr std::string_view not_an_exchange = "not a plugin host exchange of this version";
constexpr std::string_view too_short = "exchange file too short";

bool sizes_fit(std::uint32_t channels, std::uint32_t max_frames) {
    return channels >= 1 && channels <= max_exchange_channels && max_frames >= 1 && max_frames <= max_exchange_frames;
}

// Closes a descriptor when the operation that opened it ends, whatever its outcome.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct HeaderShape {
    std::uint32_t channels;
    std::uint32_t max_frames;
};

// The header's checks in their order, read from the mapped bytes.
base::Result<HeaderShape> read_header(std::span<const std::uint8_t> bytes) {
    base::ByteCursor cursor(bytes);
    // This comes first so that the four reads below have their 16 bytes and the optionals can be
    // dereferenced.
    if (bytes.size() < exchange_header_bytes) return base::fail(std::string(not_an_exchange));
    const auto magic = cursor.chars(4);
    const auto version = cursor.le<std::uint32_t>();
    const auto channels = cursor.le<std::uint32_t>();
    const auto max_frames = cursor.le<std::uint32_t>();
    if (magic != "ORPH" || version != exchange_version) return base::fail(std::string(not_an_exchange));
    if (!sizes_fit(*channels, *max_frames)) return base::fail(std::string(bad_sizes));
    // The sizes were bounded one line earlier, so the length computed here comes from accepted
    // values only. One channel of one frame needs 16528 bytes, for example.
    if (bytes.size() < exchange_size(*channels, *max_frames)) return base::fail(std::string(too_short));
    return HeaderShape{*channels, *max_frames};
}

base::Result<std::uint8_t*> map_whole(int fd, std::size_t length) {
    // MAP_SHARED makes stores visible to the other process that maps the same file; a private
    // mapping would keep them here.
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return base::fail(base::os_error_text(errno));
    return static_cast<std::uint8_t*>(base);
}

base::Result<std::shared_ptr<Exchange>> finish_new(int fd, std::uint32_t channels, std::uint32_t max_frames) {
    const std::size_t length = exchange_size(channels, max_frames);
    // Growing the empty file fills it with zero bytes, which is why the sequence numbers, counts
    // and wake word start at 0.
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return base::fail(base::os_error_text(errno));
    ORTLE_TAKE(base, map_whole(fd, length));
    // From here the Exchange owns the mapping, so the error return after msync unmaps it too.
    auto exchange = std::make_shared<Exchange>(base, length, channels, max_frames);
    std::memcpy(base, "ORPH", 4);
    const std::uint32_t fields[3] = {exchange_version, channels, max_frames};
    std::memcpy(base + 4, fields, sizeof fields);
    if (::msync(base, exchange_header_bytes, MS_SYNC) != 0) return base::fail(base::os_error_text(errno));
    // Without a wake event the exchange is still usable: the writer checks for one before it
    // signals.
    exchange->set_wake_event(create_wake_event(exchange->bytes().first(exchange_header_bytes)));
    return exchange;
}

}  // namespace

Exchange::Exchange(std::uint8_t* base, std::size_t length, std::uint32_t channels, std::uint32_t max_frames) noexcept
    : base_(base), length_(length), channels_(channels), max_frames_(max_frames) {}

// Pointers and spans taken from the exchange end with it, the wake event's word included.
Exchange::~Exchange() { ::munmap(base_, length_); }

base::Result<std::shared_ptr<Exchange>> create_exchange(const std::filesystem::path& path, std::uint32_t channels,
                                                        std::uint32_t max_frames) {
    if (!sizes_fit(channels, max_frames)) return base::fail(std::string(bad_sizes));
    // O_EXCL refuses a name that is already taken, so the unlink below can only remove a file made
    // by this call. Mode 0600 keeps other users out.
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return base::fail(base::os_error_text(errno));
    auto made = finish_new(fd.get(), channels, max_frames);
    // The file is ours: one that could not be finished is not left for a later O_EXCL to trip on.
    if (!made) ::unlink(path.c_str());
    return made;
}

base::Result<std::shared_ptr<Exchange>> open_exchange(const std::filesystem::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) return base::fail(base::os_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return base::fail(base::os_error_text(errno));
    // An empty or tiny file cannot be an exchange: it is refused for its header, not its mapping.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) < exchange_header_bytes) {
        return base::fail(std::string(not_an_exchange));
    }
    // The whole file is mapped, so length() may exceed what the header's sizes need.
    const auto length = static_cast<std::size_t>(st.st_size);
    ORTLE_TAKE(base, map_whole(fd.get(), length));
    auto header = read_header(std::span<const std::uint8_t>(base, length));
    // No Exchange owns the mapping yet, so a refused header has to unmap it by hand.
    if (!header) {
        ::munmap(base, length);
        return base::unexpected(std::move(header).error());
    }
    auto exchange = std::make_shared<Exchange>(base, length, header->channels, header->max_frames);
    exchange->set_wake_event(create_wake_event(exchange->bytes().first(exchange_header_bytes)));
    return exchange;
}

}  // namespace ortle::plughost
