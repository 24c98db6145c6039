#pragma once
// plugin-cache.json in the application data folder: what the last plug-in scan found, file by
// file, and the user's own plug-in folders. Written compactly, every key in its order:
//   {"cache":{"files":[FileEntry…]},"folders":["…"]}
//   FileEntry  {"path","size","modified","plugins":[PluginInfo…],"error": text or null}
//   PluginInfo {"format","path","cid","name","vendor","version","kind","categories":["…"]}
// Read with keys in any order (unknown ones passed over, a repeated one refused) or each record
// as an array of its values in that order; the top record and the cache may stop early (their
// missing parts are empty), a FileEntry array needs all 5 values and a PluginInfo array all 8.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// One plug-in class found in a plug-in file.
struct PluginInfo {
    std::string format;  // "vst3", "vst2", "clap" or "lv2"
    std::string path;    // the plug-in file or bundle, as the scan found it
    std::string cid;     // the class identifier inside the file
    std::string name;
    std::string vendor;
    std::string version;
    std::string kind;  // "instrument", "effect" or "other"
    std::vector<std::string> categories;
    friend bool operator==(const PluginInfo&, const PluginInfo&) = default;
};

inline auto describe_json(json::Tag<PluginInfo>) {
    return json::record<PluginInfo>(
        "PluginInfo", json::field("format", &PluginInfo::format), json::field("path", &PluginInfo::path),
        json::field("cid", &PluginInfo::cid), json::field("name", &PluginInfo::name),
        json::field("vendor", &PluginInfo::vendor), json::field("version", &PluginInfo::version),
        json::field("kind", &PluginInfo::kind), json::field("categories", &PluginInfo::categories));
}

// One scanned plug-in file; an error means the file was skipped.
struct FileEntry {
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // Unix seconds
    std::vector<PluginInfo> plugins;
    std::optional<std::string> error;  // null reads as none; none is written as null
    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

inline auto describe_json(json::Tag<FileEntry>) {
    return json::record<FileEntry>("FileEntry", json::field("path", &FileEntry::path),
                                   json::field("size", &FileEntry::size),
                                   json::field("modified", &FileEntry::modified),
                                   json::field("plugins", &FileEntry::plugins),
                                   json::field("error", &FileEntry::error));
}

// The scan cache.
struct PluginScanCache {
    std::vector<FileEntry> files;
    friend bool operator==(const PluginScanCache&, const PluginScanCache&) = default;
};

inline auto describe_json(json::Tag<PluginScanCache>) {
    return json::record<PluginScanCache>("Cache", json::field("files", &PluginScanCache::files).defaulted());
}

// The whole file.
struct StoredPlugins {
    PluginScanCache cache;
    std::vector<std::string> folders;
    friend bool operator==(const StoredPlugins&, const StoredPlugins&) = default;
};

inline auto describe_json(json::Tag<StoredPlugins>) {
    return json::record<StoredPlugins>("Stored", json::field("cache", &StoredPlugins::cache).defaulted(),
                                       json::field("folders", &StoredPlugins::folders).defaulted());
}

inline constexpr std::string_view kPluginCacheFile = "plugin-cache.json";

// Reads the file's bytes: one value as above and only white space after it; anything else is
// refused with the reader's sentence (the caller drops the whole file then).
base::Result<StoredPlugins> read_plugin_cache(std::span<const std::uint8_t> bytes);
base::Result<StoredPlugins> read_plugin_cache(std::string_view text);

// The file's text: compact, every key written, in the order above.
std::string plugin_cache_text(const StoredPlugins& stored);

// Creates the file's folder (a failure there is passed over) and writes the text through a
// temporary file renamed over the old one, so that a write cut short leaves the old file as it
// was; the system's sentence when the write fails.
base::Result<void> write_plugin_cache(const std::filesystem::path& path, const StoredPlugins& stored);

}  // namespace ortle::desktop
