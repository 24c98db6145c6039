#include "ortle/audio/wav/wav.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

namespace {

struct Format {
    std::uint16_t code = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

float sample_at(const std::uint8_t* p, const Format& f) {
    if (f.code == 3) return std::bit_cast<float>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                                 (static_cast<std::uint32_t>(p[2]) << 16) |
                                                 (static_cast<std::uint32_t>(p[3]) << 24));
    switch (f.bits) {
        case 16: return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) * (1.0f / 32768.0f);
        case 24: {
            const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                    (static_cast<std::uint32_t>(p[2]) << 16);
            const std::int32_t v = static_cast<std::int32_t>(u << 8) >> 8;
            return static_cast<float>(v) * (1.0f / 8388608.0f);
        }
        default: {
            const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                    (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u)) * (1.0 / 2147483648.0));
        }
    }
}

}  // namespace

base::Result<WavLayout> scan_wav(std::uint64_t size, const WavBytesAt& bytes_at) {
    std::uint8_t head[16];
    // The highest rate a file may declare: a rate of 0 would divide by zero wherever frames turn
    // into time, and a huge one makes every resampled copy of the file huge.
    constexpr std::uint32_t kMaxRate = 768000;
    auto fetch = [&](std::uint64_t at, std::size_t n) { return bytes_at(at, std::span(head, n)); };
    if (size < 12) return base::fail("not a WAV file");
    if (auto error = fetch(0, 12)) return base::fail(std::move(*error));
    base::ByteCursor riff(std::span(head, 12));
    // "RIFF", the RIFF size (not needed), "WAVE".
    const bool is_wav = riff.chars(4) == "RIFF" && riff.skip(4) && riff.chars(4) == "WAVE";
    if (!is_wav) return base::fail("not a WAV file");
    if (size < 20) return base::fail("WAV has no format chunk");
    std::optional<Format> format;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> data;  // offset, length
    std::uint64_t at = 12;
    while (size - at >= 8) {
        if (auto error = fetch(at, 8)) return base::fail(std::move(*error));
        // The chunk header and the format's first 16 bytes are fetched whole, so their reads fit.
        base::ByteCursor chunk(std::span(head, 8));
        const std::string_view id = *chunk.chars(4);
        const std::uint32_t length = *chunk.le<std::uint32_t>();
        const std::uint64_t body = at + 8;
        const std::uint64_t available = size - body;
        if (id == "fmt " && length >= 16 && available >= 16) {
            if (auto error = fetch(body, 16)) return base::fail(std::move(*error));
            base::ByteCursor f(std::span(head, 16));
            Format read;
            read.code = *f.le<std::uint16_t>();
            read.channels = *f.le<std::uint16_t>();
            read.rate = *f.le<std::uint32_t>();
            // Past the byte rate and block align, which follow from the rest.
            read.bits = f.skip(6) ? *f.le<std::uint16_t>() : 0;
            // WAVE_FORMAT_EXTENSIBLE keeps the real code in the first two bytes of its SubFormat,
            // 24 bytes into the chunk: float files of many channels are written this way.
            if (read.code == 0xFFFE && length >= 40 && available >= 40) {
                if (auto error = fetch(body + 24, 2)) return base::fail(std::move(*error));
                read.code = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
            }
            format = read;
        } else if (id == "data") {
            data = std::pair(body, std::min<std::uint64_t>(length, available));
        }
        const std::uint64_t next = body + length + (length & 1u);
        if (next >= size) break;
        at = next;
    }
    if (!format) return base::fail("WAV has no format chunk");
    if (!data) return base::fail("WAV has no data");
    const Format f = *format;
    const bool supported = f.code == 3 ? f.bits == 32 : (f.code == 1 && (f.bits == 16 || f.bits == 24 || f.bits == 32));
    if (!supported) return base::fail(base::fill("unsupported WAV sample format ({}-bit, format {})", f.bits, f.code));
    if (f.rate == 0 || f.rate > kMaxRate) return base::fail(base::fill("unsupported WAV sample rate ({} Hz)", f.rate));
    WavLayout layout;
    layout.code = f.code;
    layout.bits = f.bits;
    layout.channels = std::max<std::uint16_t>(f.channels, 1);
    layout.sample_rate = f.rate;
    layout.data_offset = data->first;
    layout.frames = data->second / layout.frame_bytes();
    return layout;
}

