#pragma once
// The user's presets of one effect and the factory presets of the built-in effects: the bodies of
// the seven effect-preset commands. A user preset is one file in the effect's sub-folder of
// Presets (preset_folder.hpp):
//   built-in effect  {"kind": kind, "name": name, "params": {id: number}}, each value the
//                    slot's single-precision value widened to double, a value not finite null
//   plug-in          {"name": name, "plugin": folder, "state": the plug-in's settings as JSON}
// Saving, renaming and deleting hold preset_lock to the end (their listing replies included);
// listing and loading take no lock of the folder, so a load tests the slot again before it
// writes the chain.

#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "args/targets.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

class Audio;

// One entry of a list reply: {"name"}.
struct NamedPreset {
    std::string name;
    friend bool operator==(const NamedPreset&, const NamedPreset&) = default;
};
inline auto describe_json(json::Tag<NamedPreset>) {
    return json::record<NamedPreset>("NamedPreset", json::field("name", &NamedPreset::name));
}
using PresetList = std::vector<NamedPreset>;

// The names of the target's user presets in list order ([] when its folder does not exist).
base::Result<PresetList> user_presets_body(const App& app, Docs& docs, const targets::Target& target);

// Saves the target's current settings as `name` (checked with project::check_preset_name): over the
// preset of that name when there is one (its file keeps its name, the stored name takes the new
// casing), else in the first free "{stem}.json", "{stem} 2.json" … of safe_file_stem(name).
// Sentences: "Could not make {folder}: {}", the plug-in's (its settings, or the reader's
// description when they are no JSON), "Could not save the preset: {}". The list after it.
base::Result<PresetList> save_user_preset_body(const App& app, Docs& docs, const targets::Target& target,
                                               const std::string& name);

// Loads the user preset `name` into the target. A plug-in is given the stored settings, and the
// change (settings before, and after as the plug-in then reports them, or as they were sent when
// it does not answer) becomes one undo step. A built-in effect's parameter map is replaced by
// the stored parameters that its kind knows, clamped to their ranges, through commit_chain.
// Sentences: `No preset "{name}".`, the system's, "The preset file is damaged: {}", "The preset
// file is damaged (no settings).", "That preset is for another effect.", "Unknown effect.", "No
// such effect.", and those of the plug-in and the chain's owner.
base::Result<DocumentView> load_user_preset_body(const App& app, Docs& docs, Audio& audio,
                                                 const targets::Target& target, const std::string& name);

// Removes the user preset `name` (`No preset "{}".`, the system's sentence); the list after it.
base::Result<PresetList> delete_user_preset_body(const App& app, Docs& docs, const targets::Target& target,
                                                 const std::string& name);

// Renames the user preset `from` to `to` (rename_preset_file); the list after it.
base::Result<PresetList> rename_user_preset_body(const App& app, Docs& docs, const targets::Target& target,
                                                 const std::string& from, const std::string& to, bool replace);

// The factory presets of the target's built-in kind, in catalogue order; "A plugin's presets come
// from pluginPresets." for a plug-in.
base::Result<PresetList> effect_presets_body(Docs& docs, const targets::Target& target);

// Replaces the target's parameter map with the factory preset `name` as it stands. A plug-in key
// is refused first: "A plugin's presets load with pluginLoadPreset.".
base::Result<DocumentView> load_effect_preset_body(Docs& docs, Audio& audio, const targets::Target& target,
                                                   const std::string& name);

}  // namespace ortle::desktop
