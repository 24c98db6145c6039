#pragma once
// Reading WAV bytes into 32-bit float samples: RIFF WAVE files of 32-bit float or 16-, 24- or
// 32-bit signed integer samples, any channel count. Never reads past the bytes it is given, and
// allocates at most one float per sample the bytes hold.

#include <cstdint>
#include <span>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

struct WavAudio {
    std::vector<float> samples;     // interleaved, a whole number of frames
    std::uint32_t sample_rate = 0;  // as the format chunk says
    std::uint16_t channels = 1;     // as the format chunk says, at least 1
};

// Decodes the bytes. Sentences: "not a WAV file", "WAV has no format chunk", "WAV has no data",
// "unsupported WAV sample format ({bits}-bit, format {code})". Data past the bytes' end is cut
// to the whole frames present.
base::Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes);

// Samples ÷ channels (channels counted as at least 1).
std::uint64_t wav_frame_count(const WavAudio& audio);

}  // namespace ortle::audio
