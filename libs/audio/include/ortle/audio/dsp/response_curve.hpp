#pragma once
// The frequency responses the effect editors draw, computed in double precision from the very
// coefficients the effects run, so that the curve is what the audio path does.

#include <array>
#include <span>
#include <vector>

#include "ortle/audio/dsp/biquad.hpp"

namespace ortle::audio {

// The angle of `freq` Hz at the sample rate: 2π × freq / rate in single precision, widened.
double response_angle(float freq, float sample_rate);

// A section's level in dB at the angle: 10·log10(|H|²), |H|² held at 1e-30 or more (−300 dB).
double biquad_level_db(const Biquad& c, double angle);

// What the equaliser's curve reads.
struct EqCurveState {
    float sample_rate = 48000.0f;
    std::array<Biquad, 8> bands{};
    std::array<bool, 8> on{};
    float offset_db = 0.0f;
};

// One level per frequency, in order: the offset plus the levels of the bands that are on.
std::vector<float> eq_response_curve(const EqCurveState& eq, std::span<const float> frequencies);

// One level per frequency, in order: the sum of the four tone sections' levels.
std::vector<float> amp_tone_curve(float sample_rate, const std::array<Biquad, 4>& tone,
                                  std::span<const float> frequencies);

}  // namespace ortle::audio
