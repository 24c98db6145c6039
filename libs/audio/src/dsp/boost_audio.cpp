// The boost on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/boost.hpp"

#include <cmath>

#include "dsp/param_rules.hpp"

namespace ortle::audio {

Biquad Boost::push_design(float push, float sample_rate) {
    return cookbook_biquad(BiquadKind::peak, 800.0f, 6.0f * push, 0.7f, sample_rate);
}

void Boost::set_param(std::size_t index, float value) {
    if (!params_.store(index, value)) return;
    if (index == kPush) push_filter_ = push_design(params_[kPush], sample_rate_);
}

void Boost::run_channel(std::span<float> samples, ChannelMemory& memory, ParamRamp& ramp) const {
    const bool push = params_[kPush] > 0.0f;
    const bool bright = params_.on(kBright);
    for (float& sample : samples) {
        float x = sample;
        if (push) x = run_biquad(push_filter_, memory.push, x);
        if (bright) x = run_biquad(bright_filter_, memory.bright, x);
        sample = 0.9f * std::tanh(x * ramp.advance() / 0.9f);
    }
}

void Boost::process(std::span<float> left, std::span<float> right) {
    gain_ramp_.update(db_to_gain(params_[kGain]));
    // Both channels see the same ramp values; the state after the right channel carries on.
    ParamRamp left_ramp = gain_ramp_;
    run_channel(left, left_, left_ramp);
    run_channel(right, right_, gain_ramp_);
}

void Boost::reset() {
    left_ = {};
    right_ = {};
    gain_ramp_.restart();
}

}  // namespace ortle::audio
