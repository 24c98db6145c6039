#pragma once
// The start-up steps of the plug-in packs. setup_packs moves, once per plug-ins data folder, the
// plug-ins an earlier installation carried in the resource folder's "plugins" folder into
// installed pack records, and works out which packs the user had used before (from the paths of
// plugin-cache.json) so the pack list can offer them again; both land in packs-state.json. The
// shipped plug-ins' data thread then copies the folders their `appData` items name into the
// user's roaming data folder, once each.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/document/crash_context.hpp"
#include "plugins/shipped_manifest.hpp"

namespace ortle::desktop {

struct PackDef;

// The crash-context names the two steps record their problems under.
inline constexpr std::string_view kPacksCrashContext = "plugin packs";
inline constexpr std::string_view kBundledCrashContext = "bundled";
inline constexpr std::string_view kMovedShippedManifest = "bundled.json.moved-to-packs";
inline constexpr std::string_view kMovedPackVersion = "earlier Tunvale";

// Where the set-up works.
struct PacksSetupPlaces {
    std::filesystem::path data_folder;                    // the plug-ins data folder
    std::optional<std::filesystem::path> shipped_folder;  // "plugins" of the resource folder, when known
    std::optional<std::filesystem::path> app_data;        // the folder of plugin-cache.json, when known
};

// How a file or folder is moved into the data folder; a failed rename falls back to a copy and
// a delete of the source. (Tests make renames fail, as they do across file systems.)
using RenameStep = std::function<void(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)>;

// The ids of the definitions, in order, one of whose sets the cached plug-in paths show was used:
// a path inside the data folder never counts; one inside the shipped folder always does; any
// other only when nothing exists there any more. A set is marked when a part of a path (not its
// last) is "plugins" in any ASCII case and the part after it is one of the set's folders, again
// in any ASCII case.
std::vector<std::string> packs_used_before(const std::vector<std::string>& cached_paths,
                                           const std::vector<PackDef>& definitions, const PacksSetupPlaces& places);

// The set-up: nothing once packs-state.json says `migrated`. A pack whose files all moved gets
// its record and is listed in `moved`; one with a file that could not move gets none and its
// files stay where they are. After any failure of the move the shipped bundled.json keeps its
// name and `migrated` stays false, so the next start tries again (and keeps `moved`). Problems
// go to the crash context "plugin packs".
void setup_packs(const PacksSetupPlaces& places, CrashContext& crash, const RenameStep& rename = {});

// What copying the `appData` items did: "{set}: {destination}" and "{set}: {reason}" lines.
struct AppDataCopies {
    std::vector<std::string> copied;
    std::vector<std::string> failed;
};

// Copies each `appData` item's folder `from` (below `shipped`) to `to` (below `roaming`) unless
// something exists at `to`; a missing source folder is passed over. The copy is made under `to`
// with its extension replaced by "tunvale-copying" and renamed into place, so a half-made copy
// never stands under the final name. Both paths must be plain relative paths, else the item
// fails with "{set}: {path} is outside the folder".
AppDataCopies copy_shipped_app_data(const std::filesystem::path& shipped, const std::vector<BundledPlugin>& sets,
                                    const std::filesystem::path& roaming);

// The thread's body: the bundled.json of `shipped` (nothing when it cannot be read), the copies,
// and each failed line recorded as the crash context "bundled", the last one kept.
void shipped_app_data_thread(const std::filesystem::path& shipped, const std::filesystem::path& roaming,
                             CrashContext& crash);

// Starts that thread on its own (never joined) when a bundled.json is in force (`manifest_folder`)
// and the roaming folder is known; else does nothing. `crash` must outlive the thread.
void start_packs_thread(const std::optional<std::filesystem::path>& manifest_folder,
                        const std::optional<std::filesystem::path>& roaming, CrashContext& crash);

}  // namespace ortle::desktop
