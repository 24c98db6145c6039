/*
 * Runs the one-time set-up that moves shipped plug-ins into the data folder, and separately copies
 * the application data that shipped sets need. The set-up moves files pack by pack, writes a
 * record for each pack moved whole, then works out from the cached plug-in paths which packs were
 * used before but are not installed now. Its result is kept in the packs state, whose migrated
 * flag ends all later runs; an unfinished move leaves the flag unset, so each step has to bear
 * being repeated. The copying runs on a detached thread and passes over whatever already exists.
 * Failures go to the crash context and are not returned to the caller.
 */
#include "packs/packs_setup.hpp"

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include "app/copy_folder.hpp"
#include "app/text_bytes.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "packs/pack_index.hpp"
#include "packs/pack_records.hpp"
#include "packs/pack_source.hpp"
#include "packs/packs_view.hpp"
#include "plugins/plain_path.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

// 64 MiB. A larger plugin-cache.json counts as unreadable, so no pack is then found from it.
constexpr std::uint64_t kMaxPluginCache = 64u << 20;

std::string message_of(const std::error_code& ec) { return ec.message(); }

// The names of a path, empty ones and "." passed over.
std::vector<std::string> path_names(const fs::path& path) {
    // Dropping the empty name that a trailing "/" leaves makes "/data/x/" and "/data/x" give the
    // same names: "/", "data", "x".
    std::vector<std::string> names;
    for (const fs::path& part : path) {
        const std::string name = part.string();
        if (!name.empty() && name != ".") names.push_back(name);
    }
    return names;
}

// Compares whole names, not characters, so "/data2/a" does not lie inside "/data". A folder lies
// inside itself. The size test comes first because std::equal would otherwise read past the end of
// a shorter path.
bool lies_inside(const fs::path& path, const std::vector<std::string>& folder) {
    const std::vector<std::string> names = path_names(path);
    return names.size() >= folder.size() && std::equal(folder.begin(), folder.end(), names.begin());
}

// Looks at the link itself, so a link whose target is gone still counts as existing. A path that
// cannot be examined counts as absent.
bool exists_here(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status);
}

// Moves one listed path into the data folder; the failure line, if any.
std::optional<std::string> move_listed_path(const fs::path& shipped, const fs::path& data, const std::string& path,
                                            const RenameStep& rename) {
    // A path that climbs out or names a root or a drive is passed over: it was never the
    // shipped folder's to move.
    if (!is_plain_relative_path(path)) return std::nullopt;
    // The same relative path is used on both sides, so the layout below the shipped folder is kept
    // in the data folder.
    const fs::path source = join_names(shipped, path);
    const fs::path destination = join_names(data, path);
    if (!exists_here(source)) return std::nullopt;  // moved already, or never there
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return fmt::format("{}: {}", path, message_of(ec));
    // A rename step given by the caller stands in for fs::rename and has to report failure through
    // ec, since the fallback below depends on it.
    if (rename) rename(source, destination, ec);
    else fs::rename(source, destination, ec);
    if (!ec) return std::nullopt;
    // Across file systems a rename cannot work: copy, then delete the source.
    ec.clear();
    // The fallback follows any failed rename. Links are copied as links, and overwriting lets a
    // later start replace files that an interrupted copy left behind; the source is still there
    // then, as it is deleted only after a full copy.
    fs::copy(source, destination,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing, ec);
    if (ec) return fmt::format("{}: {}", path, message_of(ec));
    // The copy is whole by now, so a source that cannot be deleted is not counted as a failure.
    std::error_code ignored;
    fs::remove_all(source, ignored);
    return std::nullopt;
}

// The first entry of the manifest for each set id of the definition, in its order.
std::vector<BundledPlugin> entries_of(const PackDef& definition, const bundled::Manifest& manifest) {
    // A set the manifest lacks is left out without a report, so the result may cover only part of
    // the pack, or be empty.
    std::vector<BundledPlugin> entries;
    for (const std::string& id : definition.sets) {
        const auto found = std::find_if(manifest.plugins.begin(), manifest.plugins.end(),
                                        [&](const BundledPlugin& p) { return p.id == id; });
        if (found != manifest.plugins.end()) entries.push_back(*found);
    }
    return entries;
}

std::set<std::string> installed_ids(const fs::path& data, const std::vector<PackDef>& definitions) {
    std::set<std::string> ids;
    for (const PackManifest& record : installed_packs(data, definitions)) ids.insert(record.pack);
    return ids;
}

// What a move did: the packs it recorded, and whether it finished without a failure.
struct MoveOutcome {
    bool manifest = false;  // the shipped bundled.json was read
    std::vector<std::string> moved;
    bool complete = true;
};

