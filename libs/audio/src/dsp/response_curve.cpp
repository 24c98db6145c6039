/*
 * Works out, in decibels, how far chains of biquad sections raise or lower given frequencies. Each
 * curve function turns a frequency into an angle per sample, evaluates the sections there and adds
 * their decibels, which equals multiplying the gains of sections in series. Levels come back in
 * the order of the frequencies.
 */
#include "ortle/audio/dsp/response_curve.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ortle::audio {

double response_angle(float freq, float sample_rate) {
    // Half the sample rate maps to π, so 12 kHz at 48 kHz gives π/2.
    return static_cast<double>(2.0f * std::numbers::pi_v<float> * freq / sample_rate);
}

double biquad_level_db(const Biquad& c, double angle) {
    const double c1 = std::cos(angle);
    const double s1 = std::sin(angle);
    const double c2 = std::cos(2.0 * angle);
    const double s2 = std::sin(2.0 * angle);
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    const double num_re = b0 + b1 * c1 + b2 * c2;
    const double num_im = -(b1 * s1 + b2 * s2);
    // The leading 1 means the coefficients must already be divided by a0.
    const double den_re = 1.0 + a1 * c1 + a2 * c2;
    const double den_im = -(a1 * s1 + a2 * s2);
    const double power = (num_re * num_re + num_im * num_im) / (den_re * den_re + den_im * den_im);
    // The floor turns a perfect null into −300 dB instead of minus infinity.
    return 10.0 * std::log10(std::max(power, 1e-30));
}

std::vector<float> eq_response_curve(const EqCurveState& eq, std::span<const float> frequencies) {
    std::vector<float> levels;
    levels.reserve(frequencies.size());
    for (const float f : frequencies) {
        const double w = response_angle(f, eq.sample_rate);
        double sum = 0.0;
        for (std::size_t b = 0; b < eq.bands.size(); ++b) {
            if (eq.on[b]) sum += biquad_level_db(eq.bands[b], w);
        }
        levels.push_back(static_cast<float>(sum + static_cast<double>(eq.offset_db)));
    }
    return levels;
}

std::vector<float> amp_tone_curve(float sample_rate, const std::array<Biquad, 4>& tone,
                                  std::span<const float> frequencies) {
    std::vector<float> levels;
    levels.reserve(frequencies.size());
    for (const float f : frequencies) {
        const double w = response_angle(f, sample_rate);
        double sum = 0.0;
        for (const Biquad& section : tone) sum += biquad_level_db(section, w);
        levels.push_back(static_cast<float>(sum));
    }
    return levels;
}

}  // namespace ortle::audio
