#pragma once
// Warping a clip's two channels along a time map: for each moment of the result the map names
// the moment of the input that belongs there, and a `balanced` WSOLA stretcher supplies it
// without changing the pitch. The map is read as a piecewise-linear function over pieces of 256
// output samples: within a piece the stretcher runs at the piece's average slope, and every
// piece starts at the map's own value, so rounding does not accumulate over a long clip.
//
// The whole call runs on the caller's thread with a stretcher of its own; several warps can run
// at once.

#include <cstddef>
#include <functional>
#include <span>
#include <utility>

#include "ortle/audio/dsp/pitch_shift.hpp"

namespace ortle::audio {

// Output seconds from the start of the result → (source seconds from the start of the input,
// unused). Called only with times of 0 and above.
using TimeMap = std::function<std::pair<double, double>(double)>;

// Output samples per piece of the map.
inline constexpr std::size_t kWarpPiece = 256;

// The clip's material for the stretcher: the first min(left, right) samples, taken to the
// nearest sample; positions outside them add nothing.
inline TakeSource read_clip_source(std::span<const float> left, std::span<const float> right, double sample_rate) {
    return TakeSource(left, right, sample_rate);
}

// What the stretcher plays for one piece: the source time of its first sample and the source
// seconds per output second. `sounds` is false when the map gave a value that is not a finite
// number there: such a piece stays silent.
struct WarpPiece {
    double start = 0;
    double rate = 0;
    bool sounds = true;
};

// The piece of `length` samples that starts at buffer index `first` of a buffer whose first
// `hop` samples lie before output time 0 (so that the first window's centre falls on time 0).
// A map that runs backwards gives rate 0: the stretcher holds the material at that time.
WarpPiece warp_piece(const TimeMap& map, std::size_t first, std::size_t length, std::size_t hop, double sample_rate);

// Both channels warped to exactly `output_samples` samples each. Zero samples give two empty
// results; a sample rate that is not a finite number above 0 gives silence.
StereoSamples warp_clip_audio(std::span<const float> left, std::span<const float> right, double sample_rate,
                              std::size_t output_samples, const TimeMap& map);

}  // namespace ortle::audio
