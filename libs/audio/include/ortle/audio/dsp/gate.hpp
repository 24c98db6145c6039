#pragma once
// The noise gate ("dyn.gate"): opens above its threshold, closes 3 dB under it after the hold
// time, and fades between full level and its range floor; it publishes 1 while open, 0 while closed.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

class NoiseGate final : public Effect {
public:
    explicit NoiseGate(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    void process_sidechain(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                           std::span<const float> key_right) override;
    // "threshold" −90..0 dB, "range" −90..0 dB, "attack" 0.05..50 ms, "hold" 0..500 ms,
    // "release" 1..2000 ms.
    void set_param(std::string_view name, float value) override;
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
    float threshold_ = -50.0f;
    float range_ = -80.0f;
    float attack_ = 0.5f;
    float hold_ = 30.0f;
    float release_ = 80.0f;
    float detector_ = 0.0f;
    float gain_ = 0.0f;
    bool open_ = false;
};

}  // namespace ortle::audio