void decode_wav_samples(const WavLayout& layout, std::span<const std::uint8_t> bytes, std::span<float> out) {
    if (out.empty()) return;  // no samples, and possibly no storage behind the spans
    const Format f{layout.code, layout.channels, layout.sample_rate, layout.bits};
    if (f.code == 3) {
        // Little-endian floats as stored.
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return;
    }
    const std::size_t width = (f.bits + 7u) / 8u;
    const std::uint8_t* p = bytes.data();
    for (float& s : out) {
        s = sample_at(p, f);
        p += width;
    }
}

base::Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes) {
    const auto from_memory = [&](std::uint64_t at,
                                 std::span<std::uint8_t> into) -> std::optional<std::string> {
        std::memcpy(into.data(), bytes.data() + at, into.size());
        return std::nullopt;
    };
    ORTLE_TAKE(layout, scan_wav(bytes.size(), from_memory));
    WavAudio audio;
    audio.sample_rate = layout.sample_rate;
    audio.channels = layout.channels;
    audio.samples.resize(static_cast<std::size_t>(layout.frames) * audio.channels);
    decode_wav_samples(layout, bytes.subspan(static_cast<std::size_t>(layout.data_offset)), audio.samples);
    return audio;
}

std::uint64_t wav_frame_count(const WavAudio& audio) {
    return audio.samples.size() / std::max<std::uint16_t>(audio.channels, 1);
}

std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels) {
    const std::size_t c = std::max<std::uint16_t>(channels, 1);
    std::vector<float> mono(interleaved.size() / c);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < c; ++k) sum += interleaved[i * c + k];
        mono[i] = sum / static_cast<float>(c);
    }
    return mono;
}

base::Result<MonoSamples> load_wav_samples(std::span<const std::uint8_t> bytes) {
    ORTLE_TAKE(audio, read_wav(bytes));
    MonoSamples mono;
    mono.sample_rate = audio.sample_rate;
    mono.samples = audio.channels == 1 ? std::move(audio.samples) : mix_to_mono(audio.samples, audio.channels);
    return mono;
}

std::array<std::uint8_t, 44> wav_header(std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t format_code,
                                        std::uint16_t bits, std::uint32_t data_bytes) {
    std::array<std::uint8_t, 44> h{};
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        h[at] = static_cast<std::uint8_t>(v);
        h[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xffffu);
        put16(at + 2, v >> 16);
    };
    const std::uint32_t align = std::uint32_t{channels} * bits / 8;
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, data_bytes + 36u);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, format_code);
    put16(22, channels);
    put32(24, sample_rate);
    put32(28, sample_rate * align);
    put16(32, align);
    put16(34, bits);
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, data_bytes);
    return h;
}

std::array<std::uint8_t, kFloatWavHeaderBytes> float_wav_header(std::uint32_t sample_rate, std::uint16_t channels,
                                                                 std::uint32_t data_bytes) {
    std::array<std::uint8_t, kFloatWavHeaderBytes> h{};
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        h[at] = static_cast<std::uint8_t>(v);
        h[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xffffu);
        put16(at + 2, v >> 16);
    };
    const std::uint16_t c = std::max<std::uint16_t>(channels, 1);
    const std::uint32_t align = std::uint32_t{c} * 4;
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, data_bytes + static_cast<std::uint32_t>(kFloatWavHeaderBytes - 8));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 18);
    put16(20, 3);
    put16(22, c);
    put32(24, sample_rate);
    put32(28, sample_rate * align);
    put16(32, align);
    put16(34, 32);
    put16(36, 0);
    std::memcpy(h.data() + 38, "fact", 4);
    put32(42, 4);
    put32(kFloatWavFactFrames, data_bytes / align);
    std::memcpy(h.data() + 50, "data", 4);
    put32(kFloatWavDataSize, data_bytes);
    return h;
}

std::vector<std::uint8_t> wav_bytes(std::uint32_t sample_rate, std::uint16_t channels, std::span<const float> samples) {
    const std::uint16_t c = std::max<std::uint16_t>(channels, 1);
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 4u);
    const auto head = float_wav_header(sample_rate, c, data_size);
    std::vector<std::uint8_t> out(head.size() + samples.size() * 4);
    std::copy(head.begin(), head.end(), out.begin());
    std::uint8_t* p = out.data() + head.size();
    for (const float s : samples) {
        const auto v = std::bit_cast<std::uint32_t>(s);
        for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return out;
}

}  // namespace ortle::audio
