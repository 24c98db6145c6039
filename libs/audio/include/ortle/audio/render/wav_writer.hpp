#pragma once
// WAV files of rendered audio for export: the canonical 44-byte header followed by 16-bit PCM
// with a triangular dither of one step or 24-bit PCM, or the float header (with its cbSize and
// fact chunk, float_wav_header) followed by 32-bit IEEE float samples; written whole
// into memory, or piece by piece into a file through the safe file writer so that a long export
// is never built in memory a second time; and the lengthening of a written file to a whole
// number of frames (stems of one export brought to a common length).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::audio {

enum class WavFormat : std::uint8_t {
    pcm16 = 0,    // dithered
    pcm24 = 1,
    float32 = 2,
};

// A RIFF file's sizes are 32-bit: the data may not pass 2^32 − 1 − 36 bytes (2^32 − 1 − 50 for
// float data, whose header is longer).
inline constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - 36;
inline constexpr std::string_view kWavTooLarge =
    "This export is larger than a WAV file can hold (4 GB). Export a shorter range, 16 or 24 bits, or FLAC.";

// Bytes per sample of the format: 2, 3 or 4.
std::uint32_t wav_bytes_per_sample(WavFormat format);

// The complete file: the header (integer PCM: "RIFF", data + 36, "WAVEfmt ", 16, format tag 1,
// channels, rate, rate × channels × bytes, channels × bytes, bits, "data", data size; float:
// float_wav_header) and every sample in order (a channel count of 0 is written as 1). Refuses
// data past what the header's sizes can say with kWavTooLarge.
base::Result<std::vector<std::uint8_t>> render_wav_bytes(std::uint32_t sample_rate, std::uint16_t channels,
                                                         std::span<const float> samples, WavFormat format);

// Writes the same bytes to `path` in pieces through a temporary file that replaces the target
// only when everything was written; the target stays as it was on any failure (the refusal of
// render_wav_bytes, or the system's error text).
base::Result<void> write_wav_file(const std::filesystem::path& path, std::uint32_t sample_rate,
                                  std::uint16_t channels, std::span<const float> samples, WavFormat format);

// The same bytes written into `writer`'s temporary file, which is not committed: the caller
// chooses when and under which name it takes its place (SafeFileWriter::commit_new). The
// refusal of render_wav_bytes, or the system's error text.
base::Result<void> write_wav_pieces(base::SafeFileWriter& writer, std::uint32_t sample_rate, std::uint16_t channels,
                                    std::span<const float> samples, WavFormat format);

// Turns samples into a WAV file's data bytes in order; the dither's generator runs on from piece
// to piece, so samples encoded in pieces give the same bytes as encoded whole.
class WavSampleEncoder {
public:
    explicit WavSampleEncoder(WavFormat format) : format_(format) {}
    // Appends the bytes of `samples` to `out`.
    void encode(std::span<const float> samples, std::vector<std::uint8_t>& out);

private:
    double next();

    WavFormat format_;
    std::uint32_t state_ = 0x9E3779B9u;
};

// The data bytes write_wav_pieces writes for the samples, handed to `piece` in the same pieces
// (each of whole samples, in order), without a header.
void encode_wav_pieces(std::span<const float> samples, WavFormat format,
                       const std::function<void(std::span<const std::uint8_t>)>& piece);

// Makes an existing WAV file hold `frames` frames: when it holds less data than that (whatever its
// header states), silence is added at its end and both sizes in the header rewritten; a file
// already holding as many frames or more stays as it is; a float file's fact chunk follows.
// Refused, leaving the file untouched: a file whose header is neither the canonical 44 bytes nor
// the float header followed by its data chunk, a block align of 0, and data past what the
// header's sizes can say (kWavTooLarge); I/O failures give the system's error text.
base::Result<void> finish_wav_length(const std::filesystem::path& path, std::uint64_t frames);

}  // namespace ortle::audio
