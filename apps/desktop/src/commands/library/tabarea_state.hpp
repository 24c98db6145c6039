#pragma once
// The managed state `TabArea`: the collection loaded at most once per process, on the first
// command that needs it, and kept (or its failure kept) for the life of the process. The lock is
// held only to load or to fetch the outcome; commands then work on their own reference to the
// immutable catalog.
//
// The collection is the folder "tabarea" holding "index.json" and "tabarea.zip" (both regular
// files): looked for in the program's resource folder, then as "tunvale/tabarea" under each
// folder of $XDG_DATA_DIRS (default "/usr/local/share:/usr/share").

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/environment.hpp"
#include "ortle/base/guarded.hpp"
#include "ortle/base/result.hpp"
#include "ortle/tabarea/catalog.hpp"

namespace ortle::desktop {

inline constexpr const char* kTabAreaMissingText = "The TabArea tabs are not in this build of Tunvale.";
inline constexpr const char* kTabAreaBusyText = "TabArea is busy";
// The credit shown when the collection is not there: TabArea with its site's address, the
// community that wrote the tabs and the owner who let them be included (both settings of the
// build, TUNVALE_TABAREA_SITE and TUNVALE_TABAREA_OWNER).
std::string tabarea_built_in_credit();

struct TabAreaLoaded {
    std::shared_ptr<const tabarea::TabAreaCatalog> catalog;
    std::filesystem::path archive;
};

class TabArea {
public:
    // The folders the collection may be in, in the order they are tried.
    using Folders = std::function<std::vector<std::filesystem::path>()>;
    explicit TabArea(Folders folders) : folders_(std::move(folders)) {}

    // The loaded collection; the stored failure, or "TabArea is busy" when an earlier holder of
    // the lock failed.
    base::Result<TabAreaLoaded> load();

private:
    struct Outcome {
        bool tried = false;
        std::optional<TabAreaLoaded> loaded;
        std::string failure;
    };
    Folders folders_;
    base::Guarded<Outcome> outcome_;
};

// The resource folder's "tabarea", then "tunvale/tabarea" under each $XDG_DATA_DIRS folder.
std::vector<std::filesystem::path> tabarea_folders(const std::optional<std::filesystem::path>& resources,
                                                   const Environment& environment);

}  // namespace ortle::desktop
