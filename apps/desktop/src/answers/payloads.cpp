/*
 * Builds small answer values from names, parameter lists and enumerators. The enumeration words
 * come from the JSON descriptions, so they match what the records write for the same values.
 */
#include "answers/payloads.hpp"

namespace ortle::desktop {

std::vector<PresetName> preset_name_list(const std::vector<std::string>& names) {
    std::vector<PresetName> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back({n});
    return out;
}

MidiEffectPresetEntry midi_effect_preset_entry(std::string_view name,
                                               const std::vector<std::pair<std::string, float>>& params) {
    MidiEffectPresetEntry entry{std::string(name), {}};
    // insert_or_assign lets a repeated parameter overwrite the earlier one, where insert would
    // keep the first: ("mix", 0.5) then ("mix", 0.25) leaves 0.25.
    for (const auto& [param, value] : params) entry.params.insert_or_assign(param, static_cast<double>(value));
    return entry;
}

std::string_view write_monitor_mode(project::Monitor mode) { return json::description<project::Monitor>().name_of(mode); }

std::string_view write_ai_di_mode(project::AiDiMode mode) {
    return json::description<project::AiDiMode>().name_of(mode);
}

std::string_view serialize_sharing(Sharing sharing) { return json::description<Sharing>().name_of(sharing); }

}  // namespace ortle::desktop
