#pragma once
// Reading an audio file of a take, an import or an analysis from disk: the whole file through
// the WAV codec, kept to at most two channels.

#include <cstdint>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

struct TakeAudio {
    std::vector<float> samples;  // interleaved
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 1;  // 1 or 2
    friend bool operator==(const TakeAudio&, const TakeAudio&) = default;
};

// The whole file's bytes, or the system's error text (a folder is refused as one).
base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path);

// The file's audio; a file of more than two channels keeps the first two of every frame.
// "Could not read {path}: {system error}" when the file cannot be read, "{path}: {reader's
// error}" when it is no readable WAV file.
base::Result<TakeAudio> read_take_audio(const std::string& path);

}  // namespace ortle::audio
