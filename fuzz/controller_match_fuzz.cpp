// Controller messages arrive from whatever hardware is plugged in, and the bindings from a
// hand-editable controllers.json. From the bytes: a binding count, four bytes per binding (kind
// and target, channel, number, a field value; channels and numbers may lie outside the MIDI
// range), then the message stream, three bytes a message. Every message is matched by the scan
// and through the index, each with its own last-value table, against a reference written here
// from the rules: both answer as it does, an answer's target is always the target of the first
// binding on the message's control, and the tables hold exactly the controls that matched,
// within the 2 × 16 × 128 controls a message can name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "controllers/controller_match.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace ortle::desktop;

template <std::size_t... I>
Target target_of(std::size_t kind, std::uint8_t field, std::index_sequence<I...>) {
    Target target;
    ((kind == I ? (void)(target = Target(std::in_place_index<I>)) : (void)0), ...);
    std::visit(
        [&](auto& t) {
            if constexpr (requires { t.track; }) t.track = "t-" + std::to_string(field % 4);
            if constexpr (requires { t.effect; }) t.effect = "fx-" + std::to_string(field / 4 % 2);
            if constexpr (requires { t.param; }) t.param = field & 0x80 ? "gain" : "mix";
            if constexpr (requires { t.block; }) t.block = field;
            if constexpr (requires { t.knob; }) t.knob = field;
        },
        target);
    return target;
}

Target target_of(std::uint8_t kind, std::uint8_t field) {
    constexpr std::size_t kinds = std::variant_size_v<Target>;
    return target_of(kind % kinds, field, std::make_index_sequence<kinds>{});
}

// The reference: (note, channel, number) of a message, or none.
std::optional<std::tuple<bool, int, int, int>> decoded(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    const int channel = status & 0x0F;
    switch (status >> 4) {
        case 0x8: return std::tuple{true, channel, d1 & 0x7F, 0};
        case 0x9: return std::tuple{true, channel, d1 & 0x7F, d2 & 0x7F};
        case 0xB: return std::tuple{false, channel, d1 & 0x7F, d2 & 0x7F};
        default: return std::nullopt;
    }
}

bool same_control(const Control& control, bool note, int channel, int number) {
    if (const auto* cc = std::get_if<CcControl>(&control)) return !note && cc->channel == channel && cc->number == number;
    const auto& n = std::get<NoteControl>(control);
    return note && n.channel == channel && n.key == number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    if (size == 0) return 0;
    std::size_t at = 0;
    const std::size_t count = data[at++];
    ControllerMap map;
    for (std::size_t i = 0; i < count && at + 4 <= size; ++i, at += 4) {
        const std::uint8_t head = data[at];
        const std::uint8_t channel = data[at + 1];
        const std::uint8_t number = data[at + 2];
        const Control control = head & 0x80 ? Control(NoteControl{channel, number}) : Control(CcControl{channel, number});
        map.bindings.push_back({control, target_of(head & 0x7F, data[at + 3])});
    }
    const IndexedControllerMap indexed(map);

    LastValues scanned;
    LastValues through_index;
    std::map<std::tuple<bool, int, int>, int> reference;  // the last value of each matched control
    for (; at + 3 <= size; at += 3) {
        const std::uint8_t status = data[at], d1 = data[at + 1], d2 = data[at + 2];
        std::optional<ControllerAction> expected;
        if (const auto message = decoded(status, d1, d2)) {
            const auto [note, channel, number, value] = *message;
            for (const Binding& binding : map.bindings) {
                if (!same_control(binding.control, note, channel, number)) continue;
                const auto key = std::tuple{note, channel, number};
                const auto before = reference.find(key);
                const bool released = before == reference.end() || before->second < 64;
                reference[key] = value;
                if (is_continuous(binding.target))
                    expected = ControllerAction{binding.target, static_cast<float>(value) / 127.0f};
                else if (released && value >= 64)
                    expected = ControllerAction{binding.target, std::nullopt};
                break;
            }
        }
        check(match_controller_message(map, status, d1, d2, scanned) == expected);
        check(match_controller_message(indexed, status, d1, d2, through_index) == expected);
        check(scanned.size() == reference.size() && through_index.size() == reference.size());
        check(scanned.size() <= 2 * 16 * 128);
    }
    for (const auto& [key, value] : reference) {
        const auto [note, channel, number] = key;
        const ControlKey control{note, static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(number)};
        check(scanned.find(control) == std::optional<std::uint8_t>(static_cast<std::uint8_t>(value)));
        check(through_index.find(control) == scanned.find(control));
    }
    return 0;
}
