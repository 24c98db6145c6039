// Zip entries read through libzip from a copy of the archive's bytes held by the reader, or from
// the archive's file.

#include "ortle/core/archive/zip_reader.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>

#include <algorithm>
#include <array>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::core {

struct ZipReader::Archive {
    std::vector<std::uint8_t> bytes;  // the buffer libzip reads from (empty for a file); outlives `zip`
    zip_t* zip = nullptr;

    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

namespace {

// Closes an open entry however the read ends.
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr std::size_t kReadChunk = 64 * 1024;

constexpr std::string_view kNotAZip = "This file isn't a zip archive, or the archive is damaged.";

// The text of the last error of an open entry, or of the archive when there is none.
std::string file_error_text(zip_file_t* file) {
    const char* text = file ? zip_file_strerror(file) : nullptr;
    return text ? text : std::string(kNotAZip);
}

}  // namespace

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

base::Result<ZipReader> ZipReader::open(std::span<const std::uint8_t> bytes) {
    auto archive = std::make_unique<Archive>();
    archive->bytes.assign(bytes.begin(), bytes.end());

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return base::fail("This file isn't a zip archive, or the archive is damaged.");
    }
    archive->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive->zip) {
        zip_source_free(source);
        return base::fail("This file isn't a zip archive, or the archive is damaged.");
    }

    auto reader = adopt(std::move(archive));
    if (!reader) return base::fail(std::move(reader.error().text));
    return std::move(*reader);
}

base::Expected<ZipReader, ZipOpenError> ZipReader::adopt(std::unique_ptr<Archive> archive) {
    const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
    if (count < 0) return base::unexpected(ZipOpenError{ZipOpenError::Kind::NotAZip, std::string(kNotAZip)});
    if (static_cast<std::uint64_t>(count) > kZipMaxEntries)
        return base::unexpected(ZipOpenError{ZipOpenError::Kind::TooMany,
                                             base::fill("This zip archive lists more than {} entries.", kZipMaxEntries)});
    ZipReader reader;
    reader.names_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        reader.names_.emplace_back(name ? name : "");
    }
    reader.archive_ = std::move(archive);
    return reader;
}

base::Expected<ZipReader, ZipOpenError> ZipReader::open_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::unexpected(ZipOpenError{ZipOpenError::Kind::Io, base::os_error_text(errno)});
    auto archive = std::make_unique<Archive>();
    int code = 0;
    // On success libzip owns the descriptor and closes it with the archive.
    archive->zip = zip_fdopen(fd, ZIP_RDONLY, &code);
    if (!archive->zip) {
        ::close(fd);
        return base::unexpected(ZipOpenError{ZipOpenError::Kind::NotAZip, std::string(kNotAZip)});
    }
    return adopt(std::move(archive));
}

std::string ZipReader::decoded_name(std::size_t index) const {
    const char* name = zip_get_name(archive_->zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    return name ? name : "";
}

std::optional<std::uint64_t> ZipReader::declared_size(std::size_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_->zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
    if (!(stat.valid & ZIP_STAT_SIZE)) return std::nullopt;
    return stat.size;
}

base::Result<void> ZipReader::check_opens(std::size_t index) const {
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        const char* text = zip_strerror(archive_->zip);
        return base::fail(text ? std::string(text) : std::string(kNotAZip));
    }
    return {};
}

base::Expected<std::uint64_t, ZipCopyError> ZipReader::copy(
    std::size_t index, std::uint64_t max_bytes,
    const std::function<base::Result<void>(std::span<const std::uint8_t>)>& sink, std::size_t piece) const {
    using Kind = ZipCopyError::Kind;
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        const char* text = zip_strerror(archive_->zip);
        return base::unexpected(ZipCopyError{Kind::Unopened, text ? std::string(text) : std::string(kNotAZip)});
    }
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(piece, 1));
    std::uint64_t total = 0;
    while (true) {
        // One byte past the cap is asked for, so that an entry longer than it is seen at once.
        const std::uint64_t room = max_bytes - total;
        const std::size_t ask = room >= buffer.size() ? buffer.size() : static_cast<std::size_t>(room) + 1;
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), ask);
        if (got < 0) return base::unexpected(ZipCopyError{Kind::Damaged, file_error_text(file.get())});
        if (got == 0) break;
        const auto n = static_cast<std::uint64_t>(got);
        // What fits under the cap still reaches the sink, so a cut entry holds exactly the cap.
        const std::uint64_t kept = std::min(n, room);
        if (kept > 0)
            if (auto taken = sink({buffer.data(), static_cast<std::size_t>(kept)}); !taken)
                return base::unexpected(ZipCopyError{Kind::Sink, std::move(taken).error()});
        total += kept;
        if (n > room) return base::unexpected(ZipCopyError{Kind::TooLong, {}});
    }
    if (zip_fclose(file.release()) != 0) return base::unexpected(ZipCopyError{Kind::Damaged, std::string(kNotAZip)});
    return total;
}

bool ZipReader::contains(std::string_view name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

base::Expected<std::vector<std::uint8_t>, ZipReadError> ZipReader::read(std::string_view name,
                                                                        std::size_t max_bytes) const {
    using Kind = ZipReadError::Kind;
    const auto found = std::find(names_.begin(), names_.end(), name);
    if (found == names_.end())
        return base::unexpected(ZipReadError{Kind::Missing, base::fill("The archive has no entry \"{}\".", name)});
    const auto index = static_cast<zip_uint64_t>(found - names_.begin());

    const auto unopened = base::unexpected(ZipReadError{
        Kind::Unopened, base::fill("The archive entry \"{}\" can't be opened (it is encrypted or compressed in a way "
                                   "this program doesn't read).",
                                   name)});
    const auto damaged =
        base::unexpected(ZipReadError{Kind::Unread, base::fill("The archive entry \"{}\" is damaged.", name)});
    const auto too_large = base::unexpected(
        ZipReadError{Kind::Unread, base::fill("The archive entry \"{}\" is larger than {} bytes.", name, max_bytes)});

    // The declared size is checked first to refuse early, and the content as it inflates
    // against it: an entry that gives more than it declares is damaged (or hostile, a few bytes
    // that declare little and inflate to the cap), and is refused at its declared size. The read
    // is bounded by the cap too, for an entry that declares none.
    zip_stat_t stat;
    zip_stat_init(&stat);
    std::optional<std::uint64_t> declared;
    if (zip_stat_index(archive_->zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        if (stat.size > max_bytes) return too_large;
        declared = stat.size;
    }

    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive_->zip, index, 0));
    if (!file) return unopened;

    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, kReadChunk> chunk;
    while (true) {
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
        if (got < 0) return damaged;
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        if (declared && n > *declared - out.size()) return damaged;
        if (n > max_bytes - out.size()) return too_large;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (zip_fclose(file.release()) != 0) return damaged;
    return out;
}

std::optional<std::string> read_zip_text_entry(const ZipReader& zip, std::string_view name, std::size_t max_bytes) {
    auto bytes = zip.read(name, max_bytes);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!base::is_valid_utf8(text)) return std::nullopt;
    return text;
}

}  // namespace ortle::core
