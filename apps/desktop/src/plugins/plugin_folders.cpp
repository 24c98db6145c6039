/*
 * Gathers the checked folders in a separate list and puts them into the state only once all have
 * passed, so a refused folder changes nothing.
 */
#include "plugins/plugin_folders.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"

namespace ortle::desktop {

base::Result<void> set_user_plugin_folders(PluginsData& state, const std::vector<std::string>& folders) {
    std::vector<std::string> kept;
    for (const std::string& given : folders) {
        const std::string text(base::trim_white_space(given));
        // Repeats are compared as trimmed text: " /a " after "/a" is dropped, but "/a/" is kept
        // beside it.
        if (text.empty() || std::find(kept.begin(), kept.end(), text) != kept.end()) continue;
        std::error_code error;
        if (!std::filesystem::is_directory(text, error)) return base::fail(fmt::format("{} isn't a folder.", text));
        kept.push_back(text);
    }
    // The save takes its folders from the state, so the new ones go in first and the old ones are
    // held for putting back.
    std::vector<std::string> old = std::exchange(state.folders, std::move(kept));
    if (auto saved = save_plugin_cache(state); !saved) {
        state.folders = std::move(old);
        return base::fail(fmt::format("Could not save the plug-in folders: {}", saved.error()));
    }
    return {};
}

}  // namespace ortle::desktop
