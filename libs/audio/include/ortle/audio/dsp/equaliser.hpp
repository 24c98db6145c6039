#pragma once
// The parametric equaliser ("eq.parametric"): eight cookbook biquad bands in series, then an
// output gain, on both channels.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/audio/dsp/biquad.hpp"
#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/response_curve.hpp"

namespace ortle::audio {

struct EqBand {
    float freq = 1000.0f;  // Hz
    float gain = 0.0f;     // dB
    float q = 1.0f;
    std::uint8_t type = 2;  // `BiquadKind` code
    bool on = true;
};

class ParametricEq final : public Effect {
public:
    explicit ParametricEq(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    // "output" (−24..24 dB) and "b<N><suffix>" for band N = 1..8 (leading zeros allowed) with
    // the suffix "freq" (20..20000 Hz), "gain" (−24..24 dB), "q" (0.1..18), "type" (0..5,
    // rounded; outside gives peak, NaN high-pass) or "on" (from 0.5 up).
    void set_param(std::string_view name, float value) override;
    void reset() override;

    // One level in dB per frequency: the output gain plus the bands that are on.
    std::vector<float> eq_response_points(std::span<const float> frequencies) const;

    // Bands and coefficient sets, numbered from 0 here.
    const EqBand& band(std::size_t index) const { return bands_[index]; }
    const Biquad& band_coefficients(std::size_t index) const { return coefficients_[index]; }
    float output_db() const { return output_db_; }

private:
    void compute_band(std::size_t index);
    void run_channel(std::span<float> samples, std::array<BiquadMemory, 8>& memory, ParamRamp& ramp);

    float sample_rate_;
    std::array<EqBand, 8> bands_;
    std::array<Biquad, 8> coefficients_;
    std::array<BiquadMemory, 8> left_memory_{};
    std::array<BiquadMemory, 8> right_memory_{};
    float output_db_ = 0.0f;
    ParamRamp output_ramp_;
};

}  // namespace ortle::audio