// The move of the shipped plug-ins; a failure's report goes to the crash context.
MoveOutcome move_shipped_plugins(const fs::path& shipped, const fs::path& data, const std::vector<PackDef>& definitions,
                                 CrashContext& crash, const RenameStep& rename) {
    MoveOutcome outcome;
    const auto manifest = read_bundled_json(shipped);
    // Complete stays true here, so a shipped folder without a readable manifest does not hold the
    // set-up open.
    if (!manifest) return outcome;  // nothing to move
    outcome.manifest = true;
    const std::set<std::string> installed = installed_ids(data, definitions);
    std::vector<std::string> failures;
    std::optional<std::string> report;
    for (const PackDef& definition : definitions) {
        std::vector<BundledPlugin> entries = entries_of(definition, *manifest);
        if (entries.empty() || installed.contains(definition.id)) continue;
        // The list of failures is shared by all packs, so the count before this pack tells its own
        // failures apart: if it goes from 2 to 3, this pack gets no record while the next one is
        // still tried.
        const std::size_t failures_before = failures.size();
        for (const std::string& path : pack_file_paths(entries))
            if (auto failure = move_listed_path(shipped, data, path, rename)) failures.push_back(std::move(*failure));
        // A pack with files left behind gets no record: it would show as installed with files
        // missing. What moved stays moved, and the next start moves the rest.
        if (failures.size() > failures_before) continue;
        // The record is written only after the files are in place, because installed_ids reads
        // such records and a recorded pack is passed over at the next start.
        PackManifest record;
        record.format = 1;
        record.pack = definition.id;
        record.name = definition.name;
        record.purpose = definition.purpose;
        record.version = std::string(kMovedPackVersion);
        record.platform = std::string(kPackPlatform);
        record.sets = std::move(entries);
        if (auto written = pack_manifest_json(data, record); !written) {
            report = std::move(written).error();
            // One record that cannot be written ends the whole move; the rebuild and the clean-up
            // below are skipped, and this report is the one kept.
            break;
        }
        outcome.moved.push_back(definition.id);
    }
    // Reached even when some files could not move, since other packs may have been recorded.
    if (!report) {
        if (auto rebuilt = write_bundled_json(data); !rebuilt) report = std::move(rebuilt).error();
    }
    if (!report) {
        remove_empty_folders(shipped);
        // The shipped manifest is renamed only when nothing was left behind. While files remain,
        // the next start needs it under its own name to find them.
        if (failures.empty()) {
            std::error_code ignored;
            fs::rename(shipped / std::string(kBundledManifestFile), shipped / std::string(kMovedShippedManifest), ignored);
            return outcome;
        }
        report = fmt::format("moved {} packs; {} files couldn't move, first {}", outcome.moved.size(), failures.size(),
                             failures.front());
    }
    crash.set_crash_context(kPacksCrashContext, *report);
    outcome.complete = false;
    return outcome;
}

// Every failure gives an empty list: no folder, no readable file, too many bytes or text that is
// not JSON. The set-up then goes on with no packs to reinstall.
std::vector<std::string> cached_plugin_paths(const std::optional<fs::path>& app_data) {
    if (!app_data) return {};
    const auto bytes = read_file_bytes(*app_data / "plugin-cache.json", kMaxPluginCache);
    if (!bytes) return {};
    const auto value = json::parse_text(*bytes);
    if (!value) return {};
    return collect_json_paths(*value);
}

// The folder below a "plugins" part of the path, for each such part but the last.
std::vector<std::string_view> folders_below_plugins(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        // Both separators split, whatever the platform. "C:\Plugins\Acme\plugins\Foo.dll" has the
        // parts "C:", "Plugins", "Acme", "plugins" and "Foo.dll", and gives "Acme" and "Foo.dll".
        // The views point into the caller's text, which has to outlive them.
        const std::size_t end = path.find_first_of("/\\", start);
        parts.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::vector<std::string_view> folders;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (base::equal_ignoring_ascii_case(parts[i], "plugins")) folders.push_back(parts[i + 1]);
    return folders;
}

}  // namespace

// Marks the sets whose known folders appear in the cached paths, then returns the packs holding a
// marked set. Each pack comes once, in the order of the definitions, however many of its sets are
// marked.
std::vector<std::string> packs_used_before(const std::vector<std::string>& cached_paths,
                                           const std::vector<PackDef>& definitions, const PacksSetupPlaces& places) {
    const SourceTable sources = plugin_sources(builtin_plugin_sources());
    const std::vector<std::string> data = path_names(places.data_folder);
    const std::optional<std::vector<std::string>> shipped =
        places.shipped_folder ? std::optional(path_names(*places.shipped_folder)) : std::nullopt;
    std::set<std::string> marked;
    for (const std::string& text : cached_paths) {
        const fs::path path(text);
        // A plug-in already in the data folder needs no reinstalling.
        if (lies_inside(path, data)) continue;
        // A path outside the shipped folder counts only when its file is gone; one that still
        // exists is a plug-in the user still has there.
        const bool examine = (shipped && lies_inside(path, *shipped)) || !exists_here(path);
        if (!examine) continue;
        for (const std::string_view folder : folders_below_plugins(text)) {
            for (const auto& [id, record] : sources) {
                const bool has = std::any_of(record.folders.begin(), record.folders.end(), [&](const std::string& f) {
                    return base::equal_ignoring_ascii_case(f, folder);
                });
                if (has) marked.insert(id);
            }
        }
    }
    std::vector<std::string> packs;
    for (const PackDef& definition : definitions)
        if (std::any_of(definition.sets.begin(), definition.sets.end(),
                        [&](const std::string& set) { return marked.contains(set); }))
            packs.push_back(definition.id);
    return packs;
}

