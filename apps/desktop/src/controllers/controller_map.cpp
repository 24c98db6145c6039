/*
 * Converts controller maps, bindings and targets to and from JSON through the describe_json
 * descriptions of their types, and rewrites the binding list when a control is bound or unbound.
 */
#include "controllers/controller_map.hpp"

#include <algorithm>
#include <array>

namespace ortle::desktop {

std::string_view target_type_name(TargetKind kind) {
    // The kind is the index, so the names keep TargetKind's order: Volume is 6 and gives "volume".
    static constexpr std::array<std::string_view, 19> names = {
        "playStop", "play",      "stop",        "toStart",     "metronome",      "record",   "volume",
        "pan",      "mute",      "solo",        "effectParam", "loop",           "speedDown", "speedUp",
        "prevSection", "nextSection", "restartSection", "rigBlock", "deviceKnob"};
    return names[static_cast<std::size_t>(kind)];
}

base::Result<ControllerMap> parse_controller_map(std::string_view text) { return json::read_text<ControllerMap>(text); }

base::Result<Target> decode_target(const json::Value& value) { return json::read_value<Target>(value); }

std::string serialize_controller_map(const ControllerMap& map) { return json::write_compact(map); }

std::string serialize_binding(const Binding& binding) { return json::write_compact(binding); }

std::string controller_file_text(const ControllerMap& map) { return json::write_pretty(map); }

void bind_control(ControllerMap& map, const std::optional<Control>& control, const Target& target) {
    // One pass can drop two bindings: with cc 7 on volume and cc 8 on pan, binding cc 7 to pan
    // removes both. The arguments must not refer into map.bindings, whose elements move here.
    std::erase_if(map.bindings, [&](const Binding& b) {
        return (control && b.control == *control) || target_equals(b.target, target);
    });
    if (control) map.bindings.push_back(Binding{*control, target});
}

}  // namespace ortle::desktop
