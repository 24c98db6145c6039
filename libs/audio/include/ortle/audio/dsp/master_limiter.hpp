#pragma once
// The master limiter ("master.limiter"): a look-ahead true-peak limiter meant to sit last on the
// master chain. It keeps the true peaks of the mix under a ceiling while an input gain makes it
// louder; the signal comes out delayed by the look-ahead, max(4, trunc(0.0015 × rate)) samples.
// Every buffer is sized at construction; processing allocates nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/loudness.hpp"

namespace ortle::audio {

// Input gain in dB, ceiling in dBTP, release in ms.
inline constexpr std::array kLimiterParams{
    continuous("input", 0.0f, 24.0f, 0.0f),
    continuous("ceiling", -12.0f, 0.0f, -1.0f),
    continuous("release", 10.0f, 1000.0f, 100.0f),
};

class MasterLimiter final : public Effect {
public:
    static constexpr std::size_t kInput = param_at(kLimiterParams, "input");
    static constexpr std::size_t kCeiling = param_at(kLimiterParams, "ceiling");
    static constexpr std::size_t kRelease = param_at(kLimiterParams, "release");

    explicit MasterLimiter(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    // Each value is kept in the form the signal path uses: gains linear, the release a coefficient.
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    // Silences the delay and the peak detector and lets the gain recover at once; the parameters stay.
    void reset() override;
    // The gain reduction of the last block in dB (its largest), 0 for an empty block.
    std::shared_ptr<MeterCell> shared_meter() const override { return reading_; }
    // The look-ahead in samples.
    std::uint32_t latency() const override { return static_cast<std::uint32_t>(look_ahead_); }

    float input_gain() const { return input_gain_; }            // linear
    float ceiling() const { return ceiling_; }                  // linear
    float release_coefficient() const { return release_; }      // per sample
    float current_gain() const { return current_gain_; }

private:
    struct QueueEntry {
        std::uint64_t sample;
        float gain;
    };
    // The smallest needed gain of the last `look_ahead_` samples after taking this one's.
    float window_minimum(float needed);
    // The signal path's form of a parameter's stored value.
    void derive(std::size_t index);

    float sample_rate_;
    std::size_t look_ahead_;
    std::vector<float> delay_left_;
    std::vector<float> delay_right_;
    std::vector<QueueEntry> queue_;  // a ring: `queue_head_` is the front
    std::size_t queue_head_ = 0;
    std::size_t queue_length_ = 0;
    // The window minima of the last c − kTruePeakDelay samples (at least 1): the detector sees a
    // peak between samples that many samples late, so the gain is down when the peak leaves the
    // delay line.
    std::vector<float> gain_history_;
    float gain_history_sum_;
    std::size_t position_ = 0;  // of the delay line
    std::size_t ramp_position_ = 0;  // of the gain history
    std::uint64_t sample_number_ = 0;
    ParamRamp input_ramp_;
    std::shared_ptr<MeterCell> reading_;
    TruePeakDetector detector_;
    ParamValues<kLimiterParams.size()> params_{kLimiterParams};
    float input_gain_ = 1.0f;
    float ceiling_ = 1.0f;
    float release_ = 1.0f;
    float current_gain_ = 1.0f;
};

}  // namespace ortle::audio
