// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The algorithmic reverbs ("reverb.plate", "reverb.hall", "reverb.spring"). Plate and hall are one
// network of eight parallel combs with damped feedback and four series all-passes per channel,
// the hall's lines half as long again; the spring is a tank of four long lines with dispersive
// all-pass chains, a driven input and a fourth-order low-passed output. All three have a mono
// predelay of up to 200 ms and a 10 ms wet/dry ramp. Every buffer exists from construction on:
// processing allocates nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

enum class ReverbMode : std::uint8_t { plate = 0, hall = 1, spring = 2 };

// One low-pass section in transposed direct form II, normalised so that a0 = 1.
struct LowPassSection {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
// The spring's output stage for a rate: two cookbook low-pass sections at min(0.45 × rate, 4750 Hz)
// with the quality factors of a fourth-order Butterworth low-pass (0.5412 and 1.3066).
std::array<LowPassSection, 2> spring_output_sections(double sample_rate);

// The reverbs' one layout, whose defaults differ: the spring's dwell (how hard its tank is
// driven; the plate and hall take it and do not use it), size, damping, predelay in ms, mix.
constexpr std::array<EffectParam, 5> reverb_params(EffectParam dwell, float size, float damping, float predelay) {
    return {{dwell, continuous("size", 0.0f, 1.0f, size), continuous("damping", 0.0f, 1.0f, damping),
             continuous("predelay", 0.0f, 200.0f, predelay), continuous("mix", 0.0f, 1.0f, 0.25f)}};
}
inline constexpr EffectParam kReverbDwell = continuous("dwell", 0.0f, 1.0f, 0.6f);
inline constexpr std::array kPlateParams = reverb_params(not_offered(kReverbDwell), 0.75f, 0.25f, 0.0f);
inline constexpr std::array kHallParams = reverb_params(not_offered(kReverbDwell), 0.85f, 0.4f, 25.0f);
inline constexpr std::array kSpringParams = reverb_params(kReverbDwell, 0.7f, 0.55f, 0.0f);

class ReverbEffect final : public Effect {
public:
    static constexpr std::size_t kDwell = param_at(kPlateParams, "dwell");
    static constexpr std::size_t kSize = param_at(kPlateParams, "size");
    static constexpr std::size_t kDamping = param_at(kPlateParams, "damping");
    static constexpr std::size_t kPredelay = param_at(kPlateParams, "predelay");
    static constexpr std::size_t kMix = param_at(kPlateParams, "mix");

    ReverbEffect(ReverbMode mode, std::uint32_t sample_rate);
    ~ReverbEffect() override;

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    // Silences the network; the next block sets the mix without a ramp.
    void reset() override;

    ReverbMode mode() const { return mode_; }
    float mix() const { return params_[kMix]; }
    float size() const { return params_[kSize]; }
    float damping() const { return params_[kDamping]; }
    float dwell() const { return params_[kDwell]; }
    float predelay_ms() const { return params_[kPredelay]; }
    std::uint64_t predelay_samples() const { return predelay_samples_; }
    const ParamRamp& mix_smoother() const { return mix_; }
    // Buffer lengths of the combs, all-passes (channel 0 left, 1 right) and the spring's main
    // lines; the spring's stride.
    std::vector<std::size_t> comb_lengths(int channel) const;
    std::vector<std::size_t> allpass_lengths(int channel) const;
    std::vector<std::size_t> spring_line_lengths() const;
    std::size_t spring_stride() const;

private:
    struct Comb {
        std::vector<float> buffer;
        std::size_t position = 0;
        float store = 0;
    };
    struct Allpass {
        std::vector<float> buffer;
        std::size_t position = 0;
    };
    struct SpringTank;

    void process_plate(std::span<float> left, std::span<float> right);
    void process_spring(std::span<float> left, std::span<float> right);
    float predelayed(float x);

    std::array<std::vector<Comb>, 2> combs_;
    std::array<std::vector<Allpass>, 2> allpasses_;
    std::vector<float> predelay_line_;
    ParamRamp mix_;
    std::unique_ptr<SpringTank> spring_;
    // The spring's output stage per channel: tone state, then two sections of two states each.
    std::array<std::array<double, 5>, 2> output_{};
    std::size_t predelay_write_ = 0;
    std::uint64_t predelay_samples_ = 1;
    ParamValues<kPlateParams.size()> params_;
    float drive_state_ = 0.0f;
    float sample_rate_;
    ReverbMode mode_;
};

// The reverb of a mode at a rate (a mode beyond spring is taken as plate).
std::unique_ptr<Effect> new_reverb(std::uint8_t mode, std::uint32_t sample_rate);

}  // namespace ortle::audio
