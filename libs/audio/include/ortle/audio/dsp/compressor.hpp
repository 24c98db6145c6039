/*
 * Settings live in one table-backed store: the public indices pick an entry, `set_param` writes it
 * and the getters read it back. Audio enters through `process` or, with an outside key,
 * `process_sidechain`, and both take the two channels in one call because the detector state is
 * not kept per channel. Gain reduction leaves through a cell whose ownership is shared with its
 * readers.
 */
#pragma once
// The compressor ("dyn.compressor"): a soft-knee downward compressor whose detector hears the
// signal or a key, with one gain for both channels; it publishes its gain reduction in dB.

#include <array>
#include <memory>
#include <span>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

// Threshold, knee and makeup in dB, attack and release in ms.
inline constexpr std::array kCompressorParams{
    continuous("threshold", -60.0f, 0.0f, -18.0f), continuous("ratio", 1.0f, 20.0f, 4.0f),
    continuous("attack", 0.1f, 200.0f, 10.0f),     continuous("release", 5.0f, 2000.0f, 120.0f),
    continuous("knee", 0.0f, 24.0f, 6.0f),         continuous("makeup", 0.0f, 24.0f, 0.0f),
};

class Compressor final : public Effect {
public:
    // Looked up by name at compile time, so these indices follow the table when its rows are
    // reordered.
    static constexpr std::size_t kThreshold = param_at(kCompressorParams, "threshold");
    static constexpr std::size_t kRatio = param_at(kCompressorParams, "ratio");
    static constexpr std::size_t kAttack = param_at(kCompressorParams, "attack");
    static constexpr std::size_t kRelease = param_at(kCompressorParams, "release");
    static constexpr std::size_t kKnee = param_at(kCompressorParams, "knee");
    static constexpr std::size_t kMakeup = param_at(kCompressorParams, "makeup");

    explicit Compressor(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    void process_sidechain(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                           std::span<const float> key_right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    void reset() override;
    // A reader that keeps this pointer keeps the cell alive even after the compressor is
    // destroyed.
    std::shared_ptr<MeterCell> shared_meter() const override { return meter_; }

    float threshold() const { return params_[kThreshold]; }
    float ratio() const { return params_[kRatio]; }
    float attack() const { return params_[kAttack]; }
    float release() const { return params_[kRelease]; }
    float knee() const { return params_[kKnee]; }
    float makeup() const { return params_[kMakeup]; }

private:
    // `Keyed` is fixed at compile time, so the keyed and unkeyed loops are separate
    // instantiations.
    template <bool Keyed>
    void run(std::span<float> left, std::span<float> right, std::span<const float> key_left,
             std::span<const float> key_right);

    std::shared_ptr<MeterCell> meter_;
    float sample_rate_;
    ParamValues<kCompressorParams.size()> params_{kCompressorParams};
    // Carries the detector's level from one block to the next.
    float envelope_ = 0.0f;
    // Declared after `sample_rate_` and `params_`, so both are already initialised when this
    // member is constructed.
    ParamRamp makeup_ramp_;
};

}  // namespace ortle::audio
