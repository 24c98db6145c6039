#pragma once
// Answer records shared by several commands, and the entries written inside other answers:
// the preset-name list, the scale entry of the key-detection answers, the session view's track
// columns with their slot views and rig entries, and the text forms of the enumerations written
// in answers. Each is written compactly with its keys in the order given.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "args/argument_records.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/audio/take.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::desktop {

// One entry of a preset list answer ({name}), in the order the body gives.
struct PresetName {
    std::string name;
    friend bool operator==(const PresetName&, const PresetName&) = default;
};

inline auto describe_json(json::Tag<PresetName>) {
    return json::record<PresetName>("PresetName", json::field("name", &PresetName::name));
}

// The preset-name list of the effect-preset commands.
std::vector<PresetName> preset_name_list(const std::vector<std::string>& names);

// One factory preset of a MIDI effect kind, as midi_effect_presets lists it: its name and its
// parameters as an object whose keys ascend by bytes, each value the single-precision value
// widened exactly (0.1 is written 0.10000000149011612).
struct MidiEffectPresetEntry {
    std::string name;
    std::map<std::string, double> params;
    friend bool operator==(const MidiEffectPresetEntry&, const MidiEffectPresetEntry&) = default;
};

inline auto describe_json(json::Tag<MidiEffectPresetEntry>) {
    return json::record<MidiEffectPresetEntry>("MidiEffectPresetEntry",
                                               json::field("name", &MidiEffectPresetEntry::name),
                                               json::field("params", &MidiEffectPresetEntry::params));
}

// The entry of a preset from its name and its parameter list in the preset's own order (a name
// given twice keeps its last value).
MidiEffectPresetEntry midi_effect_preset_entry(std::string_view name,
                                               const std::vector<std::pair<std::string, float>>& params);

// One scale a detected key fits, with its notes' names.
struct ScaleEntry {
    std::string name;
    std::vector<std::string> notes;
    friend bool operator==(const ScaleEntry&, const ScaleEntry&) = default;
};

inline auto describe_json(json::Tag<ScaleEntry>) {
    return json::record<ScaleEntry>("ScaleEntry", json::field("name", &ScaleEntry::name),
                                    json::field("notes", &ScaleEntry::notes));
}

// The rig one audio track gets while a section plays from the launcher.
struct SlotRigView {
    std::string track;
    std::string name;
    friend bool operator==(const SlotRigView&, const SlotRigView&) = default;
};

inline auto describe_json(json::Tag<SlotRigView>) {
    return json::record<SlotRigView>("SlotRigView", json::field("track", &SlotRigView::track),
                                     json::field("name", &SlotRigView::name));
}

// What one slot of the launcher grid shows: a slot clip (kind "audio", "midi" or "tab") or a
// section of a tab track (kind "section", no id). `quantise` is null when the slot has none of
// its own; `rigs` is left out when empty.
struct SlotCell {
    std::optional<std::string> id;
    std::string kind;
    std::string name;
    std::optional<std::string> color;
    double length = 0;
    bool looping = true;
    project::LaunchMode launch_mode = project::LaunchMode::Trigger;
    std::optional<project::Quantise> quantise;
    project::SlotPractice practice;
    std::vector<SlotRigView> rigs;
    friend bool operator==(const SlotCell&, const SlotCell&) = default;
};

inline auto describe_json(json::Tag<SlotCell>) {
    return json::record<SlotCell>("SlotCell", json::field("id", &SlotCell::id), json::field("kind", &SlotCell::kind),
                                  json::field("name", &SlotCell::name), json::field("color", &SlotCell::color),
                                  json::field("length", &SlotCell::length), json::field("looping", &SlotCell::looping),
                                  json::field("launchMode", &SlotCell::launch_mode),
                                  json::field("quantise", &SlotCell::quantise),
                                  json::field("practice", &SlotCell::practice),
                                  json::field("rigs", &SlotCell::rigs).omit_when_empty());
}

// One track's column of the session view: one entry per scene, an empty slot written as null.
struct TrackColumn {
    std::string id;
    std::string kind;
    std::string name;
    std::optional<std::string> color;
    std::vector<std::optional<SlotCell>> slots;
    friend bool operator==(const TrackColumn&, const TrackColumn&) = default;
};

inline auto describe_json(json::Tag<TrackColumn>) {
    return json::record<TrackColumn>(
        "TrackColumn", json::field("id", &TrackColumn::id), json::field("kind", &TrackColumn::kind),
        json::field("name", &TrackColumn::name), json::field("color", &TrackColumn::color),
        json::field("slots", &TrackColumn::slots));
}

// The words an audio track's monitoring, an AI DI source's mode and a kept take's sharing are
// written as: "auto", "on", "off"; "render", "live"; "private", "shared".
std::string_view write_monitor_mode(project::Monitor mode);
std::string_view write_ai_di_mode(project::AiDiMode mode);
std::string_view serialize_sharing(Sharing sharing);

}  // namespace ortle::desktop
