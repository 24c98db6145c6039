// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The tuner ("util.tuner"): estimates the pitch of the signal on a 4× decimated mono copy with a
// YIN-style search (38..1300 Hz), publishes it in Hz (0 when there is none), and can mute the
// signal while the player tunes.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

// "mute" silences the signal while the reading still follows it.
inline constexpr std::array kTunerParams{toggle("mute")};

class Tuner final : public Effect {
public:
    static constexpr std::size_t kMute = param_at(kTunerParams, "mute");

    // The analysis window in decimated samples, and the most it holds before it is trimmed.
    static constexpr std::size_t kWindow = 1024;
    static constexpr std::size_t kCapacity = 2560;

    explicit Tuner(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    void reset() override;
    std::shared_ptr<MeterCell> shared_meter() const override { return reading_; }

    bool mute() const { return params_.on(kMute); }
    // The shortest and longest lags searched, in decimated samples.
    std::size_t min_lag() const { return min_lag_; }
    std::size_t max_lag() const { return max_lag_; }

private:
    void append(float sample);
    void analyse();

    std::vector<float> window_;
    float decimation_sum_ = 0.0f;
    std::uint64_t decimation_count_ = 0;
    std::uint64_t since_analysis_ = 0;
    std::vector<float> difference_;
    std::vector<float> normalised_;
    std::shared_ptr<MeterCell> reading_;
    float decimated_rate_;
    std::size_t max_lag_;
    std::size_t min_lag_;
    ParamValues<kTunerParams.size()> params_{kTunerParams};
};

}  // namespace ortle::audio
