/*
 * Reads and filters the parameters of a stored preset, and works out which plug-ins a chain refers
 * to and which of those are unavailable. The functions share no state and leave their arguments
 * unchanged. The two plug-in functions answer JSON that is not an array with an empty list,
 * whereas read_preset_params can return an error.
 */
#include "presets/preset_params.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

base::Result<PresetParams> read_preset_params(const json::Value& preset) {
    const json::Value* params = preset.get("params");
    return json::read_value<PresetParams>(params != nullptr ? *params : json::Value());
}

PresetParams filter_preset_params(const PresetParams& params, std::span<const ParamSpec> specs) {
    PresetParams kept;
    for (const auto& param : params) {
        const std::string& id = param.first;
        const float value = param.second;
        const auto spec = std::find_if(specs.begin(), specs.end(), [&id](const ParamSpec& s) { return s.id == id; });
        // An id without a spec is skipped rather than refused, so the rest of the preset still
        // applies.
        if (spec == specs.end()) continue;
        // NaN stays NaN through the clamp and is then dropped with the infinities.
        float clamped = value;
        // For a range of [0, 1], 1.5 and +infinity both become 1 and are kept; NaN fails both
        // comparisons and passes on unchanged.
        if (clamped < spec->min) clamped = spec->min;
        if (clamped > spec->max) clamped = spec->max;
        if (std::isfinite(clamped)) kept.emplace(id, clamped);
    }
    return kept;
}

std::vector<json::Value> needed_plugins(const json::Value& chain) {
    std::vector<json::Value> needs;
    const json::Array* effects = chain.as_array();
    if (effects == nullptr) return needs;
    for (const json::Value& effect : *effects) {
        const json::Value* plugin = effect.get("plugin");
        // Effects without a plug-in add nothing, so an index in the result need not match the
        // index in the chain.
        if (plugin == nullptr) continue;
        json::Object entry;
        for (const char* key : {"format", "cid", "name", "vendor", "path"}) {
            const json::Value* member = plugin->get(key);
            entry.insert(key, member != nullptr ? *member : json::Value());
        }
        needs.emplace_back(std::move(entry));
    }
    return needs;
}

std::vector<std::string> missing_plugin_names(const json::Value& needs,
                                              const std::function<bool(const json::Value&)>& is_available) {
    std::vector<std::string> names;
    const json::Array* entries = needs.as_array();
    if (entries == nullptr) return names;
    for (const json::Value& entry : *entries) {
        // The test sees the whole entry, not just its name. Two missing entries that share a name
        // put it in the list twice.
        if (is_available(entry)) continue;
        const json::Value* name = entry.get("name");
        names.push_back(name != nullptr && name->is_string() ? *name->as_string() : std::string("A plugin"));
    }
    return names;
}

}  // namespace ortle::desktop
