#pragma once
// The plug-in list refresh: every candidate file below the scan folders is found, the cached
// entries of files whose stamp is unchanged are kept, and the new and changed files are scanned
// in short host children, several at once. One refresh runs at a time; the Plugins lock is taken
// only to start it and to store its result (then before the plug-in slots' lock), never while
// scanning. The new cache is stored, saved and handed to the slots when the refresh completes,
// and "plugins-changed" carries the new list.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "plugins/plugin_bodies.hpp"
#include "plugins/plugin_cache.hpp"

namespace ortle::desktop {

inline constexpr std::string_view scan_running_text = "A plugin scan is already running.";
// The scan folder and up to this many levels of sub-folders below it are walked.
inline constexpr int plugin_walk_depth = 8;

// The built-in plug-ins folder, the shipped plug-ins folder, the standard folders, then the
// user's folders of the locked state, each folder once.
std::vector<std::filesystem::path> plugin_scan_folders(const PluginsData& state, const PluginPlaces& places);

// Adds the plug-in files and bundles below `folder`: names ending in .vst3, .clap or .lv2 (any
// letter case) whatever they are, VST2 files by their extension; other folders are walked.
void walk_plugin_folder(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& found);

// Every folder walked, the found paths sorted and each kept once.
std::vector<std::filesystem::path> collect_plugin_files(const std::vector<std::filesystem::path>& folders);

using PluginScanStep = std::function<base::Result<std::vector<PluginInfo>>(const std::filesystem::path&)>;
using PluginProgressStep = std::function<void(std::uint64_t done, std::uint64_t total, const std::filesystem::path&)>;
// Told of each file's entry as soon as its scan has ended.
using PluginScannedStep = std::function<void(const FileEntry&)>;

// The new cache: an entry kept for every found file whose path and stamp match one (unless
// `retry` and it was skipped), every other file with a stamp scanned after a progress step, up to
// `workers` at once (taken in file order; with one worker strictly one after another); files
// without a stamp are left out. Sorted by path. Once `stop` (when given) is raised, no further
// file is scanned: those left are left out, to be scanned by the next refresh. The kept entries
// are moved out of `old`. The progress and scanned steps are never called at the same time; the
// scan step is, with more than one worker.
std::vector<FileEntry> refresh_scan_cache(std::vector<FileEntry> old, const std::vector<std::filesystem::path>& files,
                                          bool retry, const PluginScanStep& scan, const PluginProgressStep& progress,
                                          const std::atomic<bool>* stop = nullptr, std::size_t workers = 1,
                                          const PluginScannedStep& scanned = {});

// How many host children the refresh runs at once: the processors this program may run on, at
// most 8.
std::size_t plugin_scan_workers();

// The scan step of the refresh: scan_plugin_file with the host, its 32-bit helper and 30 s.
PluginScanStep host_scan_step(const std::filesystem::path& host, const std::optional<std::filesystem::path>& helper);

// rescan_plugins and the start-up scan: the new list, or the sentence. `slots` (none: no slot
// table) learns the scanned classes; `scan` defaults to host_scan_step of plugin_host_path. A
// refresh cut short by `plugins.stopping` keeps what it scanned.
base::Result<PluginList> refresh_plugins(const App& app, Plugins& plugins, PluginSlots* slots, const PluginPlaces& places,
                                         bool retry, PluginScanStep scan = {});

}  // namespace ortle::desktop
