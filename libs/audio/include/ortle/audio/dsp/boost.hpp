#pragma once
// The boost ("drive.boost"): a level boost with a mid push, an optional bright shelf and a rounded
// ceiling at 0.9.

#include <span>
#include <string_view>

#include "ortle/audio/dsp/biquad.hpp"
#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

class Boost final : public Effect {
public:
    explicit Boost(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    // "gain" 0..24 dB, "push" 0..1 (a peak of 6 × push dB at 800 Hz), "bright" (from 0.5 up).
    void set_param(std::string_view name, float value) override;
    void reset() override;

    float gain() const { return gain_; }
    float push() const { return push_; }
    bool bright() const { return bright_; }
    const Biquad& push_coefficients() const { return push_filter_; }
    const Biquad& bright_coefficients() const { return bright_filter_; }

private:
    struct ChannelMemory {
        BiquadMemory push;
        BiquadMemory bright;
    };
    void run_channel(std::span<float> samples, ChannelMemory& memory, ParamRamp& ramp) const;

    float sample_rate_;
    float gain_ = 12.0f;
    float push_ = 0.5f;
    bool bright_ = false;
    Biquad bright_filter_;
    Biquad push_filter_;
    ChannelMemory left_{};
    ChannelMemory right_{};
    ParamRamp gain_ramp_;
};

}  // namespace ortle::audio
