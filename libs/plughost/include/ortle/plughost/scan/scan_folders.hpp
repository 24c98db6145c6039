#pragma once
// The folders a plug-in scan walks: the system's standard plug-in folders, and the list a
// rescan assembles from its four sources, each folder once.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::plughost {

// Reads one environment variable: its value, or none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The standard plug-in folders that exist, format by format (VST3, CLAP, LV2, VST2): the folders
// of the format's variable first (VST3_PATH, CLAP_PATH, LV2_PATH, VST_PATH; separated by ":",
// empty pieces passed over), then its folder below the home folder and the system's (~/.vst3
// /usr/lib/vst3 /usr/local/lib/vst3; ~/.clap /usr/lib/clap; ~/.lv2 /usr/lib/lv2
// /usr/local/lib/lv2; ~/.vst ~/.lxvst /usr/lib/vst /usr/local/lib/vst /usr/lib/lxvst
// /usr/local/lib/lxvst). Without HOME (or with an empty one)
// the "~" folders are left out. A folder that does not exist is left out.
std::vector<std::filesystem::path> plugin_folders(const EnvLookup& env);

// The "/"-separated components of a path as written, empty ones (repeated or trailing "/")
// left out, a leading "/" kept as the first component; views into `text`.
std::vector<std::string_view> path_components(std::string_view text);

// Whether two folders are the same for the scan: equal "/"-separated components, repeated and
// trailing "/" ignored, letter case and "." or ".." kept as written (nothing is resolved); an
// absolute folder never equals a relative one.
bool same_scan_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// The folders to scan, in this order: the built-in plug-ins folder, the shipped plug-ins
// folder (each when found), the standard folders, then the user's folders in saved order; a
// folder equal to one already listed is dropped, so the earlier place wins.
std::vector<std::filesystem::path> scan_folder_list(const std::optional<std::filesystem::path>& builtin_folder,
                                                    const std::optional<std::filesystem::path>& shipped_folder,
                                                    const std::vector<std::filesystem::path>& standard_folders,
                                                    const std::vector<std::string>& user_folders);

}  // namespace ortle::plughost
