#include "ortle/audio/wav/take_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

namespace {

// Reads up to into.size() bytes at the offset; the count (short only at the file's end), or the
// system's error number.
base::Result<std::size_t> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return base::fail(base::os_error_text(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

constexpr std::size_t kChunkBytes = 1 << 20;

}  // namespace

base::Result<WavFileReader> WavFileReader::open(const std::string& path) {
    auto could_not_read = [&](int error) { return base::fill("Could not read {}: {}", path, base::os_error_text(error)); };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(could_not_read(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return base::fail(could_not_read(error));
    }
    const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::optional<std::string> io_error;
    auto layout = scan_wav(size, [&](std::uint64_t at, std::span<std::uint8_t> into) -> std::optional<std::string> {
        auto got = read_at(fd, at, into);
        if (!got) io_error = got.error();
        else if (*got < into.size()) io_error = base::os_error_text(EIO);  // the file shrank under us
        return io_error;
    });
    if (!layout) {
        ::close(fd);
        if (io_error) return base::fail(base::fill("Could not read {}: {}", path, *io_error));
        return base::fail(base::fill("{}: {}", path, layout.error()));
    }
    return WavFileReader(fd, path, *layout);
}

WavFileReader::WavFileReader(WavFileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      layout_(other.layout_),
      next_frame_(other.next_frame_),
      bytes_(std::move(other.bytes_)) {}

WavFileReader& WavFileReader::operator=(WavFileReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        layout_ = other.layout_;
        next_frame_ = other.next_frame_;
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

WavFileReader::~WavFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

base::Result<std::size_t> WavFileReader::read(std::span<float> out) {
    const std::uint64_t frame_bytes = layout_.frame_bytes();
    const std::uint64_t room = std::min<std::uint64_t>(out.size() / layout_.channels, kChunkBytes / frame_bytes + 1);
    const std::uint64_t frames = std::min(room, layout_.frames - next_frame_);
    if (frames == 0) return std::size_t{0};
    bytes_.resize(static_cast<std::size_t>(frames * frame_bytes));
    auto got = read_at(fd_, layout_.data_offset + next_frame_ * frame_bytes, bytes_);
    if (!got) return base::fail(base::fill("Could not read {}: {}", path_, got.error()));
    const std::size_t whole = static_cast<std::size_t>(*got / frame_bytes);
    if (whole < frames) layout_.frames = next_frame_ + whole;  // the file ended early
    decode_wav_samples(layout_, std::span(bytes_).first(whole * frame_bytes), out.first(whole * layout_.channels));
    next_frame_ += whole;
    return whole;
}

base::Result<TakeAudio> read_take_audio(const std::string& path) {
    ORTLE_TAKE(reader, WavFileReader::open(path));
    const WavLayout& layout = reader.layout();
    const std::size_t channels = layout.channels;
    const std::size_t kept = std::min<std::size_t>(channels, 2);
    TakeAudio audio;
    audio.sample_rate = layout.sample_rate;
    audio.channels = static_cast<std::uint16_t>(kept);
    // The frame count is bounded by the file's size, which was read from the disk.
    audio.samples.reserve(static_cast<std::size_t>(layout.frames) * kept);
    std::vector<float> chunk(std::max<std::size_t>(channels, 65536 / channels * channels));
    while (true) {
        ORTLE_TAKE(got, reader.read(chunk));
        if (got == 0) break;
        if (channels == kept) {
            audio.samples.insert(audio.samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * channels));
        } else {
            for (std::size_t i = 0; i < got; ++i) {
                audio.samples.push_back(chunk[channels * i]);
                audio.samples.push_back(chunk[channels * i + 1]);
            }
        }
    }
    return audio;
}

}  // namespace ortle::audio
