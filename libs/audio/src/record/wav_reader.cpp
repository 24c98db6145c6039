/*
 * Turns the bytes of a WAV file into interleaved float samples. It walks the chunks to find the
 * format and the data, in either order, and converts only after both are known. Integer samples
 * are scaled by their bit depth to the range from -1 to just under 1, while floats are taken as
 * they are. If a chunk kind is repeated, the last usable one counts.
 */
#include "ortle/audio/record/wav_reader.hpp"

#include <bit>
#include <cstring>
#include <string>

#include "ortle/base/format.hpp"

namespace ortle::audio {

namespace {

// Like the other readers here it checks no bounds; the caller must know that the bytes exist.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}
bool tag_at(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

struct Format {
    std::uint16_t code = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

}  // namespace

base::Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes) {
    // The size field between the two tags is not consulted; the length of `bytes` decides.
    if (bytes.size() < 12 || !tag_at(bytes, 0, "RIFF") || !tag_at(bytes, 8, "WAVE")) return base::fail("not a WAV file");
    if (bytes.size() < 20) return base::fail("WAV has no format chunk");
    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
    std::size_t at = 12;
    // `at` stays below the size, so the subtraction cannot wrap. Fewer than 8 bytes cannot hold a
    // chunk header and end the walk.
    while (bytes.size() - at >= 8) {
        const std::uint32_t size = u32_at(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t left = bytes.size() - body;
        // A format chunk too short for its 16 basic bytes is passed over like an unknown one.
        if (tag_at(bytes, at, "fmt ") && size >= 16 && left >= 16) {
            format = Format{u16_at(bytes, body), u16_at(bytes, body + 2), u32_at(bytes, body + 4),
                            u16_at(bytes, body + 14)};
        } else if (tag_at(bytes, at, "data")) {
            // A declared size beyond the end is cut to what is there: 1000 declared with 600 left
            // gives 600.
            data = bytes.subspan(body, std::min<std::size_t>(size, left));
        }
        // The next chunk follows the size and a pad byte after an odd size.
        const std::uint64_t next = std::uint64_t{body} + size + (size & 1u);
        // Summed in 64 bits so that a huge size cannot wrap back into the file. A body at 20 with
        // size 5 puts the next chunk at 26.
        if (next >= bytes.size()) break;
        at = static_cast<std::size_t>(next);
    }
    if (!format) return base::fail("WAV has no format chunk");
    if (!data) return base::fail("WAV has no data");
    const bool is_float = format->code == 3;
    const bool supported = is_float ? format->bits == 32 : (format->bits == 16 || format->bits == 24 || format->bits == 32);
    if (!supported)
        return base::fail(base::fill("unsupported WAV sample format ({}-bit, format {})", format->bits, format->code));

    WavAudio out;
    out.sample_rate = format->rate;
    // Zero channels are read as one, which keeps `frame` from being zero in the division below.
    out.channels = format->channels == 0 ? 1 : format->channels;
    const std::size_t width = (format->bits + 7u) / 8u;
    const std::size_t frame = width * out.channels;
    // Rounds down, so an incomplete last frame is dropped: 10 bytes of 16-bit stereo make 2 frames
    // and leave 2 bytes unread.
    const std::size_t frames = data->size() / frame;
    out.samples.resize(frames * out.channels);
    const std::uint8_t* p = data->data();
    for (std::size_t i = 0; i < out.samples.size(); ++i, p += width) {
        float value = 0.0f;
        if (is_float) {
            std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                 std::uint32_t{p[3]} << 24;
            value = std::bit_cast<float>(bits);
        } else if (width == 2) {
            // -32768 becomes -1.0 and 32767 about 0.99997.
            value = static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) * 0x1p-15f;
        } else if (width == 3) {
            const std::uint32_t raw = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
            // Moves the 24-bit sign into the top bit and shifts back to extend it: FF FF FF
            // becomes 0xFFFFFF00 and then -1.
            const std::int32_t v = static_cast<std::int32_t>(raw << 8) >> 8;
            value = static_cast<float>(v) * 0x1p-23f;
        } else {
            const std::uint32_t raw = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                      std::uint32_t{p[3]} << 24;
            value = static_cast<float>(static_cast<std::int32_t>(raw)) * 0x1p-31f;
        }
        out.samples[i] = value;
    }
    return out;
}

// Applies the same rule of zero channels as one, for audio that did not come from `read_wav`.
std::uint64_t wav_frame_count(const WavAudio& audio) {
    return audio.samples.size() / (audio.channels == 0 ? 1u : audio.channels);
}

}  // namespace ortle::audio
