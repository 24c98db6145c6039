#pragma once
// What comes with the program and under which terms: the program's own plug-ins of the built-in
// catalogue with their credits, licence texts and file checks, their PDF guides opened in the
// user's viewer, and the notices text of the outside software the program is built with.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "plugins/plugin_payloads.hpp"

namespace ortle::desktop {

struct BuiltinPlugin;

inline constexpr std::string_view kNoBuiltinPluginsText = "Tunvale's own instruments aren't in this install.";
inline constexpr std::string_view kNoBuiltinGuideText = "This instrument's user guide isn't in this install.";
inline constexpr std::string_view kThirdPartyNoticesFile = "THIRD-PARTY-NOTICES.txt";

// One built-in plug-in as the list shows it; its licence texts and guide looked up below
// `folder` (the built-in folder), by the plain-path rule.
BuiltinPluginEntry builtin_plugin_entry(const std::filesystem::path& folder, const BuiltinPlugin& plugin);

// builtin_plugins: every plug-in of the catalogue in its order and a line for each listed file
// that is outside the folder, missing or not matching its digest; two empty lists without a
// catalogue. Never fails.
BuiltinPluginsReply builtin_plugins_body(const std::optional<std::filesystem::path>& resource_folder);

// The guide of the first plug-in whose id or one of whose former ids is `id`: a plain path to
// an existing file ending ".pdf" in any case. The two sentences above when there is none.
base::Result<std::filesystem::path> builtin_guide_path(const std::optional<std::filesystem::path>& resource_folder,
                                                       std::string_view id);

// open_builtin_guide: the guide handed to the user's viewer.
base::Result<void> open_builtin_guide_body(const std::optional<std::filesystem::path>& resource_folder,
                                           std::string_view id, const Environment& env);

// third_party_notices: the notices file of the resource folder as UTF-8 text; empty when there
// is none or it cannot be read as such.
std::string third_party_notices_body(const std::optional<std::filesystem::path>& resource_folder);

}  // namespace ortle::desktop
