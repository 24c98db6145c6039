#pragma once
// The plug-in list's bodies and its start-up: the list the front end asks for, the user's
// folders replaced, the scanned classes handed to the plug-in slots, the scan's progress
// events, and the start-up hand-over of the built-in plug-ins followed by the first rescan.
// Every body holds the Plugins lock from the load of plugin-cache.json to the end of its reply;
// the lock comes before the plug-in slots' lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "dispatch/task.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/plugin_slots.hpp"
#include "plugins/plugin_list.hpp"
#include "plugins/plugins_state.hpp"
#include "plugins/shipped_manifest.hpp"

namespace ortle::desktop {

// Where the plug-in list looks: the folders of the environment and the program's resource
// folder (none when it is not known).
struct PluginPlaces {
    const Environment& env;
    std::optional<std::filesystem::path> resources;
};

// The shipped plug-ins' folder and its manifest; none when there is no folder or the manifest
// cannot be read.
std::optional<std::pair<std::filesystem::path, bundled::Manifest>> load_bundled_manifest(const PluginPlaces& places);

// What the plug-in list needs of a manifest.
BundledMarks bundled_marks(const std::filesystem::path& folder, const bundled::Manifest& manifest);

// The list of the locked, loaded state, with the shipped sets and built-in plug-ins read afresh.
PluginList plugin_list_of(const PluginsData& state, const PluginPlaces& places);

// plugin_list: never fails.
PluginList plugin_list_body(Plugins& plugins, const PluginPlaces& places);

// set_plugin_folders: the user's folders replaced and saved (see set_user_plugin_folders), then
// the new list.
base::Result<PluginList> set_plugin_folders_body(Plugins& plugins, const PluginPlaces& places,
                                                 const std::vector<std::string>& folders);

// With the Plugins lock held, after a rescan stored its entries: one known plug-in per scanned
// class, in cache order, replacing what the slots knew.
void publish_scanned_plugins(const PluginsData& state, PluginSlots& slots);

// The payload of "plugins-scan": files done of total, and the file being scanned.
struct ScanProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string file;
    friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};

inline auto describe_json(json::Tag<ScanProgress>) {
    return json::record<ScanProgress>("ScanProgress", json::field("done", &ScanProgress::done),
                                      json::field("total", &ScanProgress::total),
                                      json::field("file", &ScanProgress::file));
}

// Each file of a plug-in scan as it starts; the whole list once the scan is done.
inline constexpr auto kPluginsScan = declare_event<ScanProgress>("plugins-scan");
inline constexpr auto kPluginsChanged = declare_event<PluginList>("plugins-changed");

// The "plugins-scan" event: {"done","total","file"}, the file as text (bytes that are not
// UTF-8 replaced by U+FFFD).
void emit_scan_progress(const App& app, std::uint64_t done, std::uint64_t total, const std::filesystem::path& file);

// A rescan of the plug-in files: the new list, or the sentence it failed with.
using PluginRescan = std::function<base::Result<PluginList>()>;

// Runs the start-up rescan; a failure is written to standard error as "plugin scan: {}".
void start_up_rescan(const PluginRescan& rescan);

// Once, at start-up: the built-in plug-ins whose bundles are present go to the slots, then the
// rescan starts on a blocking thread (when there is one) and this returns without waiting for it.
void init_plugins(const PluginPlaces& places, PluginSlots& slots, TaskRuntime& runtime, PluginRescan rescan);

}  // namespace ortle::desktop
