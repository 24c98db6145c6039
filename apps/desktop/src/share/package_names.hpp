#pragma once
// The names a song package holds and makes: which file names may travel in a package, and the
// folder name an unpacked package gets from its title.

#include <string>
#include <string_view>

namespace ortle::desktop {

// A file name that may stand in a package: not empty, not beginning with ".", and without
// "/", "\" or ":". Nothing else is looked at.
bool is_safe_file_name(std::string_view name);

// The folder name for a package's title: letters, digits and the characters  -_()'!&, kept,
// every other character "_", white space trimmed at both ends, at most 80 characters, and
// "Song" when nothing is left.
std::string package_folder_name(std::string_view title);

}  // namespace ortle::desktop
