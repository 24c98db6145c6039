#pragma once
// The controller map: the MIDI input a hardware controller is on and its bindings, each tying a
// control (a control change or a note on one channel) to a target (transport, mixer, effect
// parameter, practice action, rig block, knob of the focused device). One JSON form everywhere:
// `controllers.json`, the controller commands' arguments and replies, `controller-learned`.
//
//   {"port": "nanoKONTROL2" | null,
//    "bindings": [{"control": {"type": "cc", "channel": 0, "number": 7},
//                  "target": {"type": "volume", "track": "t-1"}}]}
//
// Reading: keys in any order ("type" too), unknown keys skipped, repeated keys refused, numbers
// 0..255 as integers only, each record also as an array of its values; a map's missing values
// take their defaults. One bad binding refuses the whole map.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

// ---- controls

// A control change {channel, number}; channel 0–15 and number 0–127 for real messages, but any
// 0..255 is kept (such a control never matches).
struct CcControl {
    std::uint8_t channel = 0;
    std::uint8_t number = 0;
    friend bool operator==(const CcControl&, const CcControl&) = default;
};
// A note {channel, key}.
struct NoteControl {
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
    friend bool operator==(const NoteControl&, const NoteControl&) = default;
};
// Equal when kind, channel and number (or key) are equal.
using Control = std::variant<CcControl, NoteControl>;

inline auto describe_json(json::Tag<CcControl>) {
    return json::record<CcControl>("Cc", json::field("channel", &CcControl::channel),
                                   json::field("number", &CcControl::number));
}
inline auto describe_json(json::Tag<NoteControl>) {
    return json::record<NoteControl>("Note", json::field("channel", &NoteControl::channel),
                                     json::field("key", &NoteControl::key));
}
inline auto describe_json(json::Tag<Control>) {
    return json::internally_tagged<Control>("Control", "type", json::fields<CcControl>("cc"),
                                            json::fields<NoteControl>("note"));
}

// ---- targets, in declaration order (the order error texts list the names in)

enum class TargetKind : std::uint8_t {
    PlayStop, Play, Stop, ToStart, Metronome, Record, Volume, Pan, Mute, Solo, EffectParam,
    Loop, SpeedDown, SpeedUp, PrevSection, NextSection, RestartSection, RigBlock, DeviceKnob,
};

// A target without fields.
template <TargetKind K>
struct PlainTarget {
    friend bool operator==(const PlainTarget&, const PlainTarget&) = default;
};
// A target on one track, by the track's id.
template <TargetKind K>
struct TrackTarget {
    std::string track;
    friend bool operator==(const TrackTarget&, const TrackTarget&) = default;
};
template <TargetKind K>
auto describe_json(json::Tag<TrackTarget<K>>) {
    return json::record<TrackTarget<K>>("TrackTarget", json::field("track", &TrackTarget<K>::track));
}
struct EffectParamTarget {
    std::string track;
    std::string effect;
    std::string param;
    friend bool operator==(const EffectParamTarget&, const EffectParamTarget&) = default;
};
struct RigBlockTarget {
    std::uint8_t block = 0;  // counted from 1
    friend bool operator==(const RigBlockTarget&, const RigBlockTarget&) = default;
};
struct DeviceKnobTarget {
    std::uint8_t knob = 0;  // counted from 1
    friend bool operator==(const DeviceKnobTarget&, const DeviceKnobTarget&) = default;
};
inline auto describe_json(json::Tag<EffectParamTarget>) {
    return json::record<EffectParamTarget>("EffectParam", json::field("track", &EffectParamTarget::track),
                                           json::field("effect", &EffectParamTarget::effect),
                                           json::field("param", &EffectParamTarget::param));
}
inline auto describe_json(json::Tag<RigBlockTarget>) {
    return json::record<RigBlockTarget>("RigBlock", json::field("block", &RigBlockTarget::block));
}
inline auto describe_json(json::Tag<DeviceKnobTarget>) {
    return json::record<DeviceKnobTarget>("DeviceKnob", json::field("knob", &DeviceKnobTarget::knob));
}

