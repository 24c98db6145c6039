#pragma once
// The noise gate ("dyn.gate"): opens above its threshold, closes 3 dB under it after the hold
// time, and fades between full level and its range floor; it publishes 1 while open, 0 while closed.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

// Threshold and range in dB, attack, hold and release in ms.
inline constexpr std::array kGateParams{
    continuous("threshold", -90.0f, 0.0f, -50.0f), continuous("range", -90.0f, 0.0f, -80.0f),
    continuous("attack", 0.05f, 50.0f, 0.5f),      continuous("hold", 0.0f, 500.0f, 30.0f),
    continuous("release", 1.0f, 2000.0f, 80.0f),
};

class NoiseGate final : public Effect {
public:
    static constexpr std::size_t kThreshold = param_at(kGateParams, "threshold");
    static constexpr std::size_t kRange = param_at(kGateParams, "range");
    static constexpr std::size_t kAttack = param_at(kGateParams, "attack");
    static constexpr std::size_t kHold = param_at(kGateParams, "hold");
    static constexpr std::size_t kRelease = param_at(kGateParams, "release");

    explicit NoiseGate(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    void process_sidechain(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                           std::span<const float> key_right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    void reset() override;
    std::shared_ptr<MeterCell> shared_meter() const override { return meter_; }

    bool is_open() const { return open_; }
    float gain() const { return gain_; }

private:
    template <bool Keyed>
    void run(std::span<float> left, std::span<float> right, std::span<const float> key_left,
             std::span<const float> key_right);

    std::shared_ptr<MeterCell> meter_;
    std::uint64_t hold_counter_ = 0;
    float sample_rate_;
    ParamValues<kGateParams.size()> params_{kGateParams};
    float detector_ = 0.0f;
    float gain_ = 0.0f;
    bool open_ = false;
};

}  // namespace ortle::audio
