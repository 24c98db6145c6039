#pragma once
// Matching one incoming MIDI message against the controller map's bindings: note off (value 0),
// note on and control change, by channel and number; only the first binding on that control
// counts. Continuous targets (volume, pan, effectParam, deviceKnob) get the level value / 127 on
// every message; every other target fires once on the rising edge through 64 (a control never
// seen counts as released). The last-value table is the controller thread's own; it holds only
// controls of real messages (16 channels × 128 numbers × 2 kinds at most).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "controllers/controller_map.hpp"

namespace ortle::desktop {

// What one matched message asks for: a trigger (no value) or a level 0.0–1.0.
struct ControllerAction {
    Target target;
    std::optional<float> value;  // present for a continuous target
    friend bool operator==(const ControllerAction&, const ControllerAction&) = default;
};

// A control of a message: kind (cc or note), channel 0–15, number 0–127.
struct ControlKey {
    bool note = false;
    std::uint8_t channel = 0;
    std::uint8_t number = 0;
    friend bool operator==(const ControlKey&, const ControlKey&) = default;
};
struct ControlKeyHash {
    std::size_t operator()(const ControlKey& k) const noexcept {
        return (std::size_t{k.note} << 11) | (std::size_t{k.channel} << 7) | k.number;
    }
};
// The last value seen per control that matched a binding.
using LastValues = std::unordered_map<ControlKey, std::uint8_t, ControlKeyHash>;

// Whether the target takes levels rather than presses.
bool is_continuous(const Target& target);

// The control a message names and its value, or none for a message that is no note off, note on
// or control change.
struct DecodedMessage {
    ControlKey key;
    std::uint8_t value = 0;
};
std::optional<DecodedMessage> decode_controller_message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// Whether the binding's control is the message's control.
bool control_matches(const Control& control, const ControlKey& key);

// The action of the message, or none; `last` is updated for the control of the matching binding.
std::optional<ControllerAction> match_controller_message(const ControllerMap& map, std::uint8_t status,
                                                         std::uint8_t data1, std::uint8_t data2, LastValues& last);

}  // namespace ortle::desktop
