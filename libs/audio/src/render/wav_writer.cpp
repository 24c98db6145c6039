#include "ortle/audio/render/wav_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/safe_file.hpp"
#include "render/closing_fd.hpp"

namespace ortle::audio {

namespace {

constexpr std::size_t kHeaderBytes = 44;
// Samples encoded per piece of a streamed file (at most 256 KiB of bytes).
constexpr std::size_t kPieceSamples = 65536;

void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t get_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The most data bytes a file of the format may hold: its RIFF size (data plus the header less
// 8) must fit 32 bits.
std::uint64_t max_data_bytes(WavFormat format) {
    return format == WavFormat::float32 ? 0xFFFFFFFFull - (kFloatWavHeaderBytes - 8) : kWavMaxDataBytes;
}

// The data size of the samples, or none past what the header's sizes can say.
std::optional<std::uint32_t> data_size(std::size_t samples, WavFormat format) {
    const std::uint64_t bytes = std::uint64_t{wav_bytes_per_sample(format)};
    if (samples > max_data_bytes(format) / bytes) return std::nullopt;
    return static_cast<std::uint32_t>(samples * bytes);
}

// The canonical 44-byte header for integer PCM; float data gets the header with its cbSize and
// fact chunk.
std::vector<std::uint8_t> header(std::uint32_t rate, std::uint16_t channels, WavFormat format, std::uint32_t data) {
    const std::uint16_t c = std::max<std::uint16_t>(channels, 1);
    if (format == WavFormat::float32) {
        const auto h = float_wav_header(rate, c, data);
        return {h.begin(), h.end()};
    }
    const auto h = wav_header(rate, c, 1, static_cast<std::uint16_t>(16 + 8 * static_cast<unsigned>(format)), data);
    return {h.begin(), h.end()};
}

using render_detail::Fd;

// Reads or writes exactly n bytes at the offset; false on an error or an early end.
template <class Byte>
bool transfer_exactly(int fd, Byte* bytes, std::size_t n, off_t at) {
    std::size_t done = 0;
    while (done < n) {
        const off_t where = at + static_cast<off_t>(done);
        ::ssize_t r = 0;
        if constexpr (std::is_const_v<Byte>) {
            r = ::pwrite(fd, bytes + done, n - done, where);
        } else {
            r = ::pread(fd, bytes + done, n - done, where);
        }
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

constexpr std::string_view kNotPlainWav =
    "The file isn't a plain WAV file (a RIFF/WAVE header of this program's own before its data), so its length was "
    "left unchanged.";
constexpr std::string_view kNoBlockAlign = "The WAV file's block align is 0, so its length was left unchanged.";

}  // namespace

std::uint32_t wav_bytes_per_sample(WavFormat format) {
    switch (format) {
        case WavFormat::pcm16: return 2;
        case WavFormat::pcm24: return 3;
        case WavFormat::float32: return 4;
    }
    return 4;
}

void WavSampleEncoder::encode(std::span<const float> samples, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + samples.size() * wav_bytes_per_sample(format_));
    std::uint8_t* p = out.data() + start;
    switch (format_) {
        case WavFormat::pcm16:
            for (const float x : samples) {
                // Triangular dither of one step: the difference of two uniform values, taken
                // signed (an unsigned difference would wrap and bias every sample).
                const double v = next();
                const double m = next();
                const double y = (v - m) * 0x1p-32 + static_cast<double>(x) * 32767.0;
                const auto s = std::clamp(base::round_to<std::int32_t>(y), -32768, 32767);
                put_u16(p, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
                p += 2;
            }
            break;
        case WavFormat::pcm24:
            for (const float x : samples) {
                const float clamped = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
                const auto s = base::round_to<std::int32_t>(static_cast<double>(clamped) * 8388607.0);
                const auto u = static_cast<std::uint32_t>(s);
                p[0] = static_cast<std::uint8_t>(u);
                p[1] = static_cast<std::uint8_t>(u >> 8);
                p[2] = static_cast<std::uint8_t>(u >> 16);
                p += 3;
            }
            break;
        case WavFormat::float32:
            for (const float x : samples) {
                put_u32(p, std::bit_cast<std::uint32_t>(x));
                p += 4;
            }
            break;
    }
}

double WavSampleEncoder::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_);
}

base::Result<std::vector<std::uint8_t>> render_wav_bytes(std::uint32_t sample_rate, std::uint16_t channels,
                                                         std::span<const float> samples, WavFormat format) {
    const auto data = data_size(samples.size(), format);
    if (!data) return base::fail(std::string(kWavTooLarge));
    std::vector<std::uint8_t> out;
    out = header(sample_rate, channels, format, *data);
    out.reserve(out.size() + *data);
    WavSampleEncoder(format).encode(samples, out);
    return out;
}

base::Result<void> write_wav_pieces(base::SafeFileWriter& writer, std::uint32_t sample_rate, std::uint16_t channels,
                                    std::span<const float> samples, WavFormat format) {
    const auto data = data_size(samples.size(), format);
    if (!data) return base::fail(std::string(kWavTooLarge));
    const auto h = header(sample_rate, channels, format, *data);
    if (auto w = writer.write(h); !w) return w;
    base::Result<void> written;
    encode_wav_pieces(samples, format, [&](std::span<const std::uint8_t> piece) {
        if (written) written = writer.write(piece);
    });
    return written;
}

void encode_wav_pieces(std::span<const float> samples, WavFormat format,
                       const std::function<void(std::span<const std::uint8_t>)>& piece) {
    WavSampleEncoder encoder(format);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kPieceSamples * wav_bytes_per_sample(format));
    for (std::size_t at = 0; at < samples.size(); at += kPieceSamples) {
        bytes.clear();
        encoder.encode(samples.subspan(at, std::min(kPieceSamples, samples.size() - at)), bytes);
        piece(bytes);
    }
}

base::Result<void> write_wav_file(const std::filesystem::path& path, std::uint32_t sample_rate,
                                  std::uint16_t channels, std::span<const float> samples, WavFormat format) {
    if (!data_size(samples.size(), format)) return base::fail(std::string(kWavTooLarge));
    auto writer = base::SafeFileWriter::open(path);
    if (!writer) return base::fail(std::move(writer).error());
    if (auto w = write_wav_pieces(*writer, sample_rate, channels, samples, format); !w) return w;
    return writer->commit();
}

base::Result<void> finish_wav_length(const std::filesystem::path& path, std::uint64_t frames) {
    Fd file{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    if (file.fd < 0) return base::fail(base::os_error_text(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return base::fail(base::os_error_text(errno));
    const auto length = static_cast<std::uint64_t>(info.st_size);

    // Either header this program writes: the canonical 44 bytes, or the float header with its
    // cbSize and fact chunk (older float files have the canonical one).
    std::array<std::uint8_t, kFloatWavHeaderBytes> h{};
    const std::size_t readable = static_cast<std::size_t>(std::min<std::uint64_t>(length, h.size()));
    if (!S_ISREG(info.st_mode) || length < kHeaderBytes || !transfer_exactly(file.fd, h.data(), readable, 0)) {
        return base::fail(std::string(kNotPlainWav));
    }
    if (std::memcmp(h.data(), "RIFF", 4) != 0 || std::memcmp(h.data() + 8, "WAVEfmt ", 8) != 0) {
        return base::fail(std::string(kNotPlainWav));
    }
    const bool with_fact = get_u32(h.data() + 16) == 18 && readable == kFloatWavHeaderBytes &&
                           get_u16(h.data() + 20) == 3 && get_u16(h.data() + 36) == 0 &&
                           std::memcmp(h.data() + 38, "fact", 4) == 0 && get_u32(h.data() + 42) == 4 &&
                           std::memcmp(h.data() + 50, "data", 4) == 0;
    const bool canonical = get_u32(h.data() + 16) == 16 && std::memcmp(h.data() + 36, "data", 4) == 0;
    if (!with_fact && !canonical) return base::fail(std::string(kNotPlainWav));
    const std::size_t head = with_fact ? kFloatWavHeaderBytes : kHeaderBytes;
    const std::size_t size_at = with_fact ? kFloatWavDataSize : 40;
    const std::uint32_t data = get_u32(h.data() + size_at);
    // The data chunk must be the last thing in the file: zeros added after anything else would
    // become part of the data. A file cut short of its stated data is lengthened all the same.
    if (length > head + std::uint64_t{data}) return base::fail(std::string(kNotPlainWav));
    const std::uint16_t align = get_u16(h.data() + 32);
    if (align == 0) return base::fail(std::string(kNoBlockAlign));
    if (frames > std::numeric_limits<std::uint64_t>::max() / align) return base::fail(std::string(kWavTooLarge));
    const std::uint64_t wanted = frames * align;
    // What the file holds decides, not what its header states: a file cut short of its stated
    // data may still lack frames the header claims.
    if (length - head >= wanted) return {};
    if (wanted > 0xFFFFFFFFull - (head - 8)) return base::fail(std::string(kWavTooLarge));

    // The added bytes read as zeros; the sizes follow. A failed header write takes the file back
    // to its old length.
    if (::ftruncate(file.fd, static_cast<off_t>(head + wanted)) != 0) {
        return base::fail(base::os_error_text(errno));
    }
    std::array<std::uint8_t, 4> riff{}, size{}, count{};
    put_u32(riff.data(), static_cast<std::uint32_t>(wanted + (head - 8)));
    put_u32(size.data(), static_cast<std::uint32_t>(wanted));
    put_u32(count.data(), static_cast<std::uint32_t>(frames));
    if (!transfer_exactly(file.fd, std::as_const(riff).data(), 4, 4) ||
        !transfer_exactly(file.fd, std::as_const(size).data(), 4, static_cast<off_t>(size_at)) ||
        (with_fact && !transfer_exactly(file.fd, std::as_const(count).data(), 4, kFloatWavFactFrames)) ||
        ::fsync(file.fd) != 0) {
        const int error = errno;
        (void)transfer_exactly(file.fd, std::as_const(h).data(), readable, 0);
        (void)::ftruncate(file.fd, static_cast<off_t>(length));
        return base::fail(base::os_error_text(error));
    }
    return {};
}

}  // namespace ortle::audio
