// The filter designs and sections, run on the audio thread too: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/biquad.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ortle::audio {

// Computes a second-order section, divided by a0 so that running it needs no division. gain_db
// matters to the peak and shelf kinds alone; at 0 dB a is 1, numerator and denominator match, and
// the section passes its input unchanged.
Biquad cookbook_biquad(BiquadKind kind, float freq, float gain_db, float q, float sample_rate) {
    // The upper limit is applied last and stays below half the sample rate, where sin(w) would
    // reach 0. At 48 kHz, 30000 becomes 23520.
    const float f = std::min(std::max(freq, 10.0f), 0.49f * sample_rate);
    const float w = 2.0f * std::numbers::pi_v<float> * f / sample_rate;
    const float cs = std::cos(w);
    const float sn = std::sin(w);
    // The divisor is 40, not 20, because a is the square root of the amplitude gain: the peak and
    // shelves reach a * a. For 6 dB, a is about 1.41 and the gain about 2.
    const float a = std::pow(10.0f, gain_db / 40.0f);
    // The floor keeps a zero q from dividing by zero and a negative one from making the filter
    // unstable.
    const float alpha = sn / (2.0f * std::max(q, 0.05f));
    const float sqrt_a = std::sqrt(a);

    float b0, b1, b2, a0, a1, a2;
    switch (kind) {
        case BiquadKind::low_shelf:
            b0 = a * ((a + 1) - (a - 1) * cs + 2 * sqrt_a * alpha);
            b1 = 2 * a * ((a - 1) - (a + 1) * cs);
            b2 = a * ((a + 1) - (a - 1) * cs - 2 * sqrt_a * alpha);
            a0 = (a + 1) + (a - 1) * cs + 2 * sqrt_a * alpha;
            a1 = -2 * ((a - 1) + (a + 1) * cs);
            a2 = (a + 1) + (a - 1) * cs - 2 * sqrt_a * alpha;
            break;
        case BiquadKind::peak:
            b0 = 1 + alpha * a;
            b1 = -2 * cs;
            b2 = 1 - alpha * a;
            a0 = 1 + alpha / a;
            a1 = -2 * cs;
            a2 = 1 - alpha / a;
            break;
        case BiquadKind::notch:
            b0 = 1;
            b1 = -2 * cs;
            b2 = 1;
            a0 = 1 + alpha;
            a1 = -2 * cs;
            a2 = 1 - alpha;
            break;
        case BiquadKind::high_shelf:
            b0 = a * ((a + 1) + (a - 1) * cs + 2 * sqrt_a * alpha);
            b1 = -2 * a * ((a - 1) + (a + 1) * cs);
            b2 = a * ((a + 1) + (a - 1) * cs - 2 * sqrt_a * alpha);
            a0 = (a + 1) - (a - 1) * cs + 2 * sqrt_a * alpha;
            a1 = 2 * ((a - 1) - (a + 1) * cs);
            a2 = (a + 1) - (a - 1) * cs - 2 * sqrt_a * alpha;
            break;
        case BiquadKind::low_pass:
            b0 = (1 - cs) / 2;
            b1 = 1 - cs;
            b2 = (1 - cs) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cs;
            a2 = 1 - alpha;
            break;
        case BiquadKind::high_pass:
        default:
            b0 = (1 + cs) / 2;
            b1 = -(1 + cs);
            b2 = (1 + cs) / 2;
            a0 = 1 + alpha;
            a1 = -2 * cs;
            a2 = 1 - alpha;
            break;
    }
    return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace ortle::audio
