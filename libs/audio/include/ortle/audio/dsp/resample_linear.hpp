#pragma once
// Straight-line resampling: audio at another rate than the engine's (a sample buffer shared with
// the engine, a buffer handed to an offline render) is converted by interpolating between
// neighbouring samples. Allocation-free into a given span; the vector form allocates.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ortle::audio {

// How many samples `count` samples at `from_rate` Hz become at `to_rate` Hz: ⌊count × to ÷ from⌋,
// worked out in integers so that whole seconds stay whole (48000 samples at 48 kHz are 44100 at
// 44.1 kHz, where 48000 ÷ (48000 ÷ 44100) in doubles falls just short of 44100). 0 when either
// rate is 0; saturates at the largest 64-bit count.
std::uint64_t resampled_length(std::uint64_t count, std::uint32_t from_rate, std::uint32_t to_rate);

// Writes output.size() samples: output[i] interpolates the input at position i × step (step =
// from rate ÷ to rate), the last input sample standing in past the end. An empty input gives zeros.
void resample_linear(std::span<const float> input, double step, std::span<float> output);

// The same into a new vector of `length` samples.
std::vector<float> resample_linear(std::span<const float> input, double step, std::size_t length);

}  // namespace ortle::audio
