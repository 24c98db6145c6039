/*
 * Encodes the samples in memory as WAV bytes, then passes them to the file helper and returns its
 * result.
 */
#include "test_wav.hpp"

#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"

namespace ortle::audio::testing {

bool write_float_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                     const std::vector<float>& samples) {
    return base::testing::write_file_bytes(path, wav_bytes(rate, channels, samples));
}

}  // namespace ortle::audio::testing
