/*
 * Carries out the library and TabArea commands and registers them with their arguments. Changes to
 * the folder list run through change_library, which holds one lock from reading to writing, while
 * listing and scanning read the file without it. Each TabArea command first calls load() and works
 * on the catalog it returns. tabarea_open_body joins both sides: it copies a tab to disk, then
 * makes sure the folder of such copies is in the library.
 */
#include "commands/library/library_commands.hpp"

#include <algorithm>

#include "app/arguments.hpp"
#include "app/folders.hpp"
#include "audio/audio_state.hpp"
#include "commands/library/library_folders.hpp"
#include "commands/library/library_scan.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/tabarea/archive.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoSuchFolderText = "That TabArea folder is not in this build.";

// Reads the list, changes it and writes it back, all under the library file's lock.
template <class Change>
base::Result<std::vector<std::string>> change_library(const App& app, Change change) {
    ORTLE_TAKE(file, library_file(app.environment()));
    std::lock_guard lock(library_file_lock());
    // `change` gets the list by value and returns a new one or an error. An error leaves before
    // the write, so the file stays as it was.
    auto folders = change(read_library_folders(file));
    if (!folders) return folders;
    ORTLE_TRY(write_library_folders(file, *folders));
    return folders;
}

}  // namespace

std::uint32_t tabarea_search_limit(std::optional<std::uint32_t> limit) {
    if (!limit) return 200;
    // A given 0 becomes 1 and 900 becomes 500; only a missing limit gives the default.
    return std::clamp<std::uint32_t>(*limit, 1, 500);
}

base::Result<std::vector<std::string>> library_folders_body(const App& app) {
    ORTLE_TAKE(file, library_file(app.environment()));
    // Nothing is changed, so no lock is taken; a change made at the same moment may or may not
    // show in the answer.
    return read_library_folders(file);
}

base::Result<std::vector<std::string>> library_add_folder_body(const App& app, const std::string& path) {
    return change_library(app, [&](std::vector<std::string> folders) {
        return insert_library_folder(std::move(folders), path);
    });
}

base::Result<std::vector<std::string>> library_remove_folder_body(const App& app, const std::string& path) {
    // The return type is spelled out because the body returns a plain vector, while change_library
    // tests and returns a Result.
    return change_library(app, [&](std::vector<std::string> folders) -> base::Result<std::vector<std::string>> {
        const std::string key = folder_key(path);
        // Comparing keys lets "/music/" remove a stored "/music". The path need not exist, so a
        // folder deleted from disk can still be taken off the list, and one that isn't listed
        // changes nothing.
        std::erase_if(folders, [&](const std::string& stored) { return folder_key(stored) == key; });
        return folders;
    });
}

base::Result<LibraryScan> library_scan_body(const App& app) {
    ORTLE_TAKE(file, library_file(app.environment()));
    // The list is read once and the walk over the disk runs without the lock, so a long scan
    // doesn't hold up adding or removing folders.
    return scan_library(read_library_folders(file));
}

TabAreaStatus tabarea_status_body(TabArea& tabarea) {
    auto loaded = tabarea.load();
    // A failed load is a normal answer here, not a command error: it carries false, no tabs, the
    // built-in credit and the reason as text.
    if (!loaded) return TabAreaStatus{false, 0, tabarea_built_in_credit(), std::move(loaded).error()};
    return TabAreaStatus{true, static_cast<std::uint64_t>(loaded->catalog->tabs.size()), loaded->catalog->credit, ""};
}

base::Result<tabarea::FolderListing> tabarea_browse_body(TabArea& tabarea, const std::vector<std::string>& path) {
    ORTLE_TAKE(loaded, tabarea.load());
    auto listing = tabarea::list_tabarea_folder(*loaded.catalog, path);
    // Whatever kept the listing from being made, the caller gets this one sentence.
    if (!listing) return base::fail(kNoSuchFolderText);
    return std::move(*listing);
}

