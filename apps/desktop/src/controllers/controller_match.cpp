#include "controllers/controller_match.hpp"

namespace ortle::desktop {

bool is_continuous(const Target& target) {
    switch (target_kind(target)) {
        case TargetKind::Volume:
        case TargetKind::Pan:
        case TargetKind::EffectParam:
        case TargetKind::DeviceKnob: return true;
        default: return false;
    }
}

std::optional<DecodedMessage> decode_controller_message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const auto channel = static_cast<std::uint8_t>(status & 0x0F);
    const auto number = static_cast<std::uint8_t>(data1 & 0x7F);
    switch (status & 0xF0) {
        case 0x80: return DecodedMessage{{true, channel, number}, 0};
        case 0x90: return DecodedMessage{{true, channel, number}, static_cast<std::uint8_t>(data2 & 0x7F)};
        case 0xB0: return DecodedMessage{{false, channel, number}, static_cast<std::uint8_t>(data2 & 0x7F)};
        default: return std::nullopt;
    }
}

bool control_matches(const Control& control, const ControlKey& key) {
    if (const auto* cc = std::get_if<CcControl>(&control))
        return !key.note && cc->channel == key.channel && cc->number == key.number;
    const auto& note = std::get<NoteControl>(control);
    return key.note && note.channel == key.channel && note.key == key.number;
}

std::optional<ControllerAction> match_controller_message(const ControllerMap& map, std::uint8_t status,
                                                         std::uint8_t data1, std::uint8_t data2, LastValues& last) {
    const std::optional<DecodedMessage> message = decode_controller_message(status, data1, data2);
    if (!message) return std::nullopt;
    for (const Binding& binding : map.bindings) {
        if (!control_matches(binding.control, message->key)) continue;
        auto [entry, added] = last.try_emplace(message->key, message->value);
        const bool released = added || entry->second < 64;
        entry->second = message->value;
        if (is_continuous(binding.target))
            return ControllerAction{binding.target, static_cast<float>(message->value) / 127.0f};
        if (released && message->value >= 64) return ControllerAction{binding.target, std::nullopt};
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace ortle::desktop
