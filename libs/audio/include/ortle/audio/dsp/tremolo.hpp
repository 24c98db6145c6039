#pragma once
// The tremolo ("mod.tremolo"): a volume pulse from sine to choppy, free-running or locked to the
// song tempo, with an optional auto-pan that pulses the right channel against the left.

#include <span>
#include <string_view>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

class Tremolo final : public Effect {
public:
    explicit Tremolo(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    // "rate" 0.1..20 Hz, "sync" beats per cycle (0 or less turns it off), "depth" 0..1,
    // "shape" 0..1, "pan" (from 0.5 up).
    void set_param(std::string_view name, float value) override;
    // Stores the tempo held to 20..600 BPM.
    void set_tempo(float bpm) override;
    void reset() override;

    float rate() const { return rate_; }
    float sync() const { return sync_; }
    float depth() const { return depth_; }
    float shape() const { return shape_; }
    float tempo() const { return tempo_; }
    bool pan() const { return pan_; }
    // The LFO's rate in Hz as the next block uses it.
    float lfo_rate() const { return sync_ > 0.0f ? tempo_ / 60.0f / sync_ : rate_; }

private:
    float sample_rate_;
    float rate_ = 5.0f;
    float sync_ = 0.0f;
    float depth_ = 0.5f;
    float shape_ = 0.2f;
    float tempo_ = 120.0f;
    float phase_ = 0.0f;
    ParamRamp depth_ramp_;
    bool pan_ = false;
};

}  // namespace ortle::audio
