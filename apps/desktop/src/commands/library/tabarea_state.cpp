/*
 * Finds the tab collection on disk, loads it under a lock and words its credit line. The folder
 * list comes from a function that load() calls during its first attempt; tabarea_folders builds
 * such a list from the resource folder and XDG_DATA_DIRS. Later calls answer from the stored
 * outcome, so files put in place afterwards go unnoticed until the process restarts.
 */
#include "commands/library/tabarea_state.hpp"

#include <system_error>

#ifndef TUNVALE_TABAREA_SITE
#define TUNVALE_TABAREA_SITE ""
#endif
#ifndef TUNVALE_TABAREA_OWNER
#define TUNVALE_TABAREA_OWNER "the site owner"
#endif

namespace ortle::desktop {

namespace fs = std::filesystem;

std::string tabarea_built_in_credit() {
    // A build that names no site still credits one: the reserved ".invalid" host stands in, as it
    // does for the other outside services this build has no address for.
    const std::string site = std::string(TUNVALE_TABAREA_SITE).empty() ? "https://tabarea.invalid" : TUNVALE_TABAREA_SITE;
    // The owner macro is joined to the literals beside it, so a build must define it as a quoted
    // string.
    return "Tabs from TabArea (" + site + "), written and shared by the TabArea community. Included with Tunvale by "
           "kind permission of " TUNVALE_TABAREA_OWNER " at TabArea.";
}

namespace {

bool is_regular_file_here(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a regular file is refused; an error
    // gives another type and so false.
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

}  // namespace

base::Result<TabAreaLoaded> TabArea::load() {
    auto outcome = outcome_.lock();
    if (outcome.poisoned()) return base::fail(kTabAreaBusyText);
    if (!outcome->tried) {
        // Set before the search, so a failed attempt is not repeated either.
        outcome->tried = true;
        outcome->failure = kTabAreaMissingText;
        for (const fs::path& folder : folders_()) {
            if (!is_regular_file_here(folder / "index.json") || !is_regular_file_here(folder / "tabarea.zip")) continue;
            auto catalog = tabarea::read_tabarea_index(folder);
            if (catalog)
                outcome->loaded = TabAreaLoaded{std::make_shared<const tabarea::TabAreaCatalog>(std::move(*catalog)),
                                                folder / "tabarea.zip"};
            else
                outcome->failure = std::move(catalog).error();
            // The first folder with both files decides: if its index cannot be read, that error is
            // kept and later folders are not tried.
            break;
        }
    }
    if (outcome->loaded) return *outcome->loaded;
    return base::fail(outcome->failure);
}

std::vector<fs::path> tabarea_folders(const std::optional<fs::path>& resources, const Environment& environment) {
    std::vector<fs::path> folders;
    if (resources) folders.push_back(*resources / "tabarea");
    const std::string dirs = environment.non_empty("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    std::size_t start = 0;
    // "/a:/b" gives "/a" (0 to 2), then "/b" (3 to 5), and start 6 ends the loop. Empty and
    // relative parts are dropped by the absolute check.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path dir = dirs.substr(start, end - start);
        if (dir.is_absolute()) folders.push_back(dir / "tunvale" / "tabarea");
        start = end + 1;
    }
    return folders;
}

}  // namespace ortle::desktop
