#pragma once
// The boost ("drive.boost"): a level boost with a mid push, an optional bright shelf and a rounded
// ceiling at 0.9.

#include <array>
#include <span>

#include "ortle/audio/dsp/biquad.hpp"
#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

// Gain in dB; push 0..1 gives a peak of 6 × push dB at 800 Hz.
inline constexpr std::array kBoostParams{
    continuous("gain", 0.0f, 24.0f, 12.0f),
    continuous("push", 0.0f, 1.0f, 0.5f),
    toggle("bright"),
};

class Boost final : public Effect {
public:
    static constexpr std::size_t kGain = param_at(kBoostParams, "gain");
    static constexpr std::size_t kPush = param_at(kBoostParams, "push");
    static constexpr std::size_t kBright = param_at(kBoostParams, "bright");

    explicit Boost(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    // "push" recomputes the push filter at once.
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    void reset() override;

    float gain() const { return params_[kGain]; }
    float push() const { return params_[kPush]; }
    bool bright() const { return params_.on(kBright); }
    const Biquad& push_coefficients() const { return push_filter_; }
    const Biquad& bright_coefficients() const { return bright_filter_; }

private:
    struct ChannelMemory {
        BiquadMemory push;
        BiquadMemory bright;
    };
    void run_channel(std::span<float> samples, ChannelMemory& memory, ParamRamp& ramp) const;
    // The push filter: a peak of 6 × push dB at 800 Hz.
    static Biquad push_design(float push, float sample_rate);

    float sample_rate_;
    ParamValues<kBoostParams.size()> params_{kBoostParams};
    Biquad bright_filter_;
    Biquad push_filter_;
    ChannelMemory left_{};
    ChannelMemory right_{};
    ParamRamp gain_ramp_;
};

}  // namespace ortle::audio
