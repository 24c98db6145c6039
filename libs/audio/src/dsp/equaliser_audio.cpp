// The equaliser on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/equaliser.hpp"

#include "dsp/param_rules.hpp"

namespace ortle::audio {

void ParametricEq::compute_band(std::size_t index) {
    EqBand& b = bands_[index];
    const std::size_t first = 5 * index;
    b = EqBand{params_[first + 2], params_[first + 3], params_[first + 4], static_cast<std::uint8_t>(params_[first + 1]),
               params_.on(first)};
    coefficients_[index] = cookbook_biquad(static_cast<BiquadKind>(b.type), b.freq, b.gain, b.q, sample_rate_);
}

void ParametricEq::set_param(std::size_t index, float value) {
    if (params_.store(index, value) && index < 5 * kEqBands) compute_band(index / 5);
}

void ParametricEq::run_channel(std::span<float> samples, std::array<BiquadMemory, 8>& memory, ParamRamp& ramp) {
    for (float& sample : samples) {
        float x = sample;
        for (std::size_t b = 0; b < bands_.size(); ++b) {
            if (bands_[b].on) x = run_biquad(coefficients_[b], memory[b], x);
        }
        sample = x * ramp.advance();
    }
}

void ParametricEq::process(std::span<float> left, std::span<float> right) {
    output_ramp_.update(db_to_gain(output_db()));
    // Both channels see the same ramp values; the state after the right channel carries on.
    ParamRamp left_ramp = output_ramp_;
    run_channel(left, left_memory_, left_ramp);
    run_channel(right, right_memory_, output_ramp_);
}

void ParametricEq::reset() {
    left_memory_ = {};
    right_memory_ = {};
    output_ramp_.restart();
}

}  // namespace ortle::audio
