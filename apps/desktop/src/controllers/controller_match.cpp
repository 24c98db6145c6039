/*
 * Finds the binding that a MIDI message acts on, either by walking the bindings or through a table
 * built from them. Both ways decode the message first, take the first binding on its control and
 * let respond_to_message decide between a press, a level and nothing. That step also records the
 * value in the caller's LastValues, so messages must come in the order they arrived. The table
 * holds positions in the binding vector, so IndexedControllerMap rebuilds it whenever the bindings
 * change.
 */
#include "controllers/controller_match.hpp"

#include <functional>
#include <string>
#include <unordered_map>

namespace ortle::desktop {

bool control_matches(const Control& control, const ControlKey& key) {
    if (const auto* cc = std::get_if<CcControl>(&control))
        return !key.note && cc->channel == key.channel && cc->number == key.number;
    const auto& note = std::get<NoteControl>(control);
    return key.note && note.channel == key.channel && note.key == key.number;
}

namespace {

// A hash of the target's kind and fields, for grouping equal targets.
struct TargetHash {
    std::size_t operator()(const Target& target) const noexcept {
        // Starting from the variant index separates targets with equal fields but different kinds,
        // such as volume and pan on one track.
        std::size_t hash = target.index();
        const auto mix = [&](std::size_t part) { hash ^= part + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2); };
        std::visit(
            [&](const auto& t) {
                if constexpr (requires { t.track; }) mix(std::hash<std::string>{}(t.track));
                if constexpr (requires { t.effect; }) mix(std::hash<std::string>{}(t.effect));
                if constexpr (requires { t.param; }) mix(std::hash<std::string>{}(t.param));
                if constexpr (requires { t.block; }) mix(t.block);
                if constexpr (requires { t.knob; }) mix(t.knob);
            },
            target);
        return hash;
    }
};

// The slot of a control in the index, or none for a control no message can name.
std::optional<std::size_t> control_slot(const Control& control) {
    ControlKey key;
    std::uint8_t channel = 0;
    std::uint8_t number = 0;
    if (const auto* cc = std::get_if<CcControl>(&control)) {
        channel = cc->channel;
        number = cc->number;
    } else {
        const auto& note = std::get<NoteControl>(control);
        key.note = true;
        channel = note.channel;
        number = note.key;
    }
    // Out-of-range values would land on another control's slot: cc channel 16, number 0 gives 16
    // << 7 = 2048, the slot of note channel 0, key 0.
    if (channel > 15 || number > 127) return std::nullopt;
    key.channel = channel;
    key.number = number;
    return ControlKeyHash{}(key);
}

constexpr std::size_t kControlSlots = std::size_t{1} << 12;  // 2 kinds × 16 channels × 128 numbers

}  // namespace

BindingIndex::BindingIndex(std::span<const Binding> bindings) {
    // Both tables stay empty here, and first_on then answers kNone.
    if (bindings.empty()) return;
    first_.assign(kControlSlots, kNone);
    groups_.resize(bindings.size());
    std::unordered_map<Target, std::uint32_t, TargetHash> firsts;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const auto position = static_cast<std::uint32_t>(i);
        if (const std::optional<std::size_t> slot = control_slot(bindings[i].control); slot && first_[*slot] == kNone)
            first_[*slot] = position;
        // try_emplace keeps an existing entry, so equal targets share the earliest position:
        // volume t-1, pan t-1, volume t-1 gives groups 0, 1, 0.
        groups_[i] = firsts.try_emplace(bindings[i].target, position).first->second;
    }
}

void IndexedControllerMap::replace(ControllerMap map) {
    map_ = std::move(map);
    index_ = BindingIndex(map_.bindings);
}

void IndexedControllerMap::bind(const std::optional<Control>& control, const Target& target) {
    bind_control(map_, control, target);
    // Erasing shifts later bindings, so the old positions no longer hold.
    index_ = BindingIndex(map_.bindings);
}

std::optional<ControllerAction> match_controller_message(const ControllerMap& map, std::uint8_t status,
                                                         std::uint8_t data1, std::uint8_t data2, LastValues& last) {
    const std::optional<DecodedMessage> message = decode_controller_message(status, data1, data2);
    if (!message) return std::nullopt;
    for (const Binding& binding : map.bindings) {
        if (!control_matches(binding.control, message->key)) continue;
        // The value is stored even when nothing fires, which is what re-arms a press: 30, 70, 90,
        // 20, 64 on a mute target fires at 70 and 64.
        const ControlResponse response = respond_to_message(binding.target, *message, last);
        // Ends the search, so a later binding on this control is not tried.
        if (response == ControlResponse::Nothing) return std::nullopt;
        return ControllerAction{binding.target, response_level(response, *message)};
    }
    return std::nullopt;
}

std::optional<ControllerAction> match_controller_message(const IndexedControllerMap& map, std::uint8_t status,
                                                         std::uint8_t data1, std::uint8_t data2, LastValues& last) {
    const std::optional<DecodedMessage> message = decode_controller_message(status, data1, data2);
    if (!message) return std::nullopt;
    const std::optional<BindingMatch> match = match_decoded_message(map, *message, last);
    if (!match) return std::nullopt;
    return ControllerAction{map.current().bindings[match->binding].target, match->value};
}

}  // namespace ortle::desktop
