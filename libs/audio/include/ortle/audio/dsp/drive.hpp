#pragma once
// The drive pedals: "drive.overdrive" (variant 0: modes Screamer and Breaker), "drive.distortion"
// (variant 1: tube, hard clip, fold, rectify, crush) and "drive.fuzz" (variant 2: an asymmetric
// fuzz run at twice the sample rate through a half-band filter, 15 samples late). Every
// waveshaper is anti-aliased through its antiderivative.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/shaper.hpp"

namespace ortle::audio {

enum class DriveVariant : std::uint8_t { overdrive = 0, distortion = 1, fuzz = 2 };

// The 16 odd-offset taps of the fuzz's 31-tap Kaiser (β 8) half-band low-pass, scaled so that
// they sum to 0.5.
std::array<float, 16> half_band_taps();

class Drive final : public Effect {
public:
    Drive(DriveVariant variant, std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    // "gain" 0..45 dB, "tone" 500..12000 Hz, "level" −30..6 dB, "mode" (rounded; negative and
    // NaN give 0; at most 1 for the overdrive and 4 for the others).
    void set_param(std::string_view name, float value) override;
    void reset() override;
    std::uint32_t latency() const override { return variant_ == DriveVariant::fuzz ? 15 : 0; }

    DriveVariant variant() const { return variant_; }
    float gain() const { return gain_; }
    float tone() const { return tone_; }
    float level() const { return level_; }
    std::uint8_t mode() const { return mode_; }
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
    float gain_;
    float tone_;
    float level_;
    std::uint8_t mode_ = 0;
    ParamRamp gain_ramp_;
    ParamRamp root_ramp_;
    ParamRamp level_ramp_;
    std::array<float, 16> taps_;
    std::array<Channel, 2> channels_{};
};

}  // namespace ortle::audio
