#pragma once
// The name check every user and chain preset passes when it is saved, renamed or imported.

#include <string>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::project {

inline constexpr std::string_view kPresetNameMissing = "A preset needs a name.";
inline constexpr std::string_view kPresetNameTooLong = "That name is too long (80 characters at most).";

// The name to store: the text without Unicode white space at either end. Refuses what is left
// empty and a name of more than 80 Unicode scalar values (not bytes).
base::Result<std::string> check_preset_name(std::string_view text);

}  // namespace ortle::project
