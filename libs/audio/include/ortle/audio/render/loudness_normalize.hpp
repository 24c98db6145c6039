#pragma once
// Bringing a whole stereo render to a loudness target without letting its true peak pass a
// ceiling: the gain that reaches the target is applied to the input, and only when that gain
// would push the true peak over the ceiling does the master limiter run over the result, after
// which the shortfall is measured and the gain corrected, at most four passes in all.

#include <cstdint>
#include <vector>

#include "ortle/audio/dsp/loudness.hpp"

namespace ortle::audio {

struct NormalizeResult {
    LoudnessReadings before;  // of the input
    LoudnessReadings after;   // of the output (of the last pass)
    double gain_db = 0.0;     // the gain applied in the last pass
    bool limited = false;     // the last pass ran the limiter
};

// Replaces the interleaved stereo `render` by its normalised form. A render without a finite
// integrated loudness (silence) is left unchanged: gain 0, not limited, before = after. The
// limiter's ceiling is ceiling_dbtp − 0.1 dB clamped to −12..0 dB; each pass scales the input
// (never a previous pass's output) and stops once the output is within 0.2 LU of the target or
// needed no limiter. Never fails: a target out of reach ends with the last pass.
NormalizeResult normalize_loudness(std::vector<float>& render, std::uint32_t sample_rate, double target_lufs,
                                   double ceiling_dbtp);

}  // namespace ortle::audio
