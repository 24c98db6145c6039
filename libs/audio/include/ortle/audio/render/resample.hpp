#pragma once
// Rendered audio brought to another sample rate: `resample_to` converts one channel by straight
// lines between neighbouring samples (audio handed to an offline render at another rate), and
// `kaiser_resample` converts a whole stereo render for export by windowed-sinc interpolation
// with a Kaiser window (beta 9).

#include <cstdint>
#include <span>
#include <vector>

namespace ortle::audio {

// One channel at `to_rate`: empty for an empty input, a copy when the rates are equal, otherwise
// resampled_length(n, from, to) samples (48000 at 48 kHz become 44100 at 44.1 kHz) interpolated
// with a step of from ÷ to.
std::vector<float> resample_to(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate);

// Interleaved stereo at `to_rate`: a copy when either rate is 0, the rates are equal or there is
// at most one sample; otherwise round(frames × to ÷ from) frames (an odd last sample is left out).
// Output frame j interpolates the input at t = j ÷ ratio over the input frames within H = 32 ÷ m
// of it (cutoff m = 0.95 × min(ratio, 1) of the input's Nyquist frequency), each weighted by
// sinc(π m D) × Kaiser window × m; frames whose taps are cut by either end of the input are
// divided by their weight sum. The window comes from a table of the exact Bessel series built
// once per call and read with linear interpolation (within 1e-6 of the exact form below).
std::vector<float> kaiser_resample(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate);

// The same conversion with one Bessel series and one sine per tap: the reference the table form
// is measured against. Far slower; not for exports.
std::vector<float> kaiser_resample_exact(std::span<const float> samples, std::uint32_t from_rate,
                                         std::uint32_t to_rate);

}  // namespace ortle::audio
