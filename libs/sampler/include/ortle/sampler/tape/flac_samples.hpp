#pragma once
// A FLAC stream decoded from memory into one channel: each sample of bit depth b scaled by
// 2^−(b−1), the channels of a frame averaged.

#include <cstdint>
#include <span>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/result.hpp"

namespace ortle::sampler {

// The most frames one stream may decode to (about twelve minutes at 44.1 kHz).
inline constexpr std::uint64_t kMaxFlacFrames = std::uint64_t{1} << 25;

// The samples and the stream's rate; "not a FLAC file ({decoder's text})" when no stream starts,
// "FLAC: {decoder's text}" for an error while decoding, and "FLAC: the stream is longer than
// 33554432 frames" past kMaxFlacFrames.
base::Result<audio::MonoSamples> load_flac_samples(std::span<const std::uint8_t> bytes);

}  // namespace ortle::sampler
