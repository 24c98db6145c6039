#pragma once
// The plug-in list the front end shows: every scanned plug-in class, marked as built in or as
// part of a shipped plug-in set and sorted; the files the scan skipped, with their reasons; the
// standard plug-in folders and then the user's; and whether a scan is running.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.hpp"
#include "ortle/json/record/record.hpp"
#include "plugins/plugin_cache.hpp"
#include "plugins/plugins_state.hpp"

namespace ortle::desktop {

// What the list needs of one plug-in that ships in the built-in plug-ins folder.
struct BuiltinMark {
    std::string id;
    std::string name;    // the class name the scan reports for it
    std::string bundle;  // its file or bundle folder, relative to the built-in plug-ins folder
};

// The built-in plug-ins folder and its plug-ins in file order (the order is their rank).
struct BuiltinMarks {
    std::filesystem::path folder;
    std::vector<BuiltinMark> plugins;
};

// What the list needs of one shipped plug-in set.
struct BundledMark {
    std::string id;
    std::string name;                  // the class name matched when `plugins` is empty
    std::vector<std::string> plugins;  // the class names the set provides
    std::vector<std::string> files;    // paths relative to the shipped plug-ins folder, "/"-separated
};

// The shipped plug-ins folder and its sets in manifest order.
struct BundledMarks {
    std::filesystem::path folder;
    std::vector<BundledMark> sets;
};

struct PluginListEntry {
    std::string format;
    std::string path;
    std::string cid;
    std::string name;
    std::string vendor;
    std::string version;
    std::string kind;
    std::vector<std::string> categories;
    std::optional<std::string> included;  // the id of the shipped set it belongs to
    std::optional<std::string> builtin;   // the id of the built-in plug-in it is
    friend bool operator==(const PluginListEntry&, const PluginListEntry&) = default;
};

inline auto describe_json(json::Tag<PluginListEntry>) {
    using E = PluginListEntry;
    return json::record<E>("PluginListEntry", json::field("format", &E::format), json::field("path", &E::path),
                           json::field("cid", &E::cid), json::field("name", &E::name),
                           json::field("vendor", &E::vendor), json::field("version", &E::version),
                           json::field("kind", &E::kind), json::field("categories", &E::categories),
                           json::field("included", &E::included).omit_when_absent(),
                           json::field("builtin", &E::builtin).omit_when_absent());
}

struct SkippedFile {
    std::string path;
    std::string reason;
    friend bool operator==(const SkippedFile&, const SkippedFile&) = default;
};

inline auto describe_json(json::Tag<SkippedFile>) {
    return json::record<SkippedFile>("SkippedFile", json::field("path", &SkippedFile::path),
                                     json::field("reason", &SkippedFile::reason));
}

struct PluginFolder {
    std::string path;
    bool standard = false;
    friend bool operator==(const PluginFolder&, const PluginFolder&) = default;
};

inline auto describe_json(json::Tag<PluginFolder>) {
    return json::record<PluginFolder>("PluginFolder", json::field("path", &PluginFolder::path),
                                      json::field("standard", &PluginFolder::standard));
}

struct PluginList {
    std::vector<PluginListEntry> plugins;
    std::vector<SkippedFile> skipped;
    std::vector<PluginFolder> folders;
    bool scanning = false;
};

inline auto describe_json(json::Tag<PluginList>) {
    return json::record<PluginList>("PluginList", json::field("plugins", &PluginList::plugins),
                                    json::field("skipped", &PluginList::skipped),
                                    json::field("folders", &PluginList::folders),
                                    json::field("scanning", &PluginList::scanning));
}

// The built-in plug-in a scanned class is: the first whose name equals `name` exactly and whose
// bundle (not empty) equals, ignoring ASCII case, the first component of `path` below the
// built-in folder; its position and id. None when the path is not below that folder.
struct BuiltinFound {
    std::size_t position;
    const BuiltinMark* plugin;
};
std::optional<BuiltinFound> builtin_entry_for(const BuiltinMarks& marks, std::string_view path, std::string_view name);

// The shipped set a scanned class belongs to: the first set that provides `name` (among its
// `plugins`, or as its `name` when that list is empty) and one of whose files F is the path
// below the shipped folder, a folder holding it ("F/…", trailing "/" of F ignored) or a file
// inside it ("path/…"). Exact, case-sensitive comparisons; none when the path is not below it.
const BundledMark* bundled_entry_for(const BundledMarks& marks, std::string_view path, std::string_view name);

// The list of the locked state: `standard_folders` first, then the user's. Built-in plug-ins
// come first in their file order, then the rest by lower-cased name and then vendor as it is;
// entries equal in all keep their cache order.
PluginList build_plugin_list(const PluginsData& state, const std::vector<std::filesystem::path>& standard_folders,
                             const std::optional<BundledMarks>& bundled, const std::optional<BuiltinMarks>& builtin);

// The system's standard plug-in folders that exist, from the environment's variables and HOME.
std::vector<std::filesystem::path> standard_plugin_folders(const Environment& env);

// The reply text: compact, `included` and `builtin` left out when absent.
std::string serialize_plugin_list(const PluginList& list);

}  // namespace ortle::desktop
