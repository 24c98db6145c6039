#pragma once
// The add-ins the user has installed, one folder each inside "addins" in the application data
// folder, and the sample that comes with the program ("Transpose frets", never written there).
// Nothing is kept in memory: every listing reads and checks every folder afresh.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addins/manifest.hpp"
#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/schema.hpp"

namespace ortle::desktop {

// One entry of the list sent to the front end: the manifest and whether it comes with the program.
struct AddinInfo {
    AddinManifest manifest;
    bool built_in = false;
};

}  // namespace ortle::desktop

namespace ortle::json {

// An entry is written as one object: the ten manifest keys in order, then "builtIn".
template <>
struct Codec<desktop::AddinInfo> {
    template <class W>
    static void write(W& w, const desktop::AddinInfo& info) {
        w.begin_object();
        description<desktop::AddinManifest>().write_fields(w, info.manifest);
        w.key("builtIn");
        w.boolean(info.built_in);
        w.end_object();
    }
    static SchemaNode schema(SchemaWriter& s);
};

}  // namespace ortle::json

namespace ortle::desktop {

// "addins" in the application data folder (not made), or the lookup's sentence.
base::Result<std::filesystem::path> addins_folder(const Environment& env);

// The sample, read from the manifest text and module built into the program.
Addin builtin_addin();
// The sample's manifest text as it is carried.
std::string_view builtin_addin_manifest_text();

// The sample first, then every folder that holds a valid add-in, in listing order; an id
// already listed is skipped, refusals silently.
std::vector<Addin> load_addins(const std::filesystem::path& folder);
const Addin* find_addin(const std::vector<Addin>& addins, std::string_view id);

base::Result<std::vector<AddinInfo>> list_addins(const Environment& env);
// Checks the add-in in `source` and installs a copy under its id. The copy is made in a staging
// folder beside the installed one and put in its place only when whole, so a failed reinstall
// leaves the add-in that was there working.
base::Result<AddinManifest> install_addin(const Environment& env, const std::filesystem::path& source);
base::Result<void> remove_addin(const Environment& env, std::string_view id);

}  // namespace ortle::desktop