// The order matters: the move comes first, the packs used before are then compared with what is
// installed after it, and the state is saved last. A stop before the save leaves migrated unset,
// so the next start goes through it all again.
void setup_packs(const PacksSetupPlaces& places, CrashContext& crash, const RenameStep& rename) {
    PacksState state = read_packs_state(places.data_folder);
    if (state.migrated) return;
    auto read_definitions = builtin_pack_definitions();
    const std::vector<PackDef> definitions = read_definitions ? std::move(*read_definitions) : std::vector<PackDef>{};

    // With no shipped folder there is nothing to move, and this value lets the set-up be marked as
    // done.
    bool move_complete = true;
    if (places.shipped_folder) {
        MoveOutcome outcome = move_shipped_plugins(*places.shipped_folder, places.data_folder, definitions, crash, rename);
        move_complete = outcome.complete;
        if (!outcome.manifest) {
            state.moved.clear();
        } else {
            // A run after an unfinished one keeps the packs that one moved beside its own.
            for (std::string& id : outcome.moved)
                if (std::find(state.moved.begin(), state.moved.end(), id) == state.moved.end())
                    state.moved.push_back(std::move(id));
        }
    }

    std::vector<std::string> reinstall = packs_used_before(cached_plugin_paths(places.app_data), definitions, places);
    // Read again after the move, so a pack moved a moment ago is not listed for reinstalling.
    const std::set<std::string> installed = installed_ids(places.data_folder, definitions);
    std::erase_if(reinstall, [&](const std::string& id) { return installed.contains(id); });
    state.reinstall = std::move(reinstall);
    // After a failed move the set-up runs again at the next start: packs moved whole are
    // installed by then and passed over, and files moved already are missing at their source.
    state.migrated = move_complete;
    if (auto written = write_packs_state(places.data_folder, state); !written)
        crash.set_crash_context(kPacksCrashContext, written.error());
}

// Copies each listed folder at most once and carries on after a failure, so one bad item does not
// hold back the rest. Every line in the result begins with the name of its set.
AppDataCopies copy_shipped_app_data(const fs::path& shipped, const std::vector<BundledPlugin>& sets,
                                    const fs::path& roaming) {
    AppDataCopies result;
    for (const BundledPlugin& set : sets) {
        for (const AppDataCopy& item : set.app_data) {
            // Both ends stay inside their folders: a listed path never writes or reads elsewhere.
            if (!is_plain_relative_path(item.from)) {
                result.failed.push_back(fmt::format("{}: {} is outside the folder", set.name, item.from));
                continue;
            }
            if (!is_plain_relative_path(item.to)) {
                result.failed.push_back(fmt::format("{}: {} is outside the folder", set.name, item.to));
                continue;
            }
            const fs::path source = join_names(shipped, item.from);
            const fs::path destination = join_names(roaming, item.to);
            if (exists_here(destination)) continue;  // copied before, or the user's own
            std::error_code ec;
            // A source that is missing or is not a folder is passed over without a failure line.
            if (!fs::is_directory(source, ec)) continue;
            fs::path temporary = destination;
            // The copy is built beside its destination, "Acme" as "Acme.tunvale-copying", and
            // takes the final name only when whole. Copying straight to the destination could
            // leave half a folder there, which the check above would take for a finished copy at
            // the next start.
            temporary.replace_extension("tunvale-copying");
            std::error_code ignored;
            // Clears what an interrupted run may have left under the temporary name.
            fs::remove_all(temporary, ignored);
            auto copied = copy_folder(source, temporary);
            if (copied) {
                fs::rename(temporary, destination, ec);
                // A failed rename becomes a failed copy, so both end in the same clean-up and
                // report below.
                if (ec) copied = base::fail(message_of(ec));
            }
            if (copied) {
                result.copied.push_back(fmt::format("{}: {}", set.name, path_text(destination)));
            } else {
                fs::remove_all(temporary, ignored);
                result.failed.push_back(fmt::format("{}: {}", set.name, copied.error()));
            }
        }
    }
    return result;
}

void shipped_app_data_thread(const fs::path& shipped, const fs::path& roaming, CrashContext& crash) {
    const auto manifest = read_bundled_json(shipped);
    if (!manifest) return;
    const AppDataCopies done = copy_shipped_app_data(shipped, manifest->plugins, roaming);
    for (const std::string& line : done.failed) crash.set_crash_context(kBundledCrashContext, line);
}

void start_packs_thread(const std::optional<fs::path>& manifest_folder, const std::optional<fs::path>& roaming,
                        CrashContext& crash) {
    if (!manifest_folder || !roaming) return;
    // The paths are copied into the thread, but crash is held by reference. Nothing joins the
    // detached thread, so crash has to outlive it.
    std::thread([shipped = *manifest_folder, to = *roaming, &crash] { shipped_app_data_thread(shipped, to, crash); })
        .detach();
}

}  // namespace ortle::desktop
