#pragma once
// bundled.json: the manifest of the outside plug-ins that ship with the program or come in
// plug-in packs, one record per plug-in set (who made it, its licence, its files with their
// SHA-256 digests, the names its plug-ins report, data to copy for it, its panel layouts).
// Read strictly but openly: unknown keys are passed over; a repeated key, a missing required
// key or a value of the wrong type refuses the whole file. Nothing here writes it.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// One file of a set: its path relative to the manifest's folder, "/"-separated, and its digest
// (empty: only its presence is checked).
struct BundledFile {
    std::string path;
    std::string sha256;
    friend bool operator==(const BundledFile&, const BundledFile&) = default;
};

inline auto describe_json(json::Tag<BundledFile>) {
    return json::record<BundledFile>("BundledFile", json::field("path", &BundledFile::path),
                                     json::field("sha256", &BundledFile::sha256));
}

// An item copied at start into the user's data folder: `from` below the manifest's folder, `to`
// below the data folder.
struct AppDataCopy {
    std::string from;
    std::string to;
    friend bool operator==(const AppDataCopy&, const AppDataCopy&) = default;
};

inline auto describe_json(json::Tag<AppDataCopy>) {
    return json::record<AppDataCopy>("AppDataCopy", json::field("from", &AppDataCopy::from),
                                     json::field("to", &AppDataCopy::to));
}

// One shipped plug-in set. Written with every key but `donate` when there is none and `appData`
// and `layouts` when they are empty.
struct BundledPlugin {
    std::string id;
    std::string name;  // also the plug-in name matched when `plugins` is empty
    std::string kind;
    std::vector<std::string> authors;
    std::string licence;
    std::string licence_file;
    std::string version;
    std::string website;
    std::string source;
    std::optional<std::string> donate;
    std::string stands_for;
    std::vector<BundledFile> files;
    std::vector<std::string> plugins;  // the names the set's plug-ins report themselves under
    std::vector<AppDataCopy> app_data;
    std::map<std::string, std::string> layouts;  // reported name → panel layout file
    friend bool operator==(const BundledPlugin&, const BundledPlugin&) = default;
};

inline auto describe_json(json::Tag<BundledPlugin>) {
    using B = BundledPlugin;
    return json::record<B>("BundledPlugin", json::field("id", &B::id), json::field("name", &B::name),
                           json::field("kind", &B::kind), json::field("authors", &B::authors),
                           json::field("licence", &B::licence), json::field("licenceFile", &B::licence_file),
                           json::field("version", &B::version), json::field("website", &B::website),
                           json::field("source", &B::source), json::field("donate", &B::donate).omit_when_absent(),
                           json::field("standsFor", &B::stands_for).defaulted(), json::field("files", &B::files),
                           json::field("plugins", &B::plugins).defaulted(),
                           json::field("appData", &B::app_data).defaulted().omit_when_empty(),
                           json::field("layouts", &B::layouts).defaulted().omit_when_empty());
}

// The whole manifest: the sets in the order lookups try them. (In a namespace of its own: the
// update check's manifest is another `Manifest` of this program.)
namespace bundled {

struct Manifest {
    std::vector<BundledPlugin> plugins;
    friend bool operator==(const Manifest&, const Manifest&) = default;
};

inline auto describe_json(json::Tag<Manifest>) {
    return json::record<Manifest>("Manifest", json::field("plugins", &Manifest::plugins));
}

}  // namespace bundled

inline constexpr std::string_view kBundledManifestFile = "bundled.json";

// The manifest's text: one value and only white space after it, nested at most 127 levels deep
// everywhere (keys it does not know included); the reader's sentence else.
base::Result<bundled::Manifest> read_bundled_json_text(std::string_view text);

// The bundled.json of `folder`, or "bundled.json: {}" with the system's or the reader's sentence.
base::Result<bundled::Manifest> read_bundled_json(const std::filesystem::path& folder);

// The plug-ins data folder: "Plugins" in the program's local data folder, the local data base
// ($XDG_STATE_HOME, else ~/.local/state) joined with the application identifier; none when
// neither names a folder.
std::optional<std::filesystem::path> plugins_data_folder(const Environment& env);

// The folder whose bundled.json is in force: the plug-ins data folder when it holds that file
// (a regular file), else the "plugins" folder of the resource folder when it does; else none.
std::optional<std::filesystem::path> bundled_plugins_dir(const Environment& env,
                                                         const std::optional<std::filesystem::path>& resource_folder);

}  // namespace ortle::desktop
