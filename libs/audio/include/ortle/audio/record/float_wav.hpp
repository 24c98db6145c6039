#pragma once
// Mono 32-bit float WAV files for finished takes: the float header (with its cbSize and fact
// chunk, see float_wav_header) written first with every size 0, the samples appended through a
// 1 MiB buffer, and the sizes filled in at the end.
//
// The RIFF size (data size + 50) must fit 32 bits, so a file declares at most 4294967244 bytes
// of data: the largest whole number of 4-byte samples that fits. Nothing is appended past it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "ortle/audio/record/buffered_file.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

inline constexpr std::uint64_t kMaxFloatWavDataBytes = 4294967244u;
inline constexpr std::uint64_t kMaxFloatWavSamples = kMaxFloatWavDataBytes / 4;

// The size fields of a mono file holding `samples` samples (capped at the largest count).
struct FloatWavSizes {
    std::uint32_t riff_size = 0;  // at offset 4: data size + 50
    std::uint32_t frames = 0;     // at offset 46, in the fact chunk
    std::uint32_t data_size = 0;  // at offset 54
};
FloatWavSizes float_wav_sizes(std::uint64_t samples);

// The whole bytes of a mono 32-bit float WAV file holding `samples` (at most the largest count;
// the rest is left out): the same header, then the samples little-endian.
std::vector<std::uint8_t> mono_wav_bytes(std::uint32_t sample_rate, std::span<const float> samples);

class FloatWavWriter {
public:
    // Appends the samples. When they would take the file past the largest size a WAV file can
    // declare, the samples that fit are appended, the rest are left out, and the sentence says so:
    // "Could not write {path}: a WAV file holds at most 1073741811 samples." A write error's
    // sentence is the system's text.
    base::Result<void> append(std::span<const float> samples);

    // Flushes the buffer and fills in both sizes; the number of samples in the file.
    base::Result<std::uint64_t> finish();

    std::uint64_t samples_written() const { return samples_; }
    const std::filesystem::path& path() const { return file_.path(); }

private:
    friend base::Result<FloatWavWriter> create_float_wav(const std::filesystem::path& path, std::uint32_t sample_rate);
    explicit FloatWavWriter(BufferedFile file) : file_(std::move(file)) {}

    BufferedFile file_;
    std::uint64_t samples_ = 0;
};

// Creates (or truncates) the file and puts the header into the writer's buffer (nothing reaches
// the file yet). Fails with "Could not write {path}: {system error text}".
base::Result<FloatWavWriter> create_float_wav(const std::filesystem::path& path, std::uint32_t sample_rate);

}  // namespace ortle::audio
