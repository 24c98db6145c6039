#pragma once
// The folders of the user's presets: the `Presets` folder in the application data folder with
// one sub-folder per built-in effect kind, per plug-in and for the chain presets, each holding
// one JSON file per preset whose top-level "name" is the preset's name. Here: where the folder
// is, the lock every change to it holds, the listing and lookup by name, the file a new preset
// goes to, the writing of a preset file and the renaming of a stored preset.
//
// Preset files are pretty JSON (two spaces, ": ", no final line break) with the keys of every
// object in byte order: the form a json::Value writes.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

// A stored preset: the file's "name" and the file.
struct PresetEntry {
    std::string name;
    std::filesystem::path path;
    friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

// A preset file larger than this is not read.
inline constexpr std::uint64_t kMaxPresetFileBytes = 64ull << 20;

// The one lock that every change to the Presets folder holds for its whole run (saving,
// renaming and deleting user and chain presets, importing preset files). It is taken before
// Docs and before the plug-in slots' lock; listing and loading do without it.
std::mutex& preset_lock();

// The application data folder joined with "Presets"; the data folder's sentence when it is not
// known.
base::Result<std::filesystem::path> presets_dir(const Environment& env);

// The name of a preset file's text: its top-level "name" when the text is a JSON object whose
// "name" is a string; none otherwise.
std::optional<std::string> preset_entry_name(std::string_view text);

// The entry of the file at `path`; none when it cannot be read (or is larger than
// kMaxPresetFileBytes) or its text gives no name.
std::optional<PresetEntry> read_preset_entry(const std::filesystem::path& path);

// The entries of the folder's files whose extension is exactly "json", in the order the folder
// lists them; files without an entry and items the listing cannot read are passed over, and a
// folder that cannot be opened gives none.
std::vector<PresetEntry> scan_preset_folder(const std::filesystem::path& folder);

// The scan sorted stably by the full Unicode lower-case form of the names (compared as UTF-8
// bytes).
std::vector<PresetEntry> list_presets(const std::filesystem::path& folder);

// The first listed entry whose name equals `name` trimmed of white space (equal byte length,
// ASCII letters compared without case); none when there is none.
std::optional<PresetEntry> find_preset(const std::filesystem::path& folder, std::string_view name);

// Where a new preset of the stem goes: "{stem}.json", else "{stem} 2.json", "{stem} 3.json" … —
// the first at which nothing exists.
std::filesystem::path free_preset_path(const std::filesystem::path& folder, std::string_view stem);

// Writes the value as a preset file over `path`, through the file with the extension "json.tmp"
// beside it, which is removed again when anything fails; the system's sentence on failure.
base::Result<void> write_preset_json(const std::filesystem::path& path, const json::Value& document);

// The stored name of the preset in the file `path` of `folder` made `new_name`, the file keeping
// its own name on disk. Another preset of the folder already called `new_name` refuses it with
// `A preset called "{new_name}" already exists.`, unless `replace`: then that preset's file is
// removed once the rewrite is in place. Renaming a preset to another casing of its own name
// meets no other preset. Sentences: the system's (reading, removing), "The preset file is
// damaged: {}", "Could not rename the preset: {}".
base::Result<void> rename_preset_file(const std::filesystem::path& folder, const std::filesystem::path& path,
                                      const std::string& new_name, bool replace);

// The JSON of a stored preset file: the system's sentence when it cannot be read, "The preset
// file is damaged: {}" with the reader's description when it is no JSON.
base::Result<json::Value> read_stored_preset(const std::filesystem::path& path);

}  // namespace ortle::desktop
