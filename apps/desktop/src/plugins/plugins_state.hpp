#pragma once
// The managed state of the plug-in list: the scan cache and the user's plug-in folders, kept in
// plugin-cache.json. One lock around everything; it is taken before the plug-in slots' lock.
// The file is read once per run, by the first body that needs it (load_plugin_cache).

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "plugins/plugin_cache.hpp"

namespace ortle::desktop {

struct PluginsData {
    std::vector<FileEntry> entries;    // the scan cache, in the order the rescan stored it
    std::vector<std::string> folders;  // the user's own folders, in the user's order
    std::optional<std::filesystem::path> cache_path;  // none when there is no data folder
    bool loaded = false;    // the first load was attempted
    bool scanning = false;  // a rescan is running
};

struct Plugins {
    std::mutex mutex;
    PluginsData data;
    // Raised once as the program ends: a running rescan scans no further file, so that the exit,
    // which waits for it, waits for one file at most.
    std::atomic<bool> stopping{false};
};

// With the lock held: on the first call, sets the cache path from the application data folder
// and reads the file. A missing or unreadable file keeps what the state holds; a file that is
// not valid empties both lists (the next save writes over it). Later calls do nothing.
void load_plugin_cache(PluginsData& state, const Environment& env);

// With the lock held: writes the entries and folders to the cache path (nothing without one);
// the system's sentence when the write fails, the old file then left as it was.
base::Result<void> save_plugin_cache(const PluginsData& state);

}  // namespace ortle::desktop
