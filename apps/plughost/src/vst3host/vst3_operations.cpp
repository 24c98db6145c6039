// The request operations of a VST3 instance: parameters by text, the params and meters lists,
// both halves of the state, and the controller's programs as presets.
#include "plugin/state_encoding.hpp"
#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_objects.hpp"
#include "vst3host/vst3_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "ortle/base/try.hpp"

namespace ortle::plughost {

namespace {

using namespace vst3;

v3_edit_controller_cpp* controller_table(void* controller) {
    return vtable<v3_edit_controller_cpp>(controller);
}
v3_component_cpp* component_table(void* component) {
    return vtable<v3_component_cpp>(component);
}

// What the processor reported on its output parameters, told to the controller.
void pass_output_values(const Vst3Plugin& plugin) {
    if (plugin.controller == nullptr)
        return;
    std::vector<std::pair<std::uint32_t, double>> values;
    {
        std::lock_guard guard(plugin.output_values_lock);
        values.assign(plugin.output_values.begin(), plugin.output_values.end());
        plugin.output_values.clear();
    }
    for (const auto& [id, value] : values) {
        controller_table(plugin.controller)->ctrl.set_parameter_normalised(plugin.controller, id, value);
    }
}

// The bytes a getState wrote, as base64; null when it refused.
json::Value saved_half(bool written, void* stream) {
    if (!written)
        return json::Value();
    return json::Value(base64_encode(vst3_stream_bytes(stream)));
}

// A state half worth giving back: neither empty nor one zero byte.
bool worth_restoring(const std::vector<std::uint8_t>& bytes) {
    return !bytes.empty() && !(bytes.size() == 1 && bytes[0] == 0);
}

std::string no_preset(std::string_view id) {
    return "No preset " + std::string(id) + ".";
}

} // namespace

std::uint32_t Vst3Plugin::latency() const {
    if (processor == nullptr)
        return 0;
    return vtable<v3_audio_processor_cpp>(processor)->proc.get_latency_samples(processor);
}

std::uint32_t Vst3Plugin::current_latency() {
    latency_read = latency();
    return latency_read;
}

void Vst3Plugin::idle() {
    if (take_vst3_latency_change(component_handler)) latency_read = latency();
}

base::Result<void> Vst3Plugin::set_param(std::string_view id, double value) {
    const Vst3ParamRecord* record = find_vst3_param(param_records, id);
    if (record == nullptr)
        return base::fail("No parameter " + std::string(id) + ".");
    const std::uint32_t chosen = record->id;
    value = std::clamp(value, 0.0, 1.0);
    // A stepped parameter takes the nearest step exactly: between steps, a plug-in may show one
    // step and play another (JUCE names a program by rounding value × steps, and plays the
    // program that value × (steps + 1) truncates to), so the value sent is one both agree on.
    if (record->steps > 0)
        value = std::round(value * record->steps) / record->steps;
    // What came before this change goes first: the editor's edits wait ahead of it for the next
    // block, and the values the processor reported reach the controller before it hears the new
    // one (a program an earlier block reported would otherwise be chosen again after this change,
    // and an edit taken at the next block would undo it).
    queue_editor_edits();
    pass_output_values(*this);
    if (controller != nullptr)
        controller_table(controller)->ctrl.set_parameter_normalised(controller, chosen, value);
    // The edits the controller made of this change (a program's values) go before it too.
    queue_editor_edits();
    std::erase_if(queued_changes, [chosen](const Vst3QueuedChange& change) { return change.id == chosen; });
    if (queued_changes.size() < vst3_change_cap)
        queued_changes.push_back({chosen, 0, value});
    return {};
}

json::Value Vst3Plugin::param_list() const {
    if (controller == nullptr)
        return json::Value(json::Array{});
    pass_output_values(*this);
    return vst3_param_entries(param_records, controller);
}

json::Value Vst3Plugin::meter_list() const {
    if (controller == nullptr)
        return json::Value(json::Array{});
    pass_output_values(*this);
    return vst3_meter_entries(param_records, controller);
}

json::Value Vst3Plugin::load_params() const {
    json::Array entries;
    for (const Vst3ParamRecord& record : param_records) {
        if (record.hidden)
            continue;
        entries.push_back(json::Value(
            json::Object{{"default", std::isfinite(record.default_value) ? json::Value(record.default_value)
                                                                         : json::Value()},
                         {"id", record.id},
                         {"output", record.read_only},
                         {"steps", record.steps},
                         {"title", record.title},
                         {"units", record.units}}));
    }
    return json::Value(std::move(entries));
}

json::Value Vst3Plugin::get_state() const {
    json::Object state{{"format", "vst3"}};
    {
        Vst3Ref stream(make_vst3_memory_stream());
        const bool written = component_table(component)->comp.get_state(
                                 component, static_cast<v3_bstream**>(stream.get())) == kResultOk;
        state.insert("component", saved_half(written, stream.get()));
    }
    json::Value controller_half;
    if (controller != nullptr) {
        Vst3Ref stream(make_vst3_memory_stream());
        const bool written =
            controller_table(controller)
                ->ctrl.get_state(controller, static_cast<v3_bstream**>(stream.get())) == kResultOk;
        controller_half = saved_half(written, stream.get());
    }
    state.insert("controller", std::move(controller_half));
    return json::Value(std::move(state));
}

base::Result<void> Vst3Plugin::set_state(const json::Value& state) {
    // Changes still waiting for a block, and values reported before, belong to the settings this
    // state replaces: given afterwards they would undo part of it.
    drop_pending_changes();
    if (const json::Value* half = state.get("component"); half != nullptr && half->as_string() != nullptr) {
        ORTLE_TAKE(bytes, base64_decode(*half->as_string()));
        if (worth_restoring(bytes)) {
            Vst3Ref stream(make_vst3_memory_stream(bytes));
            if (component_table(component)->comp.set_state(
                    component, static_cast<v3_bstream**>(stream.get())) != kResultOk) {
                return base::fail("The plugin refused its saved state.");
            }
            if (controller != nullptr && separate_controller) {
                Vst3Ref again(make_vst3_memory_stream(bytes));
                controller_table(controller)
                    ->ctrl.set_component_state(controller, static_cast<v3_bstream**>(again.get()));
            }
        }
    }
    if (const json::Value* half = state.get("controller"); half != nullptr && half->as_string() != nullptr) {
        ORTLE_TAKE(bytes, base64_decode(*half->as_string()));
        if (worth_restoring(bytes) && controller != nullptr) {
            Vst3Ref stream(make_vst3_memory_stream(bytes));
            controller_table(controller)->ctrl.set_state(controller, static_cast<v3_bstream**>(stream.get()));
        }
    }
    return {};
}

json::Value Vst3Plugin::preset_list() const {
    const std::vector<Vst3ProgramEntry> programs = collect_vst3_programs(*this);
    std::set<std::int32_t> lists;
    for (const Vst3ProgramEntry& program : programs)
        lists.insert(program.list_id);
    const bool one_list = lists.size() == 1;
    json::Array entries;
    for (const Vst3ProgramEntry& program : programs) {
        entries.push_back(json::Value(
            json::Object{{"bank", one_list ? std::string() : program.list_name},
                         {"id", std::to_string(program.list_id) + ":" + std::to_string(program.index)},
                         {"name", program.name}}));
    }
    return json::Value(std::move(entries));
}

base::Result<void> Vst3Plugin::load_preset(std::string_view id) {
    const auto wanted = parse_vst3_preset_id(id);
    if (!wanted)
        return base::fail(no_preset(id));
    for (const Vst3ProgramEntry& program : collect_vst3_programs(*this)) {
        if (program.list_id != wanted->first || program.index != wanted->second)
            continue;
        const double value =
            program.list_count < 2 ? 0.0 : static_cast<double>(program.index) / (program.list_count - 1);
        return set_param(std::to_string(program.param_id), value);
    }
    return base::fail(no_preset(id));
}

} // namespace ortle::plughost
