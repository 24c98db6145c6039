#pragma once
// Matching one incoming MIDI message against the controller map's bindings: note off (value 0),
// note on and control change, by channel and number; only the first binding on that control
// counts. Continuous targets (volume, pan, effectParam, deviceKnob) get the level value / 127 on
// every message; every other target fires once on the rising edge through 64 (a control never
// seen counts as released). The last-value table is the controller thread's own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
// The last value seen per control that matched a binding: a table over every control a message
// can name (2 kinds × 16 channels × 128 numbers), the controller thread's own.
class LastValues {
public:
    LastValues() { values_.fill(kUnseen); }
    // The control's value before, none when it was never seen.
    std::optional<std::uint8_t> find(const ControlKey& key) const {
        const std::uint8_t value = values_[slot(key)];
        if (value == kUnseen) return std::nullopt;
        return value;
    }
    // Stores the control's value (0–127); its value before, none when it was never seen.
    std::optional<std::uint8_t> exchange(const ControlKey& key, std::uint8_t value) {
        std::uint8_t& entry = values_[slot(key)];
        const std::uint8_t before = std::exchange(entry, static_cast<std::uint8_t>(value & 0x7F));
        if (before == kUnseen) {
            ++count_;
            return std::nullopt;
        }
        return before;
    }
    // The number of controls seen.
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    static constexpr std::uint8_t kUnseen = 0xFF;
    // The control's place; channel and number are those of a message (0–15, 0–127).
    static std::size_t slot(const ControlKey& key) {
        return ControlKeyHash{}(ControlKey{key.note, static_cast<std::uint8_t>(key.channel & 0x0F),
                                           static_cast<std::uint8_t>(key.number & 0x7F)});
    }
    std::array<std::uint8_t, std::size_t{1} << 12> values_;
    std::size_t count_ = 0;
};

// Whether the target takes levels rather than presses.
inline bool is_continuous(const Target& target) {
    switch (target_kind(target)) {
        case TargetKind::Volume:
        case TargetKind::Pan:
        case TargetKind::EffectParam:
        case TargetKind::DeviceKnob: return true;
        default: return false;
    }
}

// The control a message names and its value, or none for a message that is no note off, note on
// or control change.
struct DecodedMessage {
    ControlKey key;
    std::uint8_t value = 0;
};
inline std::optional<DecodedMessage> decode_controller_message(std::uint8_t status, std::uint8_t data1,
                                                              std::uint8_t data2) {
    const auto channel = static_cast<std::uint8_t>(status & 0x0F);
    const auto number = static_cast<std::uint8_t>(data1 & 0x7F);
    switch (status & 0xF0) {
        case 0x80: return DecodedMessage{{true, channel, number}, 0};
        case 0x90: return DecodedMessage{{true, channel, number}, static_cast<std::uint8_t>(data2 & 0x7F)};
        case 0xB0: return DecodedMessage{{false, channel, number}, static_cast<std::uint8_t>(data2 & 0x7F)};
        default: return std::nullopt;
    }
}

// Whether the binding's control is the message's control.
bool control_matches(const Control& control, const ControlKey& key);

// The bindings of a map indexed for matching: the first binding on each control that a message
// can name (channel 0–15, number 0–127), and for each binding its target's group, the position
// of the first binding whose target equals its own (so that equal targets are found by number).
class BindingIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    BindingIndex() = default;
    explicit BindingIndex(std::span<const Binding> bindings);

    // The position of the first binding on the control, or kNone.
    std::uint32_t first_on(const ControlKey& key) const {
        if (first_.empty() || key.channel > 15 || key.number > 127) return kNone;
        return first_[ControlKeyHash{}(key)];
    }
    // The group of the binding at `position`.
    std::uint32_t group_of(std::uint32_t position) const { return groups_[position]; }

private:
    std::vector<std::uint32_t> first_;  // by ControlKeyHash of the control; empty without bindings
    std::vector<std::uint32_t> groups_;
};

// The controller map with its index beside it. The map changes only through `replace`, `bind`
// and `set_port`, and the first two rebuild the index, so it always describes the map.
class IndexedControllerMap {
public:
    IndexedControllerMap() = default;
    explicit IndexedControllerMap(ControllerMap map) { replace(std::move(map)); }

    const ControllerMap& current() const { return map_; }
    const BindingIndex& index() const { return index_; }

    void replace(ControllerMap map);
    // `bind_control` on the map.
    void bind(const std::optional<Control>& control, const Target& target);
    void set_port(std::optional<std::string> port) { map_.port = std::move(port); }

private:
    ControllerMap map_;
    BindingIndex index_;
};

// The action of the message, or none; `last` is updated for the control of the matching binding.
std::optional<ControllerAction> match_controller_message(const ControllerMap& map, std::uint8_t status,
                                                         std::uint8_t data1, std::uint8_t data2, LastValues& last);
// The same answer, the binding found through the index.
std::optional<ControllerAction> match_controller_message(const IndexedControllerMap& map, std::uint8_t status,
                                                         std::uint8_t data1, std::uint8_t data2, LastValues& last);

// What a decoded message asks of the indexed map: the position of the binding that acts and the
// level it takes (none for a press); none when nothing acts. `last` is updated as above.
// (In this header: the controller thread calls these for every message.)
//
// What the target of the binding that acts on a message makes of it; the control's last value
// becomes the message's.
enum class ControlResponse : std::uint8_t { Nothing, Press, Level };
inline ControlResponse respond_to_message(const Target& target, const DecodedMessage& message, LastValues& last) {
    const std::optional<std::uint8_t> before = last.exchange(message.key, message.value);
    if (is_continuous(target)) return ControlResponse::Level;
    if ((!before || *before < 64) && message.value >= 64) return ControlResponse::Press;
    return ControlResponse::Nothing;
}
// The level of a response: the message's value / 127, none for a press.
inline std::optional<float> response_level(ControlResponse response, const DecodedMessage& message) {
    if (response == ControlResponse::Level) return static_cast<float>(message.value) / 127.0f;
    return std::nullopt;
}

struct BindingMatch {
    std::uint32_t binding = 0;
    std::optional<float> value;
};
inline std::optional<BindingMatch> match_decoded_message(const IndexedControllerMap& map,
                                                         const DecodedMessage& message, LastValues& last) {
    const std::uint32_t position = map.index().first_on(message.key);
    if (position == BindingIndex::kNone) return std::nullopt;
    const ControlResponse response = respond_to_message(map.current().bindings[position].target, message, last);
    if (response == ControlResponse::Nothing) return std::nullopt;
    return BindingMatch{position, response_level(response, message)};
}

}  // namespace ortle::desktop
