#pragma once
// Waveshapers with first-order antiderivative anti-aliasing: the output is the mean of the shaping
// function between the previous input and this one, (F(v) − F(p)) / (v − p), in double precision.

#include <cstdint>

namespace ortle::audio {

enum class ShaperFn : std::uint8_t {
    none = 0,  // the state after construction and reset; never asked to shape
    tanh,
    clip,       // clamp to −1..1
    sine,
    algebraic,  // x / √(1 + x²)
    abs,
};

// One shaper's memory: the function it last ran, its previous input and the antiderivative there.
struct ShaperMemory {
    ShaperFn fn = ShaperFn::none;
    float previous = 0.0f;
    double antiderivative = 0.0;
};

// The shaping function and its antiderivative (zero at zero).
double shaper_value(ShaperFn fn, double x);
double shaper_antiderivative(ShaperFn fn, double x);

// Shapes `v` with `fn` on the memory. When the memory last ran another function, the
// antiderivative at its previous input is computed afresh; when v is within 1e-5 of the previous
// input, the function at their midpoint is used instead of the quotient.
float shape(ShaperFn fn, ShaperMemory& memory, float v);

}  // namespace ortle::audio
