#pragma once
// The credits of the shipped plug-in sets: for each set of bundled.json who made it, its licence
// and licence text, its links, and where the plug-in browser files it and each of its plug-ins
// (a section, a group, a one-line blurb and a description, from two tables built into the
// program); and the bundled_credits reply, which checks every listed file too.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plugin_panel.hpp"
#include "plugins/plugin_payloads.hpp"
#include "plugins/shipped_manifest.hpp"

namespace ortle::desktop {

// Where the browser files a set or a plug-in.
struct Placement {
    std::string_view section;
    std::string_view group;
    std::string_view blurb;
    std::string_view description;
};

// The placement of the set `id`: its row of the sets table, else "Effects", "Other" and two
// empty texts. Exact, case-sensitive match; the first row wins.
Placement set_placement(std::string_view id);

// One entry per name, in order: the row of the plug-ins table for (set, name), else the set's.
std::vector<CreditPlugin> make_credit_plugins(std::string_view id, const std::vector<std::string>& names);

// The authors as one line: "", "A", "A and B", "A, B and C".
std::string credit_byline(const std::vector<std::string>& authors);

// The credit of one set; its licence text read below `folder` (the folder of bundled.json),
// empty when it cannot be read. Never fails.
BundledCredit make_plugin_credit(const BundledPlugin& set, const std::filesystem::path& folder);

// Every set's credit, sorted by kind and then lower-cased name (equal ones in manifest order),
// and a line for each listed file (and licence file) that is missing, is a folder or does not
// match its digest. No folder gives two empty lists; a bundled.json that cannot be read gives
// its sentence as the one problem.
BundledCreditsReply bundled_credits_body(const std::optional<std::filesystem::path>& manifest_folder);

}  // namespace ortle::desktop
