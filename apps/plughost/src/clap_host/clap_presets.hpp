#pragma once
// CLAP preset discovery: the file's "clap.preset-discovery-factory/2" providers, run with the
// host's indexer (it checks and records their file types and locations) and, per place indexed,
// the host's metadata receiver (it records the presets begun there and the plug-in ids they are
// for). Folder locations are walked, following links but entering each folder (device, inode)
// once; at most 20,000 files per location are taken and 5,000 folders recorded.
//
// A refused declaration writes "Invalid FileType", "Invalid Location" or "Invalid Soundpack" to
// standard error. With TUNVALE_PRESET_TRACE set, a place whose indexing reported errors writes
//   preset index: Some("/p/x.fxp"): ["2: bad header"]
// (None for a place inside the plug-in; backslashes and double quotes escaped).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clap_host/clap_plugin.hpp"

namespace ortle::plughost {

inline constexpr std::size_t clap_walk_file_limit = 20000;
inline constexpr std::size_t clap_walk_dir_limit = 5000;

struct ClapDiscovery {
    std::vector<ClapPresetRecord> presets;  // narrowed to the plug-in id
    std::vector<std::string> dirs;          // the folders walked, in visiting order
};

// Runs every provider of the file for presets meant for `plugin_id`; never fails.
ClapDiscovery discover_clap_presets(const std::shared_ptr<ClapEntry>& entry, std::string_view plugin_id);

// A preset's id text: the compact JSON of [location or null, load key or null].
std::string clap_preset_id_text(const ClapPresetRecord& preset);

struct ClapPresetId {
    std::optional<std::string> location;
    std::optional<std::string> load_key;
};
// Reads an id text back: a JSON array of exactly two members, each a string or null.
std::optional<ClapPresetId> parse_clap_preset_id(std::string_view text);

// The trace line's quoted form of a text: backslash and double quote escaped.
std::string clap_trace_quote(std::string_view text);

}  // namespace ortle::plughost
