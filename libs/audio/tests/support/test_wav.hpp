#pragma once
// WAV files written by a test: 32-bit float samples through the codec's own writer.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ortle::audio::testing {

// Writes the interleaved samples as a float WAV file; false when the file could not be written.
bool write_float_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                     const std::vector<float>& samples);

}  // namespace ortle::audio::testing
