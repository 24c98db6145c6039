// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The "hw.insert" processor: sends the signal out of a hardware output pair into outboard gear and
// mixes the sound coming back on an input pair with the dry signal, delayed by the gear's round
// trip. Without the input pair (no input device, a pair beyond its channels) it passes the
// delayed dry signal. Uses the rendering thread's hardware I/O (hw_io.hpp).

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/graph/delay_line.hpp"

namespace ortle::audio {

// The one parameter the running insert takes: the returned sound's share. Its pairs and round
// trip are fixed when it is built (new_hw_insert).
inline constexpr std::array kHwInsertParams{continuous("mix", 0.0f, 1.0f, 1.0f)};

class HwInsert final : public Effect {
public:
    // The longest round trip an insert compensates, in samples.
    static constexpr std::uint32_t kMaxLatency = 1u << 20;
    static constexpr std::size_t kMix = param_at(kHwInsertParams, "mix");

    // Pairs 0..65535; latency in samples (at most kMaxLatency); mix 0..1 (the returned sound's share).
    HwInsert(std::uint16_t output_pair, std::uint16_t input_pair, std::uint32_t latency, float mix);

    void process(std::span<float> left, std::span<float> right) override;
    bool writes_thread_state() const override { return true; }
    std::span<const EffectParam> params() const override { return params_.table(); }
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    // Silences the dry delay.
    void reset() override;
    std::uint32_t latency() const override { return latency_; }

    std::uint16_t output_pair() const { return output_pair_; }
    std::uint16_t input_pair() const { return input_pair_; }
    float mix() const { return params_[kMix]; }

private:
    DelayLine dry_;
    std::array<float, 64> return_left_{};
    std::array<float, 64> return_right_{};
    std::uint32_t latency_;
    ParamValues<kHwInsertParams.size()> params_{kHwInsertParams};
    std::uint16_t output_pair_;
    std::uint16_t input_pair_;
};

// An insert from an effect spec's values: "out" (default 1) and "in" (default 0) clamped to 0..65535
// and truncated, "latency" (default 0) to a whole number of samples from 0 to kMaxLatency, "mix"
// (default 1) to 0..1. A NaN takes the default.
std::unique_ptr<HwInsert> new_hw_insert(float out = 1.0f, float in = 0.0f, float latency = 0.0f, float mix = 1.0f);

}  // namespace ortle::audio
