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
#include <string_view>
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

class ReverbEffect final : public Effect {
public:
    ReverbEffect(ReverbMode mode, std::uint32_t sample_rate);
    ~ReverbEffect() override;

    void process(std::span<float> left, std::span<float> right) override;
    // "mix", "size", "dwell", "damping" 0..1, "predelay" 0..200 ms.
    void set_param(std::string_view name, float value) override;
    // Silences the network; the next block sets the mix without a ramp.
    void reset() override;

    ReverbMode mode() const { return mode_; }
    float mix() const { return mix_param_; }
    float size() const { return size_; }
    float damping() const { return damping_; }
    float dwell() const { return dwell_; }
    float predelay_ms() const { return predelay_ms_; }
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
    float dwell_ = 0.6f;
    float drive_state_ = 0.0f;
    float size_;
    float damping_;
    float mix_param_ = 0.25f;
    float predelay_ms_;
    float sample_rate_;
    ReverbMode mode_;
};

// The reverb of a mode at a rate (a mode beyond spring is taken as plate).
std::unique_ptr<Effect> new_reverb(std::uint8_t mode, std::uint32_t sample_rate);

}  // namespace ortle::audio
