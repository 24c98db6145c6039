#pragma once
// FLAC files of rendered audio through libFLAC: 16-bit samples with a triangular dither of one
// step, or 24-bit samples, in fixed blocks of 4096 frames, every frame checked by the encoder's
// own decoder as it is made.

#include <cstdint>
#include <span>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

// The FLAC stream of interleaved samples (an incomplete last frame is left out). Each sample
// becomes round(x × M + dither) clamped to −1 − M..M, M = 2^(bits − 1) − 1; at 16 bits the dither
// is u1 × 2^−32 − u2 × 2^−32 from a xorshift32 generator seeded with 0x9E3779B9 at each call, at
// 24 bits none. Refused with a sentence: bits other than 16 or 24 ("FLAC is 16- or 24-bit, not
// {}."), settings the encoder refuses ("FLAC settings: " and its description, such as a channel
// count outside 1..8) and failed encoding ("FLAC: " and its description).
base::Result<std::vector<std::uint8_t>> encode_flac(std::span<const float> samples, std::uint32_t channels,
                                                    std::uint32_t sample_rate, std::uint32_t bits);

// encode_flac with 2 channels.
base::Result<std::vector<std::uint8_t>> encode_flac_stereo(std::span<const float> samples, std::uint32_t sample_rate,
                                                           std::uint32_t bits);

}  // namespace ortle::audio
