#pragma once
// The cache of hosted plug-ins' preset listings. Listing a plug-in's presets means running the
// host program in its listing mode, which may take minutes, so each listing is kept, in memory and
// in "preset-cache.json" in the application data folder, for as long as the plug-in's file and
// the preset folders it reported are unchanged. plugin_presets answers at once: from a fresh
// entry, or with what it has (an older listing or nothing) marked as indexing while a
// "preset-index" thread lists the presets anew, stores them, rewrites the file and announces
// "plugin-presets-ready" {key, error}.
//
// Lock order: the cache's one mutex is taken before the slot table's; it is held while a command
// tests freshness and starts a listing, and while a listing stores its result, never while the
// host runs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/events.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

class PluginSlotTable;
class App;

// A folder a listing reported as holding presets, with its modification time in whole seconds.
struct PresetFolderStamp {
    std::string path;
    std::uint64_t seconds = 0;
    friend bool operator==(const PresetFolderStamp&, const PresetFolderStamp&) = default;
};

// One plug-in's listing: the plug-in file's stamp when it was listed (0 and 0 when it could not
// be taken), the dated preset folders and the presets as the host gave them.
struct PresetCacheEntry {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    std::vector<PresetFolderStamp> dirs;
    json::Value presets;
    friend bool operator==(const PresetCacheEntry&, const PresetCacheEntry&) = default;
};

using PresetCacheEntries = std::map<std::string, PresetCacheEntry>;

struct PresetCacheData {
    std::optional<std::filesystem::path> path;  // the file the entries came from and go to
    PresetCacheEntries entries;
    std::set<std::string> pending;  // keys whose listing runs
};

// The cache behind its one mutex.
class PresetCache {
public:
    struct Locked {
        std::unique_lock<std::mutex> hold;
        PresetCacheData& data;
    };
    // Locks the cache; when `wanted` differs from the path last loaded (and on first use) the
    // entries are first replaced by that file's (none when there is no path or the file is
    // missing or bad). The pending keys stay.
    Locked lock(const std::optional<std::filesystem::path>& wanted);

private:
    std::mutex mutex_;
    PresetCacheData data_;
    bool loaded_ = false;
};

// The process's cache.
PresetCache& process_preset_cache();

// "{format}|{path}|{cid}" of the reference.
std::string preset_cache_key(const project::PluginRef& plugin);

// The file's entries: one object of keys, each an object with "size", "modified", "dirs" and
// "presets" exactly once (other members ignored) or the array [size, modified, dirs, presets];
// whitespace around it and nothing else. The reader's sentence on any fault.
base::Result<PresetCacheEntries> read_preset_cache(std::string_view text);
// The file's compact text, each entry's members in the order size, modified, dirs, presets.
std::string write_preset_cache(const PresetCacheEntries& entries);
// The entries of the file at `path`; none on any failure (a file past 64 MiB counts as bad).
PresetCacheEntries load_preset_cache_file(const std::filesystem::path& path);
// Writes the entries to the data's path through "preset-cache.json.tmp" and a rename, making
// the folder first; nothing without a path, and every failure is ignored.
void save_preset_cache(const PresetCacheData& data);

// The folder as text (lossy where it is not UTF-8) with its modification time in whole
// seconds; none when it cannot be examined or its time lies before 1970.
std::optional<PresetFolderStamp> stamp_preset_folder(const std::filesystem::path& folder);
// Whether the entry still describes the plug-in file: its stamp can be taken and equals the
// entry's, and every recorded folder still has its recorded time.
bool preset_entry_fresh(const PresetCacheEntry& entry, const std::filesystem::path& plugin_path);

// One preset of the answer.
struct PluginPreset {
    std::string id;    // what the host's preset loading takes
    std::string name;  // trimmed
    std::string bank;  // may be empty
    friend bool operator==(const PluginPreset&, const PluginPreset&) = default;
};

inline auto describe_json(json::Tag<PluginPreset>) {
    return json::record<PluginPreset>("PluginPreset", json::field("id", &PluginPreset::id),
                                      json::field("name", &PluginPreset::name),
                                      json::field("bank", &PluginPreset::bank));
}

// An element of a listing: none unless it is an object with a text "id"; "name" trimmed and
// "bank" as it is when they are texts, else empty.
std::optional<PluginPreset> read_plugin_preset(const json::Value& element);
// The readable presets of a listing's value (none unless it is an array).
std::vector<PluginPreset> read_plugin_presets(const json::Value& presets);

struct PluginPresetsAnswer {
    std::vector<PluginPreset> presets;
    bool indexing = false;
};

inline auto describe_json(json::Tag<PluginPresetsAnswer>) {
    using A = PluginPresetsAnswer;
    return json::record<A>("PluginPresetsAnswer", json::field("presets", &A::presets),
                           json::field("indexing", &A::indexing));
}

// What the host's listing mode gave: the presets value and the folders it reported.
struct PresetListing {
    json::Value presets;
    std::vector<std::string> dirs;
};

// Runs a listing: host program, format, plug-in path, class id, time limit in seconds.
using PresetLister = std::function<base::Result<PresetListing>(
    const std::filesystem::path& host, const std::string& format, const std::string& path, const std::string& cid,
    std::uint32_t limit_seconds)>;

// A listing's time limit.
inline constexpr std::uint32_t kPresetListingSeconds = 180;

// The payload of "plugin-presets-ready": the slot whose presets were listed, and the sentence
// when the listing failed.
struct PresetsReady {
    std::string key;
    std::optional<std::string> error;
    friend bool operator==(const PresetsReady&, const PresetsReady&) = default;
};

inline auto describe_json(json::Tag<PresetsReady>) {
    return json::record<PresetsReady>("PresetsReady", json::field("key", &PresetsReady::key),
                                      json::field("error", &PresetsReady::error));
}

// Sent when a slot's presets were listed anew (plugin_presets answers from the cache from then on).
inline constexpr auto kPluginPresetsReady = declare_event<PresetsReady>("plugin-presets-ready");

// What plugin_presets needs besides the slot table.
struct PresetIndexing {
    PresetCache* cache = nullptr;                 // none: the process's
    std::optional<std::filesystem::path> file;    // preset-cache.json; none: no file
    PresetLister list;
    // Emits kPluginPresetsReady with the payload.
    std::function<void(const PresetsReady& ready)> announce;
    // Starts the listing thread; none: a detached thread named "preset-index". The system's
    // sentence when it cannot.
    std::function<base::Result<void>(std::function<void()> work)> start;
};

// The application data folder's preset-cache.json, and its events through the application.
PresetIndexing app_preset_indexing(const App& app, PresetLister list);

// The presets of the plug-in running in the slot `key`: a fresh entry's unless `refresh`, else
// the older entry's (or none) with indexing true, a listing started unless one runs for that
// plug-in. "No plugin is running in slot {}." without one; a "fake" plug-in has none.
base::Result<PluginPresetsAnswer> plugin_presets_body(PluginSlotTable& table, std::string_view key,
                                                      std::optional<bool> refresh, const PresetIndexing& indexing);

// The body of the listing thread: stamps the plug-in file, lists, then under the cache's lock
// clears the pending key and on success stores the entry and saves the file; then announces.
struct PresetListingJob {
    std::filesystem::path plugin_path;
    std::filesystem::path host;
    std::string format;
    std::string cid;
    std::string cache_key;
    std::string slot_key;
};
void preset_cache_thread(const PresetListingJob& job, const PresetIndexing& indexing);

}  // namespace ortle::desktop
