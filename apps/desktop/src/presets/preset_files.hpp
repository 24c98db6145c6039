#pragma once
// Preset files (".tnvpreset"): one stored preset carried to another installation.
//   {"tunvalePreset": 1, "type": "effect" | "plugin" | "chain", "folder": its folder under
//    Presets, "name": its name, "plugin": (effect and plug-in files) the plug-in's identity
//    {"cid", "format", "name", "vendor"} or null, "needs": (chain files) one {"cid", "format",
//    "name", "path", "vendor"} per plug-in effect of the chain, "preset": the stored preset}
// written like a preset file (two spaces, keys in byte order) through "tnvpreset.tmp". An import
// files the embedded preset under a name that is free in its folder, never over another, and
// reports the needed plug-ins that are not available here; it changes no document.

#include <filesystem>
#include <string>
#include <vector>

#include "answers/support_payloads.hpp"
#include "app/app.hpp"
#include "app/arguments.hpp"
#include "app/document_names.hpp"
#include "args/targets.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/project/effects/plugin_available.hpp"

namespace ortle::desktop {

// A preset file larger than this is refused before it is read.
inline constexpr std::uint64_t kMaxPresetExchangeBytes = 64ull << 20;

// The JSON of the file at `path`, its size checked before anything is read: "That file is too
// big to be a preset." beyond 64 MiB, "Could not read {path}: {}", "{path} isn't a Tunvale preset."
base::Result<json::Value> read_preset_json(const std::filesystem::path& path);

// Writes the value as a preset file over `path` through the path with the extension
// "tnvpreset.tmp"; "Could not write {path}: {}".
base::Result<void> write_preset_file(const std::filesystem::path& path, const json::Value& value);

// What an import files, once the file has passed every check that needs nothing but its JSON.
struct PresetImport {
    std::string type;    // "effect", "plugin" or "chain"
    std::string folder;  // the safe folder under Presets
    std::string name;    // the checked name (before it is made free)
    std::string of;      // the ImportedPreset's "of"
    json::Value preset;  // the stored preset
    json::Value needs;   // the file's "needs" as it stands (null when absent)
};

// The checks of an import in their order, on the file's JSON (`path` names it in the first
// sentence): the version, the type, the preset, the folder and whether it fits the type, the
// settings or chain, the name. Writes nothing.
base::Result<PresetImport> check_preset_import(const json::Value& file, const std::string& path);

// `name`, else "{name} (2)", "{name} (3)" … : the first that no preset of the folder has.
std::string unique_preset_name(const std::filesystem::path& folder, const std::string& name);

// Imports the preset file at `path` under preset_lock; a needed plug-in is missing unless
// `resolves` finds it installed (an empty resolver finds nothing).
base::Result<ImportedPreset> import_preset_file(const Environment& env, const project::PluginResolver& resolves,
                                                const std::string& path);

// The resolver of the slots' plug-in list (plugin_available).
project::PluginResolver plugin_resolver(PluginSlots& slots);

// The importer of the start and of a second start: import_preset_file with the program's slots
// (those of Docs; none when it is not there, so that no needed plug-in is available), answering
// the ImportedPreset's JSON.
PresetImporter preset_importer();

// Exports the target's user preset `name` to `path`.
base::Result<void> export_user_preset_body(const App& app, Docs& docs, const targets::Target& target,
                                           const std::string& name, const std::string& path);

// Exports the user chain preset `name` to `path`, listing its plug-in effects as "needs".
base::Result<void> export_chain_preset_body(const App& app, const std::string& name, const std::string& path);

}  // namespace ortle::desktop
