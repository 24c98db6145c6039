#pragma once
// What the session commands read from their arguments (never written): a new slot clip, a
// change of a slot, the rig chosen for a track, and a scene's settings.

#include <cstdint>
#include <optional>
#include <string>

#include "ortle/json/record/record.hpp"
#include "ortle/project/session/session.hpp"

namespace ortle::project {

// The "clip" of add_slot_clip; the clip gets its id when the session stores it.
struct SlotClipInput {
    std::string name;
    std::optional<std::string> color;
    double length = 0;
    std::optional<bool> looping;            // none: loops
    std::optional<LaunchMode> launch_mode;  // none: "trigger"
    std::optional<Quantise> quantise;       // none: the session's launch quantise
    SlotPractice practice;
    SlotContent content;
    friend bool operator==(const SlotClipInput&, const SlotClipInput&) = default;
};

// The rig of one track while a section plays from the launcher; no name: the section's own.
struct SlotRigPatch {
    std::string track;
    std::optional<std::string> name;
    friend bool operator==(const SlotRigPatch&, const SlotRigPatch&) = default;
};

// The "patch" of update_slot_clip: absent members change nothing; a null colour removes the
// colour and a null quantise returns the clip to the session's launch quantise.
struct SlotClipPatch {
    std::optional<std::string> name;
    json::Patch<std::string> color;
    std::optional<double> length;
    std::optional<bool> looping;
    std::optional<LaunchMode> launch_mode;
    json::Patch<Quantise> quantise;
    std::optional<SlotPractice> practice;
    std::optional<SlotRigPatch> rig;
    std::optional<SlotContent> content;
    friend bool operator==(const SlotClipPatch&, const SlotClipPatch&) = default;
};

// The "scene" of set_scene: the members of SceneSettings with the row required.
struct SceneInput {
    std::uint32_t row = 0;
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<double> tempo;
    std::optional<SceneMeter> time_signature;
    friend bool operator==(const SceneInput&, const SceneInput&) = default;
};

inline auto describe_json(json::Tag<SlotClipInput>) {
    return json::record<SlotClipInput>(
        "SlotClipInput", json::field("name", &SlotClipInput::name).defaulted(),
        json::field("color", &SlotClipInput::color).defaulted(), json::field("length", &SlotClipInput::length),
        json::field("looping", &SlotClipInput::looping).defaulted(),
        json::field("launchMode", &SlotClipInput::launch_mode).defaulted(),
        json::field("quantise", &SlotClipInput::quantise).defaulted(),
        json::field("practice", &SlotClipInput::practice).defaulted(),
        json::field("content", &SlotClipInput::content));
}

inline auto describe_json(json::Tag<SlotRigPatch>) {
    return json::record<SlotRigPatch>("SlotRigPatch", json::field("track", &SlotRigPatch::track),
                                      json::field("name", &SlotRigPatch::name));
}

inline auto describe_json(json::Tag<SlotClipPatch>) {
    return json::record<SlotClipPatch>(
        "SlotClipPatch", json::field("name", &SlotClipPatch::name), json::field("color", &SlotClipPatch::color),
        json::field("length", &SlotClipPatch::length), json::field("looping", &SlotClipPatch::looping),
        json::field("launchMode", &SlotClipPatch::launch_mode), json::field("quantise", &SlotClipPatch::quantise),
        json::field("practice", &SlotClipPatch::practice), json::field("rig", &SlotClipPatch::rig),
        json::field("content", &SlotClipPatch::content));
}

inline auto describe_json(json::Tag<SceneInput>) {
    return json::record<SceneInput>("SceneInput", json::field("row", &SceneInput::row),
                                    json::field("name", &SceneInput::name).defaulted(),
                                    json::field("color", &SceneInput::color).defaulted(),
                                    json::field("tempo", &SceneInput::tempo).defaulted(),
                                    json::field("timeSignature", &SceneInput::time_signature).defaulted());
}

// The slot clip an input describes: looping and "trigger" unless it says otherwise; no id yet.
inline SlotClip slot_clip_from_input(const SlotClipInput& in) {
    SlotClip c;
    c.name = in.name;
    c.color = in.color;
    c.length = in.length;
    c.looping = in.looping.value_or(true);
    c.launch_mode = in.launch_mode.value_or(LaunchMode::Trigger);
    c.quantise = in.quantise;
    c.practice = in.practice;
    c.content = in.content;
    return c;
}

// The settings a scene input gives its row.
inline SceneSettings scene_settings_from_input(const SceneInput& in) {
    return SceneSettings{in.row, in.name, in.color, in.tempo, in.time_signature};
}

}  // namespace ortle::project
