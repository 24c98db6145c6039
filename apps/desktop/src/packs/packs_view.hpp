#pragma once
// The pack list the pack commands answer with, put together from the built-in pack
// definitions, the installed records, the pack index when one is at hand, the shipped plug-in
// sources and the packs state; and the progress event of an installation.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "packs/pack_index.hpp"
#include "packs/pack_records.hpp"

namespace ortle::desktop {

struct PackSetEntry {
    std::string id;
    std::string name;
    std::string maker;
    std::string licence;
    std::vector<std::string> plugins;
    bool here = false;  // this platform's build of the pack holds the set
    friend bool operator==(const PackSetEntry&, const PackSetEntry&) = default;
};

inline auto describe_json(json::Tag<PackSetEntry>) {
    using S = PackSetEntry;
    return json::record<S>("PackSetEntry", json::field("id", &S::id), json::field("name", &S::name),
                           json::field("maker", &S::maker), json::field("licence", &S::licence),
                           json::field("plugins", &S::plugins), json::field("here", &S::here));
}

struct PackEntry {
    std::string id;
    std::string name;
    std::string purpose;
    std::vector<PackSetEntry> sets;
    bool available = false;
    std::optional<std::uint64_t> size;      // null without a build
    std::optional<std::uint64_t> unpacked;  // null without a build
    std::optional<std::string> version;     // null without a build
    bool installed = false;
    std::optional<std::string> installed_version;
    bool update = false;
    bool had_before = false;
    friend bool operator==(const PackEntry&, const PackEntry&) = default;
};

inline auto describe_json(json::Tag<PackEntry>) {
    using P = PackEntry;
    return json::record<P>("PackEntry", json::field("id", &P::id), json::field("name", &P::name),
                           json::field("purpose", &P::purpose), json::field("sets", &P::sets),
                           json::field("available", &P::available), json::field("size", &P::size),
                           json::field("unpacked", &P::unpacked), json::field("version", &P::version),
                           json::field("installed", &P::installed),
                           json::field("installedVersion", &P::installed_version), json::field("update", &P::update),
                           json::field("hadBefore", &P::had_before));
}

// The reply of the pack list and of installing and removing a pack.
struct PacksStatus {
    std::string platform;
    std::string folder;
    bool online = false;
    std::optional<std::string> listed;  // the index's "published" when an index is at hand
    std::optional<std::string> error;
    std::vector<PackEntry> packs;
    std::vector<std::string> reinstall;
    bool reinstall_dismissed = false;
    std::vector<std::string> moved;
    std::optional<std::string> busy;
    friend bool operator==(const PacksStatus&, const PacksStatus&) = default;
};

inline auto describe_json(json::Tag<PacksStatus>) {
    using S = PacksStatus;
    return json::record<S>("PacksStatus", json::field("platform", &S::platform), json::field("folder", &S::folder),
                           json::field("online", &S::online), json::field("listed", &S::listed),
                           json::field("error", &S::error), json::field("packs", &S::packs),
                           json::field("reinstall", &S::reinstall),
                           json::field("reinstallDismissed", &S::reinstall_dismissed),
                           json::field("moved", &S::moved), json::field("busy", &S::busy));
}

// The payload of "plugin-pack-progress".
struct PackProgress {
    std::string pack;
    std::string phase;  // "download", "check" or "unpack"
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    friend bool operator==(const PackProgress&, const PackProgress&) = default;
};

inline auto describe_json(json::Tag<PackProgress>) {
    using P = PackProgress;
    return json::record<P>("PackProgress", json::field("pack", &P::pack), json::field("phase", &P::phase),
                           json::field("done", &P::done), json::field("total", &P::total));
}

// What the program's own description of a plug-in set says of it.
struct SourceRecord {
    std::string name;
    std::vector<std::string> folders;  // first components of where its files are copied, sorted, once each
    std::string authors;               // joined with ", "
    std::string licence;
    std::vector<std::string> plugins;  // the names its plug-ins report, or the set's name alone
    friend bool operator==(const SourceRecord&, const SourceRecord&) = default;
};

using SourceTable = std::map<std::string, SourceRecord, std::less<>>;

// The text before the first "/" (the whole text without one).
std::string_view first_path_component(std::string_view text);

// The sources document: {"plugins": [entry…]}, read loosely (a key of another type counts as
// absent); an entry whose "id" is no text is passed over, a later one of the same id replaces
// the earlier.
SourceTable plugin_sources(const json::Value& document);
// The "id" texts of the entries without a "hold" key, in document order.
std::vector<std::string> shipped_set_ids(const json::Value& document);
// The sources document built into the program.
const json::Value& builtin_plugin_sources();

// One entry per definition, in order, from the installed records, the index when there is one,
// the sources and the stored state.
std::vector<PackEntry> pack_items(const std::vector<PackDef>& definitions, const std::vector<PackManifest>& installed,
                                  const Index* index, const SourceTable& sources,
                                  const std::vector<std::string>& shipped_ids, const PacksState& state);

// The pack list of `folder` with the index given (or none), the online flag, the fetch's
// sentence and the running job's pack.
PacksStatus packs_view(const std::filesystem::path& folder, const Index* index, bool online,
                       std::optional<std::string> error, std::optional<std::string> busy);

// The reply's text: compact, keys in the order above.
inline std::string serialize_packs_status(const PacksStatus& status) { return json::write_compact(status); }

}  // namespace ortle::desktop
