// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The drive pedals: "drive.overdrive" (variant 0: modes Screamer and Breaker), "drive.distortion"
// (variant 1: tube, hard clip, fold, rectify, crush) and "drive.fuzz" (variant 2: an asymmetric
// fuzz run at twice the sample rate through a half-band filter, 15 samples late). Every
// waveshaper is anti-aliased through its antiderivative.

#include <array>
#include <cstdint>
#include <span>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/shaper.hpp"

namespace ortle::audio {

enum class DriveVariant : std::uint8_t { overdrive = 0, distortion = 1, fuzz = 2 };

// The pedals' one layout: the mode, gain and level in dB, tone in Hz.
constexpr std::array<EffectParam, 4> drive_params(EffectParam mode, float gain, float tone, float level) {
    return {{mode, continuous("gain", 0.0f, 45.0f, gain), continuous("tone", 500.0f, 12000.0f, tone),
             continuous("level", -30.0f, 6.0f, level)}};
}
// Modes: Screamer, Breaker.
inline constexpr std::array kOverdriveParams = drive_params(choice("mode", 1, 0), 24.0f, 5000.0f, -6.0f);
// Modes: tube, hard clip, fold, rectify, crush.
inline constexpr std::array kDistortionParams = drive_params(choice("mode", 4, 0), 30.0f, 4200.0f, -12.0f);
// One character: the mode is taken and not used.
inline constexpr std::array kFuzzParams = drive_params(not_offered(choice("mode", 4, 0)), 36.0f, 2600.0f, -10.0f);

// The 16 odd-offset taps of the fuzz's 31-tap Kaiser (β 8) half-band low-pass, scaled so that
// they sum to 0.5.
std::array<float, 16> half_band_taps();

class Drive final : public Effect {
public:
    static constexpr std::size_t kMode = param_at(kOverdriveParams, "mode");
    static constexpr std::size_t kGain = param_at(kOverdriveParams, "gain");
    static constexpr std::size_t kTone = param_at(kOverdriveParams, "tone");
    static constexpr std::size_t kLevel = param_at(kOverdriveParams, "level");

    Drive(DriveVariant variant, std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    void reset() override;
    std::uint32_t latency() const override { return variant_ == DriveVariant::fuzz ? 15 : 0; }

    DriveVariant variant() const { return variant_; }
    float gain() const { return params_[kGain]; }
    float tone() const { return params_[kTone]; }
    float level() const { return params_[kLevel]; }
    std::uint8_t mode() const { return static_cast<std::uint8_t>(params_[kMode]); }
    // The crush mode's held value of a channel (0 left, 1 right).
    float crush_hold(std::size_t channel) const { return channels_[channel].crush_value; }

    struct Channel {
        std::array<float, 8> s{};
        float tone = 0.0f;
        float dc = 0.0f;
        float crush_value = 0.0f;
        std::uint32_t crush_counter = 0;
        ShaperMemory a;
        ShaperMemory b;
        // The fuzz's rings, each kept twice over so that 16 entries read without wrapping.
        std::array<float, 32> inputs{};
        std::array<float, 32> outputs{};
        std::array<float, 9> delay{};
        std::uint32_t input_pos = 0;
        std::uint32_t output_pos = 0;
        std::uint32_t delay_pos = 0;
    };
    struct Coefficients;

private:
    template <class Stage>
    void run(std::span<float> left, std::span<float> right, const Stage& stage);

    DriveVariant variant_;
    float sample_rate_;
    ParamValues<kOverdriveParams.size()> params_;
    ParamRamp gain_ramp_;
    ParamRamp root_ramp_;
    ParamRamp level_ramp_;
    std::array<float, 16> taps_;
    std::array<Channel, 2> channels_{};
};

}  // namespace ortle::audio
