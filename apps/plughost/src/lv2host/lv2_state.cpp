// The saved state in JSON: {"format": "lv2", "controls": {symbol: plain value}, "state": [entry]}.
// "controls" holds the visible control inputs, then the writable parameters (a later symbol
// replaces an earlier one), each value the 32-bit float's exact value (null when not finite);
// "state" holds what the plug-in's own save gave, {key, type, flags, value as base64}, by key.
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "lv2host/lv2_params.hpp"
#include "lv2host/lv2_plugin.hpp"
#include "plugin/state_encoding.hpp"

#include "ortle/base/try.hpp"

namespace ortle::plughost {

namespace {

constexpr std::uint32_t saved_flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

// "flags" counts only as a non-negative integer, by its low 32 bits.
std::uint32_t flags_of(const json::Value* flags) {
    if (flags == nullptr || flags->as_u64() == nullptr) return 0;
    return static_cast<std::uint32_t>(*flags->as_u64());
}

// Whether a saved value's bytes are a whole value of its atom type. A plug-in copies a number by
// its type's size and reads a text up to its terminating zero, so a value that is longer or
// shorter, or a text without its zero, would have it read or write past what it was given (an
// empty text is what plug-ins save for no text).
bool fits_its_type(std::string_view type, const std::vector<std::uint8_t>& bytes) {
    static constexpr std::string_view four[] = {LV2_ATOM__Int, LV2_ATOM__Float, LV2_ATOM__Bool, LV2_ATOM__URID};
    static constexpr std::string_view eight[] = {LV2_ATOM__Long, LV2_ATOM__Double};
    static constexpr std::string_view texts[] = {LV2_ATOM__String, LV2_ATOM__Path, LV2_ATOM__URI};
    for (std::string_view t : four)
        if (type == t) return bytes.size() == 4;
    for (std::string_view t : eight)
        if (type == t) return bytes.size() == 8;
    for (std::string_view t : texts)
        if (type == t) return bytes.empty() || bytes.back() == 0;
    return true;
}

}  // namespace

json::Value Lv2Plugin::get_state() const {
    json::Object controls;
    for (const Lv2PortDescription& port : description_.ports) {
        if (lv2_visible_input(port)) controls.insert(port.symbol, json::Value(control_values_[port.index]));
    }
    for (std::size_t i = 0; i < description_.writable_parameters.size(); ++i) {
        controls.insert(description_.writable_parameters[i].symbol, json::Value(parameter_values_[i]));
    }
    json::Object out{{"format", "lv2"}, {"controls", std::move(controls)}};
    if (const auto saved = save_state(saved_flags)) {
        json::Array entries;
        for (const auto& [key, value] : saved->values) {
            entries.push_back(json::Object{{"flags", value.flags},
                                           {"key", key},
                                           {"type", value.type},
                                           {"value", base64_encode(value.bytes)}});
        }
        out.insert("state", std::move(entries));
    }
    return out;
}

base::Result<void> Lv2Plugin::set_state(const json::Value& value) {
    const json::Value* state = value.get("state");
    if (state != nullptr && state->as_array() != nullptr && state_interface() != nullptr) {
        Lv2RestoreMap map;
        UridTable& table = features_->urids;
        for (const json::Value& entry : *state->as_array()) {
            const json::Value* key = entry.get("key");
            const json::Value* type = entry.get("type");
            const json::Value* bytes = entry.get("value");
            if (key == nullptr || !key->is_string() || type == nullptr || !type->is_string() || bytes == nullptr ||
                !bytes->is_string()) {
                continue;
            }
            ORTLE_TAKE(decoded, base64_decode(*bytes->as_string()));
            if (!fits_its_type(*type->as_string(), decoded)) continue;
            map.insert_or_assign(table.map(*key->as_string()),
                                 Lv2RestoreValue{table.map(*type->as_string()), flags_of(entry.get("flags")),
                                                 std::move(decoded)});
        }
        ORTLE_TRY(restore_state(std::move(map)));
    }
    const json::Value* controls = value.get("controls");
    if (controls == nullptr || controls->as_object() == nullptr) return {};
    const json::Object& members = *controls->as_object();
    double number = 0;
    for (const Lv2PortDescription& port : description_.ports) {
        if (port.kind != Lv2PortKind::control || !port.input) continue;
        const json::Value* member = members.find(port.symbol);
        if (member != nullptr && member->number_as_f64(number)) control_values_[port.index] = static_cast<float>(number);
    }
    for (std::size_t i = 0; i < description_.writable_parameters.size(); ++i) {
        const json::Value* member = members.find(description_.writable_parameters[i].symbol);
        if (member != nullptr && member->number_as_f64(number)) {
            parameter_values_[i] = static_cast<float>(number);
            parameter_changed_[i] = 1;
        }
    }
    return {};
}

}  // namespace ortle::plughost