using PlayStopTarget = PlainTarget<TargetKind::PlayStop>;
using PlayTarget = PlainTarget<TargetKind::Play>;
using StopTarget = PlainTarget<TargetKind::Stop>;
using ToStartTarget = PlainTarget<TargetKind::ToStart>;
using MetronomeTarget = PlainTarget<TargetKind::Metronome>;
using RecordTarget = PlainTarget<TargetKind::Record>;
using VolumeTarget = TrackTarget<TargetKind::Volume>;
using PanTarget = TrackTarget<TargetKind::Pan>;
using MuteTarget = TrackTarget<TargetKind::Mute>;
using SoloTarget = TrackTarget<TargetKind::Solo>;
using LoopTarget = PlainTarget<TargetKind::Loop>;
using SpeedDownTarget = PlainTarget<TargetKind::SpeedDown>;
using SpeedUpTarget = PlainTarget<TargetKind::SpeedUp>;
using PrevSectionTarget = PlainTarget<TargetKind::PrevSection>;
using NextSectionTarget = PlainTarget<TargetKind::NextSection>;
using RestartSectionTarget = PlainTarget<TargetKind::RestartSection>;

// The alternatives stand in TargetKind's order; equality (`target_equals`) is the variant's.
using Target = std::variant<PlayStopTarget, PlayTarget, StopTarget, ToStartTarget, MetronomeTarget, RecordTarget,
                            VolumeTarget, PanTarget, MuteTarget, SoloTarget, EffectParamTarget, LoopTarget,
                            SpeedDownTarget, SpeedUpTarget, PrevSectionTarget, NextSectionTarget,
                            RestartSectionTarget, RigBlockTarget, DeviceKnobTarget>;

inline auto describe_json(json::Tag<Target>) {
    return json::internally_tagged<Target>(
        "Target", "type", json::unit<PlayStopTarget>("playStop"), json::unit<PlayTarget>("play"),
        json::unit<StopTarget>("stop"), json::unit<ToStartTarget>("toStart"),
        json::unit<MetronomeTarget>("metronome"), json::unit<RecordTarget>("record"),
        json::fields<VolumeTarget>("volume"), json::fields<PanTarget>("pan"), json::fields<MuteTarget>("mute"),
        json::fields<SoloTarget>("solo"), json::fields<EffectParamTarget>("effectParam"),
        json::unit<LoopTarget>("loop"), json::unit<SpeedDownTarget>("speedDown"),
        json::unit<SpeedUpTarget>("speedUp"), json::unit<PrevSectionTarget>("prevSection"),
        json::unit<NextSectionTarget>("nextSection"), json::unit<RestartSectionTarget>("restartSection"),
        json::fields<RigBlockTarget>("rigBlock"), json::fields<DeviceKnobTarget>("deviceKnob"));
}

inline TargetKind target_kind(const Target& target) { return static_cast<TargetKind>(target.index()); }
// The target's "type" name ("playStop", "rigBlock" …).
std::string_view target_type_name(TargetKind kind);

// Same variant and equal fields (texts byte for byte).
inline bool target_equals(const Target& a, const Target& b) { return a == b; }

// ---- bindings and the map

struct Binding {
    Control control;
    Target target;
    friend bool operator==(const Binding&, const Binding&) = default;
};
inline auto describe_json(json::Tag<Binding>) {
    return json::record<Binding>("Binding", json::field("control", &Binding::control),
                                 json::field("target", &Binding::target));
}

struct ControllerMap {
    std::optional<std::string> port;  // a port name, part of one, or "*"; none: no input
    std::vector<Binding> bindings;    // in the order they were made
    friend bool operator==(const ControllerMap&, const ControllerMap&) = default;
};
inline auto describe_json(json::Tag<ControllerMap>) {
    return json::record<ControllerMap>("ControllerMap", json::field("port", &ControllerMap::port).defaulted(),
                                       json::field("bindings", &ControllerMap::bindings).defaulted());
}

// Reads one whole document holding a map; only spaces, tabs, CR and LF may stand around it.
base::Result<ControllerMap> parse_controller_map(std::string_view text);
// Reads a target (the "target" argument of the commands).
base::Result<Target> decode_target(const json::Value& value);

// The compact forms: the map (the commands' replies) and one binding (`controller-learned`).
std::string serialize_controller_map(const ControllerMap& map);
std::string serialize_binding(const Binding& binding);
// The form of `controllers.json`: two spaces a level, no final line break.
std::string controller_file_text(const ControllerMap& map);

// Removes every binding with the control (when given) or the target, then appends the binding
// {control, target} when a control is given: one control drives one target and one target is
// driven by one control.
void bind_control(ControllerMap& map, const std::optional<Control>& control, const Target& target);

}  // namespace ortle::desktop
