#include "ortle/audio/dsp/equaliser.hpp"

#include "dsp/param_rules.hpp"

namespace ortle::audio {

namespace {

constexpr std::array<EqBand, 8> kDefaultBands = {{
    {40.0f, 0.0f, 0.71f, 0, false},
    {100.0f, 0.0f, 0.71f, 1, true},
    {250.0f, 0.0f, 1.0f, 2, true},
    {700.0f, 0.0f, 1.0f, 2, true},
    {1800.0f, 0.0f, 1.0f, 2, true},
    {4000.0f, 0.0f, 1.0f, 2, true},
    {8000.0f, 0.0f, 0.71f, 4, true},
    {16000.0f, 0.0f, 0.71f, 5, false},
}};

// The band number (1..8) of "b<digits>..." and the rest of the name; 0 when there is none.
std::size_t band_number(std::string_view& name) {
    if (name.size() < 2 || name[0] != 'b') return 0;
    std::size_t i = 1;
    unsigned number = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        number = std::min(number * 10 + static_cast<unsigned>(name[i] - '0'), 9u);
        ++i;
    }
    if (i == 1 || number == 0 || number > 8) return 0;
    name.remove_prefix(i);
    return number;
}

}  // namespace

ParametricEq::ParametricEq(std::uint32_t sample_rate)
    : sample_rate_(static_cast<float>(sample_rate)), bands_(kDefaultBands), output_ramp_(sample_rate_) {
    for (std::size_t b = 0; b < bands_.size(); ++b) compute_band(b);
}

void ParametricEq::compute_band(std::size_t index) {
    const EqBand& b = bands_[index];
    coefficients_[index] = cookbook_biquad(static_cast<BiquadKind>(b.type), b.freq, b.gain, b.q, sample_rate_);
}

void ParametricEq::set_param(std::string_view name, float value) {
    if (name == "output") {
        store_clamped(output_db_, value, -24.0f, 24.0f);
        return;
    }
    const std::size_t number = band_number(name);
    if (number == 0) return;
    EqBand& b = bands_[number - 1];
    if (name == "freq") {
        store_clamped(b.freq, value, 20.0f, 20000.0f);
    } else if (name == "gain") {
        store_clamped(b.gain, value, -24.0f, 24.0f);
    } else if (name == "q") {
        store_clamped(b.q, value, 0.1f, 18.0f);
    } else if (name == "type") {
        b.type = enumerated_value(value, 0, 5, 2);
    } else if (name == "on") {
        b.on = flag_value(value);
    } else {
        return;
    }
    compute_band(number - 1);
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
    output_ramp_.update(db_to_gain(output_db_));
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

std::vector<float> ParametricEq::eq_response_points(std::span<const float> frequencies) const {
    EqCurveState state;
    state.sample_rate = sample_rate_;
    state.bands = coefficients_;
    for (std::size_t b = 0; b < bands_.size(); ++b) state.on[b] = bands_[b].on;
    state.offset_db = output_db_;
    return eq_response_curve(state, frequencies);
}

}  // namespace ortle::audio
