#pragma once
// The amplifier ("amp.amp"): a two-stage biased tube-style preamp with anti-aliased soft clipping,
// a four-band tone stack (bass, mid, treble, presence), a master volume and a speaker cabinet
// made of biquad sections (models 0 off, 1 1x12 open, 2 2x12 open, 3 4x12 closed) or, once one
// is installed, a cabinet impulse response convolved per channel.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/dsp/biquad.hpp"
#include "ortle/audio/dsp/convolver.hpp"
#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/shaper.hpp"

namespace ortle::audio {

// Levels in dB; "cab" picks the cabinet model (0 off, 1 1x12 open, 2 2x12 open, 3 4x12 closed).
inline constexpr std::array kAmpParams{
    continuous("gain", 0.0f, 50.0f, 20.0f),    continuous("bass", -12.0f, 12.0f, 0.0f),
    continuous("mid", -12.0f, 12.0f, 0.0f),    continuous("treble", -12.0f, 12.0f, 0.0f),
    continuous("presence", 0.0f, 12.0f, 3.0f), continuous("master", -40.0f, 6.0f, -12.0f),
    choice("cab", 3, 2, 2),
};

class Amp final : public Effect {
public:
    static constexpr std::size_t kGain = param_at(kAmpParams, "gain");
    static constexpr std::size_t kBass = param_at(kAmpParams, "bass");
    static constexpr std::size_t kMid = param_at(kAmpParams, "mid");
    static constexpr std::size_t kTreble = param_at(kAmpParams, "treble");
    static constexpr std::size_t kPresence = param_at(kAmpParams, "presence");
    static constexpr std::size_t kMaster = param_at(kAmpParams, "master");
    static constexpr std::size_t kCab = param_at(kAmpParams, "cab");

    explicit Amp(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    // The tone stack is recomputed after any of the levels, the cabinet model after "cab".
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    void reset() override;

    // Installs a cabinet impulse (each side cut to half a second), replacing any earlier one; while
    // installed it takes the cabinet model's place. Builds convolvers: never on the audio thread.
    void amp_set_ir(std::span<const float> left, std::span<const float> right);
    // Taps of the installed cabinet impulse's left and right sides (0 without one).
    std::array<std::size_t, 2> cabinet_impulse_taps() const { return impulse_taps_; }

    // One level in dB per frequency: the tone stack alone (no gain, master or cabinet).
    std::vector<float> amp_tone_points(std::span<const float> frequencies) const;

    float gain() const { return params_[kGain]; }
    float master() const { return params_[kMaster]; }
    std::uint8_t cab() const { return static_cast<std::uint8_t>(params_[kCab]); }
    const Biquad& input_high_pass() const { return input_high_pass_; }
    const Biquad& inter_stage_low_pass() const { return inter_stage_low_pass_; }
    // Bass, mid, treble and presence sections.
    const std::array<Biquad, 4>& tone_coefficients() const { return tone_; }
    // The cabinet model's sections in the order they run.
    std::span<const Biquad> cabinet_coefficients() const { return {cabinet_.data(), cabinet_count_}; }

private:
    struct ChannelMemory {
        BiquadMemory input;
        BiquadMemory inter_stage;
        std::array<BiquadMemory, 4> tone{};
        std::array<BiquadMemory, 6> cabinet{};
        ShaperMemory stage1{ShaperFn::tanh, 0.0f, 0.0};
        ShaperMemory stage2{ShaperFn::tanh, 0.0f, 0.0};
        float dc = 0.0f;
    };
    void compute_tone();
    void compute_cabinet();
    float run_sample(ChannelMemory& m, Convolver* cabinet_impulse, float x, float e, float master,
                     float dc_coefficient) const;

    float sample_rate_;
    ParamValues<kAmpParams.size()> params_{kAmpParams};
    ParamRamp gain_ramp_;
    ParamRamp master_ramp_;
    Biquad input_high_pass_;
    Biquad inter_stage_low_pass_;
    std::array<Biquad, 4> tone_{};
    std::array<Biquad, 6> cabinet_{};
    std::size_t cabinet_count_ = 0;
    std::array<ChannelMemory, 2> channels_{};
    // The cabinet impulse's convolvers, left and right; none until one is installed.
    std::unique_ptr<std::array<Convolver, 2>> impulse_;
    std::array<std::size_t, 2> impulse_taps_{};
};

}  // namespace ortle::audio
