#pragma once
// Chain presets: whole effect chains saved under a name, with the settings of the plug-ins in
// them, and the factory ones (the factory rigs, then the factory chains assembled from the
// single effects' factory presets). A user chain preset is one file in Presets/"chains":
//   {"chain": [effects in the project's JSON form, "id" empty, plug-in references with
//              "state": null],
//    "name": name,
//    "pluginStates": {position of a plug-in effect in decimal: its settings as JSON}}
// written like every preset file (two spaces, keys of every object in byte order, no final line
// break). Also the rig audition, which lets the engine run a preset on one track in place of the
// track's own chain without touching the document.
//
// Saving, renaming and deleting hold preset_lock while they work in the folder; listing, loading
// and the audition read without it. A save holds Docs only to copy the chain and the states
// stored with the project, a load only inside its commit and its read-back.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "args/targets.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

class Audio;

// The reply of the listing and of every change: the user's chain presets in list order, then
// the factory ones (rigs, then chains).
struct ChainPresetList {
    std::vector<std::string> user;
    std::vector<std::string> factory;
    friend bool operator==(const ChainPresetList&, const ChainPresetList&) = default;
};
inline auto describe_json(json::Tag<ChainPresetList>) {
    return json::record<ChainPresetList>("ChainPresetList", json::field("user", &ChainPresetList::user),
                                         json::field("factory", &ChainPresetList::factory));
}

// One entry of a factory chain: a built-in kind and the name of one of its factory presets.
struct FactoryChainEntry {
    std::string kind;
    std::string preset;
};
struct FactoryChain {
    std::string name;
    std::vector<FactoryChainEntry> entries;
};

// The factory chains in their order ("Vocal").
std::vector<FactoryChain> factory_chains();

// An effect list read from a JSON array of effects in the project's form (each member may be
// absent); the reader's description otherwise ("invalid type: null, expected a sequence" for
// anything but an array, or the first failing element's).
base::Result<project::EffectChain> effects_from_json(const json::Value& value);

// A chain preset as read: its effects and the plug-in settings by key text, keys in byte order.
struct ChainPreset {
    project::EffectChain chain;
    json::Object plugin_states;
};

// The text of a stored chain preset read: "The chain preset is damaged: {}" with the parser's or
// the effect reader's description; "pluginStates" counts only when it is an object.
base::Result<ChainPreset> parse_chain_preset(std::string_view text);

// The chain preset `name`. With `factory`: the factory rig of that name, else the factory chain
// whose name equals it trimmed (ASCII case ignored), else `No factory chain "{name}".` (also when
// one of the chain's presets is missing). Without: the user preset found by find_preset, or
// `No chain preset "{name}".`; the system's sentence when its file cannot be read.
base::Result<ChainPreset> read_chain_preset(const Environment& env, std::string_view name, bool factory);

// The position a "pluginStates" key names: decimal digits with at most one leading "+", no
// blanks, within 64 bits; none otherwise.
std::optional<std::size_t> plugin_state_position(std::string_view key);

// Where a new chain preset goes: "{stem}.json", "{stem} 2.json" … of safe_file_stem(name).
std::filesystem::path new_chain_preset_path(const std::filesystem::path& folder, std::string_view name);

// The path of the installed plug-in a reference resolves to (after relinking to a scanned or
// built-in plug-in); none when the slots know no such plug-in.
std::optional<std::string> resolved_plugin_path(PluginSlots& slots, const project::PluginRef& plugin);

// Whether the reference names a plug-in that may start here: it resolves, after relinking, to a
// scanned or built-in plug-in whose file exists. A file that merely exists at the path a preset
// names does not count. Slots that keep no plug-in list know no available plug-in.
bool plugin_available(PluginSlots& slots, const project::PluginRef& plugin);

// ---- the command bodies

base::Result<ChainPresetList> chain_presets_body(const App& app);

// Saves the chain of `chain` as `name`: over the preset of that name when there is one, else in
// new_chain_preset_path. Each plug-in effect's settings are its running plug-in's, else those
// stored with the project under its slot key, else none (no entry). Sentences: the name check's,
// "No song is open.", the chain's, "That chain is empty.", "Could not make {}: {}", "Could not
// save the chain: {}".
base::Result<ChainPresetList> save_chain_preset_body(const App& app, Docs& docs, const targets::ChainTarget& chain,
                                                     const std::string& name);

// Puts the preset's chain on `chain` as one undoable change (ids given anew, plug-in references
// pointed at the installed plug-in they resolve to, their slot keys given anew), then hands each
// stored plug-in setting to the plug-in effect at its position: sent to the running plug-in, or
// kept in the slots for when it starts. The document view of the change.
base::Result<DocumentView> load_chain_preset_body(const App& app, Docs& docs, Audio& audio,
                                                  const targets::ChainTarget& chain, const std::string& name,
                                                  bool factory);

base::Result<ChainPresetList> delete_chain_preset_body(const App& app, const std::string& name);

// Renames the user chain preset `from` to `to` (rename_preset_file: the other preset called `to`
// goes, with `replace`, only once the rewrite is in place).
base::Result<ChainPresetList> rename_chain_preset_body(const App& app, const std::string& from, const std::string& to,
                                                       bool replace);

// The engine's track chains (tab tracks, then MIDI tracks) with the one of `target` replaced by
// `effects` carrying the ids "audition-1", "audition-2" …; none for an audio track, bus or the
// master; "No such track." / "No such MIDI track.".
base::Result<std::optional<std::vector<project::EffectChain>>> audition_chains(const project::Project& project,
                                                                               const targets::ChainTarget& target,
                                                                               project::EffectChain effects);

// Lets the engine run the preset on the target track in place of its chain; false (nothing
// done) for a preset holding a plug-in and for an audio track, bus or master target. The
// document and its history stay as they are.
base::Result<bool> rig_audition_body(const App& app, Docs& docs, Audio& audio, const targets::ChainTarget& chain,
                                     const std::string& name, bool factory);

// Gives the engine the document's own track chains again.
base::Result<void> rig_audition_end_body(Docs& docs, Audio& audio);

}  // namespace ortle::desktop
