#pragma once
// Small effect processors for tests of chains, buses and delay compensation: a gain, a pure delay
// that reports its latency, and a recorder of every call it receives. None allocates while it runs.
//
//   auto chain = owned_chain({std::make_unique<GainEffect>(0.5f), std::make_unique<DelayEffect>(64)});

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/engine/owned.hpp"

namespace ortle::audio::testing {

// Multiplies both channels; set_param("gain", g) changes the factor.
class GainEffect final : public Effect {
public:
    explicit GainEffect(float gain) : gain_(gain) {}
    void process(std::span<float> left, std::span<float> right) override;
    void set_param(std::string_view name, float value) override;
    void reset() override {}
    float gain() const { return gain_; }

private:
    float gain_;
};

// Delays both channels by n samples and reports n as its latency.
class DelayEffect final : public Effect {
public:
    explicit DelayEffect(std::uint32_t samples);
    void process(std::span<float> left, std::span<float> right) override;
    void set_param(std::string_view, float) override {}
    void reset() override;
    std::uint32_t latency() const override { return static_cast<std::uint32_t>(left_.size()); }

private:
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t position_ = 0;
};

// Leaves the signal alone (or adds `offset` to every sample) and remembers what it was asked.
class RecordingEffect final : public Effect {
public:
    struct ParamCall {
        std::string name;
        float value;
        friend bool operator==(const ParamCall&, const ParamCall&) = default;
    };
    explicit RecordingEffect(float added = 0.0f) : offset(added) {
        params.reserve(256);
        blocks.reserve(256);
    }
    void process(std::span<float> left, std::span<float> right) override;
    void set_param(std::string_view name, float value) override;
    void set_tempo(float bpm) override { tempo = bpm; }
    void reset() override { ++resets; }
    std::uint32_t latency() const override { return reported_latency; }

    float offset = 0.0f;
    std::uint32_t reported_latency = 0;  // reported only; the signal is not delayed
    std::vector<ParamCall> params;      // room for 256 calls (no allocation within)
    std::vector<std::size_t> blocks;    // the length of every processed block
    float tempo = 0.0f;
    int resets = 0;
};

// A chain of the effects, held as the engine holds chains.
Owned<EffectChain> owned_chain(std::vector<std::unique_ptr<Effect>> effects);

}  // namespace ortle::audio::testing
