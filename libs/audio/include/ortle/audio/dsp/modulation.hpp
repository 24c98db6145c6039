#pragma once
// The modulation pedals: "mod.chorus" (variant 0), "mod.flanger" (1), "mod.phaser" (2, four
// all-pass stages with feedback) and "mod.vibe" (3, four staggered all-pass stages), with the
// right channel's LFO a quarter cycle ahead of the left.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

enum class ModulationVariant : std::uint8_t { chorus = 0, flanger = 1, phaser = 2, vibe = 3 };

class Modulation final : public Effect {
public:
    Modulation(ModulationVariant variant, std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    // "mix" 0..1, "rate" 0.02..12 Hz, "depth" 0..1, "feedback" −0.95..0.95 (the vibe ignores it).
    void set_param(std::string_view name, float value) override;
    void reset() override;

    ModulationVariant variant() const { return variant_; }
    float rate() const { return rate_; }
    float depth() const { return depth_; }
    float feedback() const { return feedback_; }
    float mix() const { return mix_; }

private:
    struct AllPass {
        float input = 0.0f;
        float output = 0.0f;
    };
    struct ChannelMemory {
        std::array<AllPass, 4> stages{};
        float feedback = 0.0f;
    };
    float delayed(std::vector<float>& line, float x, float s, float depth) const;
    float phaser(ChannelMemory& m, float x, float v, float depth) const;
    float vibe(ChannelMemory& m, float x, float s, float depth) const;

    ModulationVariant variant_;
    float sample_rate_;
    float rate_;
    float depth_;
    float feedback_;
    float mix_ = 0.5f;
    ParamRamp depth_ramp_;
    ParamRamp mix_ramp_;
    float phase_ = 0.0f;
    std::vector<float> left_line_;
    std::vector<float> right_line_;
    std::size_t write_ = 0;
    std::array<ChannelMemory, 2> channels_{};
};

}  // namespace ortle::audio