base::Result<tabarea::TabAreaSearch> tabarea_search_body(TabArea& tabarea, const std::string& query,
                                                         std::optional<std::uint32_t> limit) {
    ORTLE_TAKE(loaded, tabarea.load());
    return tabarea::search_tabarea_catalog(*loaded.catalog, query, tabarea_search_limit(limit));
}

base::Result<std::string> tabarea_open_body(const App& app, TabArea& tabarea, std::uint32_t id) {
    ORTLE_TAKE(loaded, tabarea.load());
    const auto documents = documents_folder(app.environment());
    if (!documents) return base::fail(std::string(kUnknownPath));
    const fs::path base = *documents / "Tunvale" / "TabArea";
    // Found before the copy is made, so a missing data folder is reported without leaving a new
    // file in Documents.
    ORTLE_TAKE(file, library_file(app.environment()));
    ORTLE_TAKE(copy, tabarea::copy_tab_into_library(*loaded.catalog, loaded.archive, base, id));

    // Taken only after the copy, so that other library changes don't wait for it. The list is read
    // under the lock, because it may have changed in the meantime.
    std::lock_guard lock(library_file_lock());
    const std::vector<std::string> before = read_library_folders(file);
    // This refuses a folder that doesn't exist, so it has to come after the copy, which is placed
    // below `base`.
    ORTLE_TAKE(after, insert_library_folder(before, base::decode_utf8_lossy(base.string())));
    // The list comes back unchanged when `base` or a folder around it, such as Documents, is
    // listed already; the file is then not rewritten.
    if (after != before)
        ORTLE_TRY(write_library_folders(file, after));
    return base::decode_utf8_lossy(copy.string());
}

void register_library_commands(App& app, CommandSet& commands) {
    const Environment& environment = app.environment();
    // The lambda keeps a reference to the environment, which must still be alive when the state is
    // made.
    app.states().manage<TabArea>([&environment] { return tabarea_folders(program_resource_folder(), environment); });
    // In these declarations the markers after the lambda supply its parameters in order, so the
    // two must be changed together.
    declare(commands, {"library_folders", Async, Family::Libraries, Plain},
            make_handler([](App& a) { return library_folders_body(a); }, app_handle()));
    declare(commands, {"library_add_folder", Async, Family::Libraries, Plain},
            make_handler([](App& a, std::string path) { return library_add_folder_body(a, path); },
                         app_handle(), arg<std::string>("path")));
    declare(commands, {"library_remove_folder", Async, Family::Libraries, Plain},
            make_handler([](App& a, std::string path) { return library_remove_folder_body(a, path); },
                         app_handle(), arg<std::string>("path")));
    declare(commands, {"library_scan", Async, Family::Libraries, Plain},
            make_handler([](App& a) { return library_scan_body(a); }, app_handle()));
    // The status body returns a plain value; the lambda's return type wraps it in a Result like
    // those of the other commands.
    declare(commands, {"tabarea_status", Async, Family::Libraries, Plain},
            make_handler([](TabArea& t) -> base::Result<TabAreaStatus> { return tabarea_status_body(t); },
                         state<TabArea>("tabarea")));
    declare(
        commands, {"tabarea_browse", Async, Family::Libraries, Plain},
        make_handler([](TabArea& t, std::vector<std::string> path) { return tabarea_browse_body(t, path); },
                     state<TabArea>("tabarea"), arg<std::vector<std::string>>("path")));
    declare(
        commands, {"tabarea_search", Async, Family::Libraries, Plain},
        make_handler([](TabArea& t, std::string query,
                        std::optional<std::uint32_t> limit) { return tabarea_search_body(t, query, limit); },
                     state<TabArea>("tabarea"), arg<std::string>("query"), opt<std::uint32_t>("limit")));
    declare(commands, {"tabarea_open", Async, Family::Libraries, Plain},
            make_handler([](App& a, TabArea& t, std::uint32_t id) { return tabarea_open_body(a, t, id); },
                         app_handle(), state<TabArea>("tabarea"), arg<std::uint32_t>("id")));
}

}  // namespace ortle::desktop
