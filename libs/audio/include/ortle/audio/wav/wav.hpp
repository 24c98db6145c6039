#pragma once
// The in-memory WAV codec the whole program shares: the bytes of a RIFF WAVE file (16-, 24- or
// 32-bit integer or 32-bit float samples) into interleaved float samples, and float samples into
// the bytes of a 32-bit float WAV file. No file access here; callers read and write the bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

struct WavAudio {
    std::vector<float> samples;    // interleaved; a whole number of frames
    std::uint32_t sample_rate = 0;  // as the format chunk says, unchecked
    std::uint16_t channels = 1;     // as the format chunk says, at least 1
    friend bool operator==(const WavAudio&, const WavAudio&) = default;
};

// Decodes a WAV file. Sizes a chunk declares are never trusted past the buffer: a data chunk
// running past the end yields the whole frames present. The first error met: "not a WAV file",
// "WAV has no format chunk", "WAV has no data", "unsupported WAV sample format ({bits}-bit,
// format {code})".
base::Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes);

// Samples ÷ channels (the channel count taken as at least 1).
std::uint64_t wav_frame_count(const WavAudio& audio);

// Each frame as the mean of its channels.
std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels);

// The canonical 44-byte header: "RIFF", data + 36, "WAVEfmt ", 16, the format code (1 integer PCM,
// 3 IEEE float), channels, rate, rate × block align, block align (channels × bits ÷ 8), bits,
// "data", the data size; every field little-endian, the sizes modulo 2^32.
std::array<std::uint8_t, 44> wav_header(std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t format_code,
                                        std::uint16_t bits, std::uint32_t data_bytes);

// The 44-byte header of a 32-bit float WAV file, then the samples (taken as interleaved); a
// channel count of 0 is written as 1 and the size fields modulo 2^32.
std::vector<std::uint8_t> wav_bytes(std::uint32_t sample_rate, std::uint16_t channels, std::span<const float> samples);

}  // namespace ortle::audio
