// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Second-order filter sections: the audio-equaliser cookbook designs computed in single
// precision, and the transposed direct form II that runs them.

#include <cstdint>

namespace ortle::audio {

// The designs by their equaliser type code.
enum class BiquadKind : std::uint8_t {
    high_pass = 0,
    low_shelf = 1,
    peak = 2,
    notch = 3,
    high_shelf = 4,
    low_pass = 5,
};

// Coefficients already divided by a0.
struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;

    bool operator==(const Biquad&) const = default;
};

// One channel's memory of a section.
struct BiquadMemory {
    float s1 = 0.0f;
    float s2 = 0.0f;
};

// The cookbook design at `freq` Hz (held to 10 Hz .. 0.49 × sample rate), `gain_db` (used by the
// shelves and the peak) and `q` (at least 0.05), all in single precision.
Biquad cookbook_biquad(BiquadKind kind, float freq, float gain_db, float q, float sample_rate);

// Runs one sample through the section on that memory (transposed direct form II).
inline float run_biquad(const Biquad& c, BiquadMemory& m, float x) {
    const float y = c.b0 * x + m.s1;
    m.s1 = c.b1 * x - c.a1 * y + m.s2;
    m.s2 = c.b2 * x - c.a2 * y;
    return y;
}

}  // namespace ortle::audio
