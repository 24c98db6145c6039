#pragma once
// A hosted plug-in for the request handler's tests: it has the parameter list it is given, keeps
// what each operation was called with, and fails the operations it is told to fail.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/hosted_plugin.hpp"

namespace ortle::plughost::testing {

struct EditorCall {
    std::int64_t owner = 0;
    std::string title;
    bool show = false;
};

class RecordingPlugin final : public HostedPlugin {
public:
    explicit RecordingPlugin(json::Value params = json::Array{}) : params_(std::move(params)) {}

    std::string name() const override { return "Recorder"; }
    std::uint32_t latency() const override { return 0; }
    void process(std::span<const float* const>, std::span<float* const>, std::size_t, std::span<const MidiEvent>) override {}
    base::Result<void> set_param(std::string_view id, double value) override;
    void set_param_index(std::uint32_t, double) override {}
    base::Result<void> open_editor(std::int64_t owner, std::string_view title, bool show) override;
    void close_editor() override { ++closes; }
    bool has_editor() const override { return true; }
    void idle() override { ++idles; }
    bool editor_open() const override { return !editor_calls.empty() && closes == 0; }
    json::Value param_list() const override { return params_; }
    json::Value meter_list() const override { return output_entries(params_); }
    json::Value preset_list() const override { return json::Array{json::Object{{"bank", ""}, {"id", "p1"}, {"name", "One"}}}; }
    base::Result<void> load_preset(std::string_view id) override;
    json::Value get_state() const override { return state; }
    base::Result<void> set_state(const json::Value& value) override;

    std::vector<std::pair<std::string, double>> set_calls;
    std::vector<EditorCall> editor_calls;
    std::vector<std::string> presets_loaded;
    int closes = 0;
    int idles = 0;
    json::Value state = json::Object{{"x", 1}};
    std::optional<std::string> refuse;  // the text every refusable operation fails with

private:
    json::Value params_;
};

}  // namespace ortle::plughost::testing
