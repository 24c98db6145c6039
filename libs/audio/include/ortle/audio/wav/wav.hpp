#pragma once
// The in-memory WAV codec the whole program shares: the bytes of a RIFF WAVE file (16-, 24- or
// 32-bit integer or 32-bit float samples) into interleaved float samples, and float samples into
// the bytes of a 32-bit float WAV file. No file access here; callers read and write the bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

struct WavAudio {
    std::vector<float> samples;    // interleaved; a whole number of frames
    std::uint32_t sample_rate = 0;  // as the format chunk says: 1 to 768000
    std::uint16_t channels = 1;     // as the format chunk says, at least 1
    friend bool operator==(const WavAudio&, const WavAudio&) = default;
};

// Decodes a WAV file. Sizes a chunk declares are never trusted past the buffer: a data chunk
// running past the end yields the whole frames present. Format code 1 is integer PCM, 3 float;
// an extensible file (0xFFFE) counts with the code its SubFormat begins with. The first error
// met: "not a WAV file", "WAV has no format chunk", "WAV has no data", "unsupported WAV sample
// format ({bits}-bit, format {code})", "unsupported WAV sample rate ({rate} Hz)" (0 or above
// 768000).
base::Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes);

// Where a WAV file's samples lie and how they are stored, as the chunk walk of read_wav finds
// them; lets a file be decoded a piece at a time.
struct WavLayout {
    std::uint16_t code = 0;      // 1 integer, 3 float
    std::uint16_t bits = 0;      // 16, 24 or 32
    std::uint16_t channels = 1;  // at least 1
    std::uint32_t sample_rate = 0;
    std::uint64_t data_offset = 0;  // of the first sample
    std::uint64_t frames = 0;       // whole frames the data chunk holds within the file
    std::uint64_t frame_bytes() const { return std::uint64_t{(bits + 7u) / 8u} * channels; }
};

// Fills the span with the bytes at the offset (the walk asks only for bytes inside the file);
// a text when they cannot be read, which the walk then gives back as its failure.
using WavBytesAt = std::function<std::optional<std::string>(std::uint64_t offset, std::span<std::uint8_t> into)>;

// The layout of a WAV file of `size` bytes, with read_wav's sentences.
base::Result<WavLayout> scan_wav(std::uint64_t size, const WavBytesAt& bytes_at);

// Decodes whole frames of stored samples into floats: out.size() samples from `bytes`, which
// hold at least that many samples in the layout's format.
void decode_wav_samples(const WavLayout& layout, std::span<const std::uint8_t> bytes, std::span<float> out);

// Samples ÷ channels (the channel count taken as at least 1).
std::uint64_t wav_frame_count(const WavAudio& audio);

// Each frame as the mean of its channels.
std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels);

struct MonoSamples {
    std::vector<float> samples;
    std::uint32_t sample_rate = 0;
};

// read_wav, then every frame mixed down to the mean of its channels; read_wav's sentences.
base::Result<MonoSamples> load_wav_samples(std::span<const std::uint8_t> bytes);

// The canonical 44-byte header: "RIFF", data + 36, "WAVEfmt ", 16, the format code (1 integer PCM,
// 3 IEEE float), channels, rate, rate × block align, block align (channels × bits ÷ 8), bits,
// "data", the data size; every field little-endian, the sizes modulo 2^32.
std::array<std::uint8_t, 44> wav_header(std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t format_code,
                                        std::uint16_t bits, std::uint32_t data_bytes);

// Bytes before the samples of a 32-bit float file: the WAVE format asks of data that is not
// integer PCM a format chunk with its extension size (cbSize, 0 here) and a fact chunk holding
// the number of frames, so the 44 bytes of the canonical header grow by 2 + 12.
inline constexpr std::size_t kFloatWavHeaderBytes = 58;
// Offsets of the size fields in that header.
inline constexpr std::size_t kFloatWavFactFrames = 46;
inline constexpr std::size_t kFloatWavDataSize = 54;

// The header of a 32-bit float WAV file: "RIFF", data + 50, "WAVEfmt ", 18, format code 3,
// channels, rate, rate × block align, block align (channels × 4), 32, cbSize 0, "fact", 4, the
// frames (data ÷ block align), "data", the data size; every field little-endian, the sizes
// modulo 2^32.
std::array<std::uint8_t, kFloatWavHeaderBytes> float_wav_header(std::uint32_t sample_rate, std::uint16_t channels,
                                                                 std::uint32_t data_bytes);

// The float header, then the samples (taken as interleaved); a channel count of 0 is written
// as 1 and the size fields modulo 2^32.
std::vector<std::uint8_t> wav_bytes(std::uint32_t sample_rate, std::uint16_t channels, std::span<const float> samples);

}  // namespace ortle::audio
