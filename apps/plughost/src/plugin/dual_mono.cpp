// Two mono instances as one plug-in: its process runs on the plughost-audio thread and allocates
// nothing (the buffers are made with the pair, at load).
#include "plugin/dual_mono.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ortle/base/try.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::plughost {

DualMonoPlugin::DualMonoPlugin(std::unique_ptr<HostedPlugin> left, std::unique_ptr<HostedPlugin> right,
                               std::size_t channels, std::size_t max_frames)
    : left_(std::move(left)), right_(std::move(right)) {
    left_out_.assign(channels, std::vector<float>(max_frames, 0.0f));
    right_out_.assign(channels, std::vector<float>(max_frames, 0.0f));
    for (std::size_t c = 0; c < channels; ++c) {
        left_outputs_.push_back(left_out_[c].data());
        right_outputs_.push_back(right_out_[c].data());
    }
    left_inputs_.assign(channels, nullptr);
    right_inputs_.assign(channels, nullptr);
}

void DualMonoPlugin::process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                             std::span<const MidiEvent> events) {
    // Each instance sees its own channel as the whole track pair (so its one main input takes that
    // channel alone) and the key pair as it is.
    const std::size_t n = std::min(inputs.size(), left_inputs_.size());
    for (std::size_t c = 0; c < n; ++c) {
        const bool track = c < 2;
        left_inputs_[c] = track ? inputs[0] : inputs[c];
        right_inputs_[c] = track ? inputs[std::min<std::size_t>(1, inputs.size() - 1)] : inputs[c];
    }
    frames = std::min(frames, left_out_.empty() ? std::size_t{0} : left_out_[0].size());
    left_->process(std::span(left_inputs_).first(n), left_outputs_, frames, events);
    right_->process(std::span(right_inputs_).first(n), right_outputs_, frames, events);
    for (std::size_t c = 0; c < outputs.size(); ++c) {
        // The track pair only: the exchange's further outputs are silent.
        const float* from = c == 0 ? left_outputs_[0] : c == 1 ? right_outputs_[0] : nullptr;
        if (from == nullptr) {
            std::fill_n(outputs[c], frames, 0.0f);
        } else {
            std::memcpy(outputs[c], from, frames * sizeof(float));
        }
    }
}

base::Result<void> DualMonoPlugin::set_param(std::string_view id, double value) {
    ORTLE_TRY(left_->set_param(id, value));
    (void)right_->set_param(id, value);
    return {};
}

void DualMonoPlugin::set_param_index(std::uint32_t id, double value) {
    left_->set_param_index(id, value);
    right_->set_param_index(id, value);
}

void DualMonoPlugin::idle() {
    left_->idle();
    right_->idle();
    if (!left_->editor_open()) {
        editor_params_ = json::Value();
        return;
    }
    // What the editor changed on the left instance goes to the right one too.
    json::Value params = left_->param_list();
    const json::Array* now = params.as_array();
    const json::Array* before = editor_params_.as_array();
    if (now != nullptr && before != nullptr) {
        for (std::size_t i = 0; i < now->size() && i < before->size(); ++i) {
            const json::Value* value = (*now)[i].get("value");
            const json::Value* was = (*before)[i].get("value");
            const json::Value* id = (*now)[i].get("id");
            const json::Value* output = (*now)[i].get("output");
            double v = 0.0, w = 0.0;
            if (value == nullptr || id == nullptr || !value->number_as_f64(v)) continue;
            if (output != nullptr && output->is_bool() && *output->as_bool()) continue;
            if (was != nullptr && was->number_as_f64(w) && w == v) continue;
            const std::string* text = id->as_string();
            (void)right_->set_param(text != nullptr ? *text : json::write_compact(*id), v);
        }
    }
    editor_params_ = std::move(params);
}

base::Result<void> DualMonoPlugin::load_preset(std::string_view id) {
    ORTLE_TRY(left_->load_preset(id));
    // The right instance takes the left one's settings after the load, so the two cannot differ.
    (void)right_->set_state(left_->get_state());
    return {};
}

base::Result<void> DualMonoPlugin::set_state(const json::Value& state) {
    ORTLE_TRY(left_->set_state(state));
    (void)right_->set_state(state);
    return {};
}

}  // namespace ortle::plughost
