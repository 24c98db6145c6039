#pragma once
// The built-in test plug-in, kind "fake": a gain, an optional pure delay of `latency` samples and
// 0.25 added to the output while any MIDI note is held. It needs no plug-in file, so the whole
// road (slot, exchange, audio thread, parameters, MIDI, latency, state) can be tried end to end.
// Its state is {"gain": the gain}. A mono one (the load's "mono") has one input, the mean of the
// first two channels, and one output, which it plays on every channel, as a mono plug-in does.

#include <cstdint>
#include <memory>
#include <vector>

#include "ortle/base/result.hpp"
#include "plugin/hosted_plugin.hpp"

namespace ortle::plughost {

// The most samples of delay the test plug-in takes (its delay lines are C times as long).
inline constexpr std::uint64_t max_fake_latency = 1048576;

class FakePlugin final : public HostedPlugin {
public:
    // `mono_frames` (the exchange's block size) makes it mono; 0: one line per channel.
    FakePlugin(std::uint64_t channels, float gain, std::uint64_t latency, std::uint64_t mono_frames = 0);

    std::string name() const override { return "Fake gain"; }
    std::uint32_t latency() const override { return static_cast<std::uint32_t>(latency_); }
    void process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                 std::span<const MidiEvent> events) override;
    base::Result<void> set_param(std::string_view id, double value) override;
    void set_param_index(std::uint32_t id, double value) override;
    base::Result<void> open_editor(std::int64_t owner, std::string_view title, bool show) override;
    void close_editor() override {}
    bool has_editor() const override { return false; }
    void idle() override {}
    bool editor_open() const override { return false; }
    json::Value param_list() const override { return json::Array{}; }
    json::Value meter_list() const override { return output_entries(param_list()); }
    json::Value preset_list() const override { return json::Array{}; }
    base::Result<void> load_preset(std::string_view id) override;
    json::Value get_state() const override;
    base::Result<void> set_state(const json::Value& state) override;

    float gain() const { return gain_; }
    std::uint32_t held_notes() const { return held_; }

private:
    std::vector<std::vector<float>> delay_;  // one line per channel, max(latency, 1) samples
    std::uint64_t latency_;
    std::uint64_t position_ = 0;
    float gain_;
    std::uint32_t held_ = 0;
    std::vector<const MidiEvent*> order_;  // the block's events by frame; room for a full block's
    bool mono_ = false;
    std::vector<float> mono_in_;  // a mono one's input, one block
};

// The test plug-in for C channels; refuses a latency above 1048576 samples with "The test
// plugin's latency can be at most 1048576 samples." (its delay lines would be unbounded).
base::Result<std::unique_ptr<FakePlugin>> new_fake_plugin(std::uint64_t channels, float gain, std::uint64_t latency);
// The "load" of kind "fake" on an exchange of C channels and F frames: a mono one on two or more
// channels runs once per channel (DualMonoPlugin), as a hosted mono effect does.
base::Result<std::unique_ptr<HostedPlugin>> new_fake_for_exchange(std::uint64_t channels, std::uint64_t max_frames,
                                                                  float gain, std::uint64_t latency, bool mono);

}  // namespace ortle::plughost
