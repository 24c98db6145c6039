#pragma once
// The curves the effect editors draw: the equaliser's and the amp's levels over a log-spaced
// frequency grid and the compressor's static input/output line. Each builds a fresh processor
// at 48000 Hz, sets the given parameters through its own set_param (names in byte order, names
// it does not know ignored, the rest at its defaults) and drops it afterwards.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "ortle/project/payloads/curve_params.hpp"

namespace ortle::desktop {

// One point of a curve: x, then y.
using CurvePoint = std::array<float, 2>;

// The 128 frequencies 20·1000^(i/127) Hz, i = 0 … 127, in single precision.
std::span<const float> curve_frequencies();

// 128 points (frequency in Hz, level in dB) of the equaliser's response.
std::vector<CurvePoint> eq_response(const project::CurveParams& params);
// 128 points (frequency in Hz, level in dB) of the amp's tone stack.
std::vector<CurvePoint> amp_tone(const project::CurveParams& params);
// 121 points (input in dB, output in dB), the input from -60 dB to 0 dB in steps of 0.5 dB.
std::vector<CurvePoint> compressor_curve(const project::CurveParams& params);

// The points as a compact JSON array of [x, y] pairs, each number in its shortest
// single-precision form; a value that is not finite is null.
std::string curve_points_json(std::span<const CurvePoint> points);

}  // namespace ortle::desktop
