#pragma once
// The compressor ("dyn.compressor"): a soft-knee downward compressor whose detector hears the
// signal or a key, with one gain for both channels; it publishes its gain reduction in dB.

#include <memory>
#include <span>
#include <string_view>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

class Compressor final : public Effect {
public:
    explicit Compressor(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    void process_sidechain(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                           std::span<const float> key_right) override;
    // "threshold" −60..0 dB, "ratio" 1..20, "attack" 0.1..200 ms, "release" 5..2000 ms,
    // "knee" 0..24 dB, "makeup" 0..24 dB.
    void set_param(std::string_view name, float value) override;
    void reset() override;
    std::shared_ptr<MeterCell> shared_meter() const override { return meter_; }

    float threshold() const { return threshold_; }
    float ratio() const { return ratio_; }
    float attack() const { return attack_; }
    float release() const { return release_; }
    float knee() const { return knee_; }
    float makeup() const { return makeup_; }

private:
    template <bool Keyed>
    void run(std::span<float> left, std::span<float> right, std::span<const float> key_left,
             std::span<const float> key_right);

    std::shared_ptr<MeterCell> meter_;
    float sample_rate_;
    float threshold_ = -18.0f;
    float ratio_ = 4.0f;
    float attack_ = 10.0f;
    float release_ = 120.0f;
    float knee_ = 6.0f;
    float makeup_ = 0.0f;
    float envelope_ = 0.0f;
    ParamRamp makeup_ramp_;
};

}  // namespace ortle::audio
