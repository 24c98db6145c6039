#pragma once
// A mono effect on a stereo track, as established hosts run it: two instances of the plug-in, one
// for each channel, so that the track keeps its image (one instance alone would hear the pair's
// mean and give it to both sides). The left instance hears the left channel, the right one the
// right; both hear the whole side-chain key. Parameters go to both, a preset or a state is loaded
// into both, and the left one speaks for the pair: its name, latency, parameter list, presets,
// editor and the state it gives (saved once). While its editor is open, what the editor changes
// is copied to the right instance at each idle turn.

#include <cstddef>
#include <memory>
#include <vector>

#include "plugin/hosted_plugin.hpp"

namespace ortle::plughost {

class DualMonoPlugin final : public HostedPlugin {
public:
    // `channels` and `max_frames` are the exchange's (channels at least 2).
    DualMonoPlugin(std::unique_ptr<HostedPlugin> left, std::unique_ptr<HostedPlugin> right, std::size_t channels,
                   std::size_t max_frames);

    std::string name() const override { return left_->name(); }
    std::uint32_t latency() const override { return left_->latency(); }
    std::uint32_t current_latency() override {
        (void)right_->current_latency();
        return left_->current_latency();
    }
    std::optional<std::uint32_t> reported_latency() const override { return left_->reported_latency(); }
    void process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                 std::span<const MidiEvent> events) override;
    base::Result<void> set_param(std::string_view id, double value) override;
    std::optional<std::string> param_id_of(std::string_view name) const override { return left_->param_id_of(name); }
    void set_param_index(std::uint32_t id, double value) override;
    base::Result<void> open_editor(std::int64_t owner, std::string_view title, bool show) override {
        return left_->open_editor(owner, title, show);
    }
    void close_editor() override { left_->close_editor(); }
    bool has_editor() const override { return left_->has_editor(); }
    void idle() override;
    bool editor_open() const override { return left_->editor_open(); }
    json::Value param_list() const override { return left_->param_list(); }
    json::Value meter_list() const override { return left_->meter_list(); }
    json::Value preset_list() const override { return left_->preset_list(); }
    base::Result<void> load_preset(std::string_view id) override;
    json::Value get_state() const override { return left_->get_state(); }
    base::Result<void> set_state(const json::Value& state) override;

    const HostedPlugin& left() const { return *left_; }
    const HostedPlugin& right() const { return *right_; }

private:
    std::unique_ptr<HostedPlugin> left_, right_;
    // Each instance's view of the exchange's inputs, and its own outputs.
    std::vector<const float*> left_inputs_, right_inputs_;
    std::vector<std::vector<float>> left_out_, right_out_;
    std::vector<float*> left_outputs_, right_outputs_;
    json::Value editor_params_;  // the left instance's parameters at the last idle turn with its editor open
};

}  // namespace ortle::plughost
