#pragma once
// Bringing a whole stereo render to a loudness target without letting its true peak pass a
// ceiling: the gain that reaches the target is applied to the input, and only when that gain
// would push the true peak over the ceiling does the master limiter run over the result, after
// which the shortfall and the true peak are measured and the gain and the limiter's ceiling
// corrected, at most four passes in all; an output still over the ceiling is lowered as a whole.

#include <cstdint>
#include <vector>

#include "ortle/audio/dsp/loudness.hpp"

namespace ortle::audio {

// How far under the ceiling a normalised render's true peak is kept, dB: room for the filters of
// other meters and for the quantising of the file it is written to.
inline constexpr double kCeilingRoom = 0.05;

struct NormalizeResult {
    LoudnessReadings before;  // of the input
    LoudnessReadings after;   // of the output (of the last pass)
    double gain_db = 0.0;     // the gain applied in the last pass, a final lowering included
    bool limited = false;     // the last pass ran the limiter
    bool reached = true;      // the output is within 0.2 LU of the target
};

// Replaces the interleaved stereo `render` by its normalised form. A render without a finite
// integrated loudness (silence) is left unchanged: gain 0, not limited, not reached, before =
// after. The limiter's ceiling starts at ceiling_dbtp − 0.1 dB clamped to −12..0 dB and goes
// lower by what a pass's output measured over the ceiling; each pass scales the input (never a
// previous pass's output) and stops once the output is within 0.2 LU of the target under the
// ceiling, or needed no limiter. The limiter is used when the gain would raise the true peak past
// ceiling_dbtp − kCeilingRoom, and the output's true peak (as measure_loudness reads it, between
// the samples too) is never above that. Never fails: a target out of reach ends with the last
// pass, not reached.
NormalizeResult normalize_loudness(std::vector<float>& render, std::uint32_t sample_rate, double target_lufs,
                                   double ceiling_dbtp);

}  // namespace ortle::audio
