/*
 * Opens a zip through a file descriptor and reads single entries out of it. A caller opens the
 * archive, turns a name into an index with find, and passes that index to the size and reading
 * methods, which share the one libzip handle the object owns. The size an entry declares is the
 * ceiling for its data: read_small refuses a large entry before reading it, and stream cuts off
 * one that runs on.
 */
#include "packs/pack_zip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>

#include "ortle/base/plain_file.hpp"

namespace ortle::desktop {

namespace {

struct FileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

struct StreamedZip::Handle {
    zip_t* zip = nullptr;
    // Discard frees the archive and its descriptor without trying to write anything back.
    ~Handle() {
        if (zip != nullptr) zip_discard(zip);
    }
};

StreamedZip::StreamedZip(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted here because the header only declares Handle, and unique_ptr needs the full type to
// delete it. A moved-from object holds no handle, so it may only be destroyed or assigned to.
StreamedZip::~StreamedZip() = default;
StreamedZip::StreamedZip(StreamedZip&&) noexcept = default;
StreamedZip& StreamedZip::operator=(StreamedZip&&) noexcept = default;

base::Expected<StreamedZip, ZipOpenError> StreamedZip::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::unexpected(ZipOpenError{false, base::errno_text(errno)});
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return base::unexpected(ZipOpenError{false, base::errno_text(code == 0 ? EINVAL : code)});
    }
    int error = 0;
    zip_t* zip = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        ::close(fd);  // zip_fdopen keeps the descriptor only on success
        return base::unexpected(ZipOpenError{true, {}});
    }
    auto handle = std::make_unique<Handle>();
    handle->zip = zip;
    return StreamedZip(std::move(handle));
}

std::optional<std::uint64_t> StreamedZip::find(std::string_view name) const {
    const std::string z(name);
    // libzip takes a null-terminated name, so "a\0b" would be looked up as "a" and could match
    // another entry.
    if (z.size() != name.size() || z.find('\0') != std::string::npos) return std::nullopt;
    const zip_int64_t index = zip_name_locate(handle_->zip, z.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

std::optional<std::uint64_t> StreamedZip::declared_size(std::uint64_t entry) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle_->zip, entry, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.size);
}

base::Expected<StreamedZip::StreamEnd, StreamedZip::StreamError> StreamedZip::stream(
    std::uint64_t entry, std::vector<char>& buffer, const std::function<bool(std::string_view)>& take) const {
    const auto declared = declared_size(entry);
    if (!declared) return base::unexpected(StreamError{true, {}});
    std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(handle_->zip, entry, 0));
    if (!file) return base::unexpected(StreamError{true, {}});
    // With an empty buffer each read would ask for 0 bytes and the 0 it returns would look like
    // the end of the entry.
    if (buffer.empty()) buffer.resize(kPackChunk);
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) return base::unexpected(StreamError{false, zip_file_strerror(file.get())});
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // Checked before the piece is handed over: with 100 bytes declared and pieces of 64 and
        // 50, the total of 114 fails and the second piece never reaches take.
        if (total > *declared) return base::unexpected(StreamError{false, std::string(kEntryTooLongText)});
        if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return StreamEnd::Stopped;
    }
    if (total != *declared) return base::unexpected(StreamError{false, "the entry is shorter than it declares"});
    return StreamEnd::Finished;
}

base::Expected<std::string, StreamedZip::StreamError> StreamedZip::read_small(std::uint64_t entry,
                                                                              std::uint64_t limit) const {
    const auto declared = declared_size(entry);
    if (!declared) return base::unexpected(StreamError{true, {}});
    // This check bounds the memory used, since stream hands over no more than the declared size.
    if (*declared > limit) return base::unexpected(StreamError{false, "the entry is larger than " + std::to_string(limit) + " bytes"});
    std::string whole;
    std::vector<char> buffer(65536);
    auto streamed = stream(entry, buffer, [&](std::string_view piece) {
        whole.append(piece);
        return true;
    });
    if (!streamed) return base::unexpected(std::move(streamed).error());
    return whole;
}

}  // namespace ortle::desktop
