#pragma once
// An effect keyed by another bus (a compressor keyed by the bass, a gate by the kick) stands in
// its chain wrapped in a sidechain tap: the tap forwards every operation to the wrapped effect,
// and per chunk of at most 64 frames fetches the key bus's signal from the rendering thread's
// taps and runs the wrapped effect's keyed processing with it. Allocation-free after construction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

class SidechainTap final : public Effect {
public:
    static constexpr std::size_t kChunk = 64;

    SidechainTap(std::unique_ptr<Effect> inner, std::uint64_t bus);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return inner_->params(); }
    std::optional<std::size_t> param_index(std::string_view name) const override { return inner_->param_index(name); }
    void set_param(std::size_t index, float value) override { inner_->set_param(index, value); }
    float param_value(std::size_t index) const override { return inner_->param_value(index); }
    void set_tempo(float bpm) override { inner_->set_tempo(bpm); }
    void locate(bool running, double seconds, double beats) override { inner_->locate(running, seconds, beats); }
    void follow_lane(std::size_t index, double start, double integral) override {
        inner_->follow_lane(index, start, integral);
    }
    void reset() override { inner_->reset(); }
    std::shared_ptr<MeterCell> shared_meter() const override { return inner_->shared_meter(); }
    std::uint32_t latency() const override { return inner_->latency(); }
    // The given key is ignored: the tap's bus is the key.
    void process_sidechain(std::span<float> left, std::span<float> right, std::span<const float>,
                           std::span<const float>) override {
        process(left, right);
    }
    void set_context(std::uint8_t context) override { inner_->set_context(context); }
    // The tap never keeps its slot awake.
    bool ready() const override { return true; }
    bool writes_thread_state() const override { return inner_->writes_thread_state(); }
    bool reads_thread_state() const override { return true; }

    std::uint64_t bus() const { return bus_; }
    Effect& inner() const { return *inner_; }

private:
    std::array<float, kChunk> key_left_{};
    std::array<float, kChunk> key_right_{};
    std::unique_ptr<Effect> inner_;
    std::uint64_t bus_;
};

std::unique_ptr<SidechainTap> new_sidechain_tap(std::unique_ptr<Effect> inner, std::uint64_t bus);

}  // namespace ortle::audio
