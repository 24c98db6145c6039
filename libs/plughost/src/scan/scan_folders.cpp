/*
 * Builds the list of folders to scan for plug-ins. The standard folders come from environment
 * lists, the home folder and fixed system paths, and are kept only if they exist as directories. A
 * second step puts the built-in and shipped folders in front of them and the user's folders
 * behind, and drops a folder that is already listed. Two folders count as the same when their
 * texts split into the same components, so links and ".." are not resolved.
 */
#include "ortle/plughost/scan/scan_folders.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace ortle::plughost {

namespace {

struct FormatFolders {
    std::array<std::string_view, 2> home;    // below the home folder; empty entries are not folders
    std::array<std::string_view, 4> system;  // likewise
    std::string_view variable;
};

// Linux VST2 plug-ins live in "vst" or, as Debian and several makers install them, "lxvst".
constexpr std::array<FormatFolders, 4> kFormats{{
    {{".vst3", ""}, {"/usr/lib/vst3", "/usr/local/lib/vst3", "", ""}, "VST3_PATH"},
    {{".clap", ""}, {"/usr/lib/clap", "", "", ""}, "CLAP_PATH"},
    {{".lv2", ""}, {"/usr/lib/lv2", "/usr/local/lib/lv2", "", ""}, "LV2_PATH"},
    {{".vst", ".lxvst"}, {"/usr/lib/vst", "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/lxvst"}, "VST_PATH"},
}};

}  // namespace

// The views point into text, so its characters must outlive the result. Empty pieces are dropped
// and a leading slash becomes a component of its own: "/usr//lib/" gives "/", "usr", "lib", which
// differs from the relative "usr/lib".
std::vector<std::string_view> path_components(std::string_view text) {
    std::vector<std::string_view> out;
    if (!text.empty() && text.front() == '/') out.emplace_back("/");
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find('/', i), text.size());
        if (end > i) out.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

std::vector<std::filesystem::path> plugin_folders(const EnvLookup& env) {
    const auto get = [&](std::string_view name) { return env ? env(name) : std::nullopt; };
    const std::optional<std::string> home = get("HOME");
    std::vector<std::filesystem::path> out;
    const auto add = [&](std::filesystem::path folder) {
        // With the error code, a folder that cannot be examined counts as absent instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) out.push_back(std::move(folder));
    };
    for (const FormatFolders& format : kFormats) {
        if (const auto list = get(format.variable)) {
            std::size_t i = 0;
            while (i <= list->size()) {
                const std::size_t end = std::min(list->find(':', i), list->size());
                // Empty entries are skipped: "/a::/b" gives "/a" from 0 to 2, nothing at 3, then
                // "/b" from 4 to 6.
                if (end > i) add(list->substr(i, end - i));
                i = end + 1;
            }
        }
        // An empty HOME would turn ".vst3" into a path relative to the working directory.
        if (home && !home->empty())
            for (std::string_view folder : format.home)
                if (!folder.empty()) add(std::filesystem::path(*home) / folder);
        for (std::string_view folder : format.system)
            if (!folder.empty()) add(std::filesystem::path(folder));
    }
    return out;
}

bool same_scan_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string a_text = a.string();
    const std::string b_text = b.string();
    return path_components(a_text) == path_components(b_text);
}

std::vector<std::filesystem::path> scan_folder_list(const std::optional<std::filesystem::path>& builtin_folder,
                                                    const std::optional<std::filesystem::path>& shipped_folder,
                                                    const std::vector<std::filesystem::path>& standard_folders,
                                                    const std::vector<std::string>& user_folders) {
    std::vector<std::filesystem::path> out;
    const auto add = [&](const std::filesystem::path& folder) {
        // The first mention wins, so the order of the calls below is the order of the result.
        for (const auto& listed : out)
            if (same_scan_folder(listed, folder)) return;
        out.push_back(folder);
    };
    if (builtin_folder) add(*builtin_folder);
    if (shipped_folder) add(*shipped_folder);
    for (const auto& folder : standard_folders) add(folder);
    for (const std::string& folder : user_folders) add(std::filesystem::path(folder));
    return out;
}

}  // namespace ortle::plughost
