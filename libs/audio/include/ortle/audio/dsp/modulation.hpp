// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The modulation pedals: "mod.chorus" (variant 0), "mod.flanger" (1), "mod.phaser" (2, four
// all-pass stages with feedback) and "mod.vibe" (3, four staggered all-pass stages), with the
// right channel's LFO a quarter cycle ahead of the left. The LFO follows the song clock (SongLfo).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/song_lfo.hpp"

namespace ortle::audio {

enum class ModulationVariant : std::uint8_t { chorus = 0, flanger = 1, phaser = 2, vibe = 3 };

// The four effects' one layout: rate in Hz, depth, feedback (the vibe ignores it) and mix.
constexpr std::array<EffectParam, 4> modulation_params(float rate, float depth, EffectParam feedback) {
    return {{continuous("rate", 0.02f, 12.0f, rate), continuous("depth", 0.0f, 1.0f, depth), feedback,
             continuous("mix", 0.0f, 1.0f, 0.5f)}};
}
constexpr EffectParam modulation_feedback(float default_value) {
    return continuous("feedback", -0.95f, 0.95f, default_value);
}
inline constexpr std::array kChorusParams = modulation_params(0.8f, 0.5f, not_offered(modulation_feedback(0.0f)));
inline constexpr std::array kFlangerParams = modulation_params(0.25f, 0.7f, modulation_feedback(0.5f));
inline constexpr std::array kPhaserParams = modulation_params(0.5f, 0.7f, modulation_feedback(0.3f));
inline constexpr std::array kVibeParams = modulation_params(1.5f, 0.7f, not_offered(modulation_feedback(0.0f)));

class Modulation final : public Effect {
public:
    static constexpr std::size_t kRate = param_at(kChorusParams, "rate");
    static constexpr std::size_t kDepth = param_at(kChorusParams, "depth");
    static constexpr std::size_t kFeedback = param_at(kChorusParams, "feedback");
    static constexpr std::size_t kMix = param_at(kChorusParams, "mix");

    Modulation(ModulationVariant variant, std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    // The LFO stays.
    void reset() override;
    void locate(bool running, double seconds, double beats) override { lfo_.locate(running, seconds, beats); }
    // A lane driving the rate gives the LFO its phase (SongLfo::follow) from the rate the effect
    // has of its own (the last one set outside a block the lane drives).
    void follow_lane(std::size_t index, double start, double integral) override;

    ModulationVariant variant() const { return variant_; }
    float rate() const { return params_[kRate]; }
    float depth() const { return params_[kDepth]; }
    float feedback() const { return params_[kFeedback]; }
    float mix() const { return params_[kMix]; }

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
    ParamValues<kChorusParams.size()> params_;
    ParamRamp depth_ramp_;
    ParamRamp mix_ramp_;
    SongLfo lfo_;
    float own_rate_;
    bool lane_drives_rate_ = false;  // in the next block
    std::vector<float> left_line_;
    std::vector<float> right_line_;
    std::size_t write_ = 0;
    std::array<ChannelMemory, 2> channels_{};
};

}  // namespace ortle::audio
