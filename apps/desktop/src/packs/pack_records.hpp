#pragma once
// The documents that carry plug-in packs through the plug-ins data folder: the built-in pack
// definitions, a pack's "pack.json" (also its installed record in "packs"), "packs-state.json"
// and the rebuilt "bundled.json"; with the checks an installer makes on a "pack.json" and the
// small file helpers of the start-up move and the credits.
//
// Read strictly but openly: unknown keys are passed over; a repeated key, a missing required
// key, null or a value of the wrong type refuses the whole document. Written with two spaces
// per level and every key, defaults included.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "plugins/shipped_manifest.hpp"

namespace ortle::desktop {

// One pack of the built-in definitions.
struct PackDef {
    std::string id;
    std::string name;
    std::string purpose;
    std::vector<std::string> sets;  // ids of its plug-in sets, in display order
    friend bool operator==(const PackDef&, const PackDef&) = default;
};

inline auto describe_json(json::Tag<PackDef>) {
    return json::record<PackDef>("PackDef", json::field("id", &PackDef::id), json::field("name", &PackDef::name),
                                 json::field("purpose", &PackDef::purpose), json::field("sets", &PackDef::sets));
}

// A link inside a pack: its path from the pack's root and its target from the link's folder,
// both "/"-separated. The installation only checks them.
struct PackLink {
    std::string path;
    std::string target;
    friend bool operator==(const PackLink&, const PackLink&) = default;
};

inline auto describe_json(json::Tag<PackLink>) {
    return json::record<PackLink>("Link", json::field("path", &PackLink::path),
                                  json::field("target", &PackLink::target));
}

// A plug-in pack's "pack.json" and the installed pack's record. (A sound pack's "pack.json" is
// sound_pack::PackManifest.)
struct PackManifest {
    std::uint32_t format = 0;
    std::string pack;  // the PackDef id; also the record's file name
    std::string name;
    std::string purpose;
    std::string version;
    std::string platform;
    std::vector<BundledPlugin> sets;
    std::vector<PackLink> links;
    std::vector<std::string> executables;
    friend bool operator==(const PackManifest&, const PackManifest&) = default;
};

inline auto describe_json(json::Tag<PackManifest>) {
    using M = PackManifest;
    return json::record<M>("PackManifest", json::field("format", &M::format), json::field("pack", &M::pack),
                           json::field("name", &M::name), json::field("purpose", &M::purpose).defaulted(),
                           json::field("version", &M::version), json::field("platform", &M::platform),
                           json::field("sets", &M::sets), json::field("links", &M::links).defaulted(),
                           json::field("executables", &M::executables).defaulted());
}

// "packs-state.json": what the one-time start-up move did and the reinstall offer.
struct PacksState {
    bool migrated = false;
    std::vector<std::string> reinstall;
    bool reinstall_dismissed = false;
    std::vector<std::string> moved;
    friend bool operator==(const PacksState&, const PacksState&) = default;
};

inline auto describe_json(json::Tag<PacksState>) {
    using S = PacksState;
    return json::record<S>("PacksState", json::field("migrated", &S::migrated),
                           json::field("reinstall", &S::reinstall),
                           json::field("reinstallDismissed", &S::reinstall_dismissed),
                           json::field("moved", &S::moved))
        .all_defaulted();
}

inline constexpr std::string_view kPacksStateFile = "packs-state.json";
inline constexpr std::string_view kPackRecordsFolder = "packs";

// The built-in definitions read, in document order; the reader's sentence when they fail.
base::Result<std::vector<PackDef>> read_pack_definitions(std::string_view text);
// The same of the document built into the program.
base::Result<std::vector<PackDef>> builtin_pack_definitions();

// The bytes of a "pack.json" or a record: the manifest, or the reader's sentence.
base::Result<PackManifest> read_pack_manifest(std::string_view bytes);

// The record's text: two spaces per level, the nine keys always, no final line feed.
std::string pack_manifest_text(const PackManifest& manifest);

// The state of `folder`'s "packs-state.json"; the defaults for a missing, unreadable or
// damaged file (no sentence).
PacksState read_packs_state(const std::filesystem::path& folder);
// The state's text: two spaces per level, its four keys in order, no final line feed.
std::string packs_state_text(const PacksState& state);
// Writes the state, the folder made first; through a temporary name renamed over the file, so a
// write cut short leaves the earlier state. The system's sentence on failure.
base::Result<void> write_packs_state(const std::filesystem::path& folder, const PacksState& state);

// Writes the record "packs/{pack}.json" through "{pack}.json.tmp": the system's sentence alone
// when "packs" cannot be made, "Could not save the pack's record: {}" when writing fails.
base::Result<void> pack_manifest_json(const std::filesystem::path& folder, const PackManifest& manifest);

// Every record of "packs" (entries named exactly "*.json" that read), ordered by the position of
// their pack among the definitions; records of packs the definitions lack follow in name order.
std::vector<PackManifest> installed_packs(const std::filesystem::path& folder, const std::vector<PackDef>& definitions);
std::vector<PackManifest> installed_packs(const std::filesystem::path& folder);

// The text of "bundled.json" for these records: their sets in order, two spaces per level, no
// final line feed.
std::string bundled_json_text(const std::vector<PackManifest>& records);
// Rebuilds `folder`'s "bundled.json" from the installed records through "bundled.json.tmp";
// with none installed, deletes it. "Could not update the plugin list: {}" on failure.
base::Result<void> write_bundled_json(const std::filesystem::path& folder);

// The relative paths the sets name, each once at its first place: per set its files, its
// licence file when it names one, then its layouts in key order.
std::vector<std::string> pack_file_paths(const std::vector<BundledPlugin>& sets);

// Whether a link's target, taken from the folder of the link at `path`, stays inside the pack
// without being its root: "." passed over, ".." climbs one folder but never above the root; a
// target beginning with "/" or a component holding ":" or "\" never does.
bool link_stays_inside(std::string_view path, std::string_view target);

// The files the plug-ins data folder keeps about its packs, which no pack may overwrite.
inline constexpr std::string_view kPackBookkeepingFiles[] = {"bundled.json", "bundled.json.tmp", "packs-state.json",
                                                             "packs-index.json", "packs-index.json.sig"};

// Whether a path a pack names may be installed: a plain relative path of at least one name, not
// "packs" nor inside it, not beginning with ".", and none of the bookkeeping files.
bool is_installable_pack_path(std::string_view path);

// The checks made on a pack's "pack.json" before anything is unpacked, in order: the pack is
// the one expected, it is for this platform, its format is 1, every path it names may be
// installed, every link stays inside. The first failure's sentence.
base::Result<void> check_pack_manifest(const PackManifest& manifest, std::string_view expected_pack);

// Every text under a key "path" of `value`, depth first (arrays in order, objects by key);
// a "path" whose value is not a text is not walked into.
std::vector<std::string> collect_json_paths(const json::Value& value);

// Deletes every folder below `folder` that is, or is left, empty, deepest first; files and
// `folder` itself stay, and failures are passed over. Links are not followed.
void remove_empty_folders(const std::filesystem::path& folder);

// The UTF-8 text of the file at `relative` below `folder`; the empty text when the path is empty
// or not a plain relative path, or the file cannot be read as UTF-8.
std::string read_pack_text(const std::filesystem::path& folder, std::string_view relative);

}  // namespace ortle::desktop
