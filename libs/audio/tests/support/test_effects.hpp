#pragma once
// Small effect processors for tests of chains, buses and delay compensation: a gain, a pure delay
// that reports its latency, and a recorder of every call it receives. None allocates while it runs.
// They share one parameter table, whose names the tests resolve with `test_param`.
//
//   auto chain = owned_chain({std::make_unique<GainEffect>(0.5f), std::make_unique<DelayEffect>(64)});
//   cmd::SetEffectParam{cmd::ChainIndex::rack(0), 0, test_param("gain"), 0.5f};

#include <array>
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

// The test effects' parameters: ranges wide enough that every value arrives as it was sent.
inline constexpr float kWide = 1e30f;
inline constexpr std::array kTestParams{
    continuous("gain", -kWide, kWide, 1.0f), continuous("drive", -kWide, kWide, 0.0f),
    continuous("tone", -kWide, kWide, 0.0f), continuous("level", -kWide, kWide, 0.0f),
    continuous("mix", -kWide, kWide, 0.0f),
};
// The index of a name in kTestParams; kNoParam for any other name.
constexpr ParamIndex test_param(std::string_view name) { return to_param_index(find_param(kTestParams, name)); }
// The name of an index of kTestParams; "" past the table.
std::string_view test_param_name(std::size_t index);

// Multiplies both channels; "gain" changes the factor.
class GainEffect final : public Effect {
public:
    explicit GainEffect(float gain) : gain_(gain) {}
    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return kTestParams; }
    void set_param(std::size_t index, float value) override;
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
    std::span<const EffectParam> params() const override { return kTestParams; }
    void set_param(std::size_t, float) override {}
    void reset() override;
    std::uint32_t latency() const override { return static_cast<std::uint32_t>(left_.size()); }

private:
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t position_ = 0;
};

// Leaves the signal alone (or adds `offset` to every sample) and remembers what it was asked:
// each parameter by its name in kTestParams ("" for an index past it).
class RecordingEffect final : public Effect {
public:
    struct ParamCall {
        std::string name;
        float value;
        friend bool operator==(const ParamCall&, const ParamCall&) = default;
    };
    explicit RecordingEffect(float added = 0.0f) : offset(added) {
        param_calls.reserve(256);
        blocks.reserve(256);
    }
    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return kTestParams; }
    void set_param(std::size_t index, float value) override;
    void set_tempo(float bpm) override { tempo = bpm; }
    void reset() override { ++resets; }
    std::uint32_t latency() const override { return reported_latency; }

    float offset = 0.0f;
    std::uint32_t reported_latency = 0;  // reported only; the signal is not delayed
    std::vector<ParamCall> param_calls;  // room for 256 calls (no allocation within)
    std::vector<std::size_t> blocks;    // the length of every processed block
    float tempo = 0.0f;
    int resets = 0;
};

// A chain of the effects, held as the engine holds chains.
Owned<EffectChain> owned_chain(std::vector<std::unique_ptr<Effect>> effects);

}  // namespace ortle::audio::testing
