#pragma once
// How sound flows through a project: the fader section of audio tracks and buses, the routing
// every tab-track set-up, audio track, MIDI track and bus carries (with its sends), the mix
// buses, the master bus and track groups; the group queries; hardware output ids.
//
// JSON: no key of these records is required; absent keys take the defaults below. A level or
// gain in dB written as null (not finite: a send at −∞ dB) reads back as −∞; other floats as NaN.
// References (an output, a send's bus, a group's members) are ids and are never checked on reading.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/automation/automation.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/mixing/levels.hpp"

namespace ortle::project {

// The fader section of an audio track or a bus.
struct AudioMix {
    float gain_db = 0;  // fader gain in dB; an audio track also adds its group's gain
    float pan = 0;      // −1..1, 0 the centre
    bool mute = false;
    bool solo = false;
    friend bool operator==(const AudioMix&, const AudioMix&) = default;
};

// One send of a track or bus into a bus.
struct BusSend {
    std::string bus;                               // id of the receiving bus
    float level_db = 0;                            // at most +12 dB; −∞ silences the send
    bool pre_fader = false;                        // taken before the owner's fader
    bool mute = false;
    std::vector<AudioAutomationPoint> automation;  // param "level", in dB
    friend bool operator==(const BusSend&, const BusSend&) = default;
};

// Where the signal of a tab-track set-up, audio track, MIDI track or bus goes.
struct Routing {
    std::optional<std::string> output;  // none: the master; "hw:n": a hardware pair; else a bus id
    std::vector<BusSend> sends;         // further feeds into buses, in stored order
    friend bool operator==(const Routing&, const Routing&) = default;
};

// What a bus is for.
enum class BusKind : std::uint8_t {
    Group,   // a sub-mix bus, fed through outputs (the default)
    Return,  // an effects return, fed through sends
    Cue,     // a monitoring mix for one hardware output pair
};

// One mix bus.
struct Bus {
    std::string id;  // "b-" and a number
    std::string name;
    std::optional<std::string> color;  // as the front end gives it, stored unchanged
    BusKind kind = BusKind::Group;
    AudioMix mix;
    EffectChain effects;
    Routing routing;                             // its outputs never lead back to itself
    std::vector<BusAutomationPoint> automation;  // "mix" gain and pan, and its effects
    friend bool operator==(const Bus&, const Bus&) = default;
};

// The master bus: where every signal whose output is none ends.
struct MasterBus {
    EffectChain effects;
    std::vector<BusAutomationPoint> automation;  // "mix" gain only, and its effects
    friend bool operator==(const MasterBus&, const MasterBus&) = default;
};

// A named set of tracks whose mix changes can be linked and which share a gain.
struct TrackGroup {
    std::string id;  // "g-" and a number
    std::string name;
    std::optional<std::string> color;
    std::vector<std::string> members;  // ids of tab-track set-ups, audio and MIDI tracks
    bool link_volume = false;
    bool link_mute = false;
    bool link_solo = false;
    float gain_db = 0;  // added to each member's own gain in dB
    friend bool operator==(const TrackGroup&, const TrackGroup&) = default;
};

// The change that update_track_group makes to a group: read only, never written. An absent
// key and null both leave the property as it is; the array form needs all seven positions.
struct GroupPatch {
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::vector<std::string>> members;
    std::optional<bool> link_volume;
    std::optional<bool> link_mute;
    std::optional<bool> link_solo;
    std::optional<float> gain_db;
    friend bool operator==(const GroupPatch&, const GroupPatch&) = default;
};

// The gain in dB of the first group (in stored order) whose members hold the id byte for
// byte; 0 when no group does.
float group_gain_of(const std::vector<TrackGroup>& groups, std::string_view track_id);
// The first group whose members hold the id byte for byte, or nullptr.
const TrackGroup* group_of(const std::vector<TrackGroup>& groups, std::string_view track_id);

// The hardware output pair an output names: "hw:" (lower case), an optional "+", one or more
// decimal digits (leading zeros allowed) worth less than 8; none for anything else (a bus id).
std::optional<std::uint8_t> hardware_output_pair(std::string_view output);

inline auto describe_json(json::Tag<AudioMix>) {
    return json::record<AudioMix>("AudioMix", json::field("gainDb", &AudioMix::gain_db).null_as(silent_db),
                                  json::field("pan", &AudioMix::pan), json::field("mute", &AudioMix::mute),
                                  json::field("solo", &AudioMix::solo))
        .all_defaulted()
        .null_floats();
}

inline auto describe_json(json::Tag<BusSend>) {
    return json::record<BusSend>("BusSend", json::field("bus", &BusSend::bus),
                                 json::field("levelDb", &BusSend::level_db).null_as(silent_db),
                                 json::field("preFader", &BusSend::pre_fader), json::field("mute", &BusSend::mute),
                                 json::field("automation", &BusSend::automation)
                                     .with<AutomationPointList<AudioAutomationPoint>>()
                                     .omit_when_empty())
        .all_defaulted()
        .null_floats();
}

inline auto describe_json(json::Tag<Routing>) {
    return json::record<Routing>("Routing", json::field("output", &Routing::output),
                                 json::field("sends", &Routing::sends))
        .all_defaulted();
}

inline auto describe_json(json::Tag<BusKind>) {
    return json::names<BusKind>("BusKind", {{BusKind::Group, "group"}, {BusKind::Return, "return"}, {BusKind::Cue, "cue"}});
}

inline auto describe_json(json::Tag<Bus>) {
    return json::record<Bus>("Bus", json::field("id", &Bus::id), json::field("name", &Bus::name),
                             json::field("color", &Bus::color), json::field("kind", &Bus::kind),
                             json::field("mix", &Bus::mix), json::field("effects", &Bus::effects),
                             json::field("routing", &Bus::routing),
                             json::field("automation", &Bus::automation)
                                 .with<AutomationPointList<BusAutomationPoint>>()
                                 .omit_when_empty())
        .all_defaulted();
}

inline auto describe_json(json::Tag<MasterBus>) {
    return json::record<MasterBus>("MasterBus", json::field("effects", &MasterBus::effects),
                                   json::field("automation", &MasterBus::automation)
                                       .with<AutomationPointList<BusAutomationPoint>>()
                                       .omit_when_empty())
        .all_defaulted();
}

inline auto describe_json(json::Tag<TrackGroup>) {
    return json::record<TrackGroup>("TrackGroup", json::field("id", &TrackGroup::id),
                                    json::field("name", &TrackGroup::name), json::field("color", &TrackGroup::color),
                                    json::field("members", &TrackGroup::members),
                                    json::field("linkVolume", &TrackGroup::link_volume),
                                    json::field("linkMute", &TrackGroup::link_mute),
                                    json::field("linkSolo", &TrackGroup::link_solo),
                                    json::field("gainDb", &TrackGroup::gain_db).null_as(silent_db))
        .all_defaulted();
}

inline auto describe_json(json::Tag<GroupPatch>) {
    return json::record<GroupPatch>("GroupPatch", json::field("name", &GroupPatch::name),
                                    json::field("color", &GroupPatch::color),
                                    json::field("members", &GroupPatch::members),
                                    json::field("linkVolume", &GroupPatch::link_volume),
                                    json::field("linkMute", &GroupPatch::link_mute),
                                    json::field("linkSolo", &GroupPatch::link_solo),
                                    json::field("gainDb", &GroupPatch::gain_db));
}

}  // namespace ortle::project
