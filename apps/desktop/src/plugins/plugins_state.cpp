#include "plugins/plugins_state.hpp"

#include <fstream>
#include <iterator>
#include <utility>

#include "app/folders.hpp"

namespace ortle::desktop {

namespace {

std::optional<std::string> read_whole(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

void load_plugin_cache(PluginsData& state, const Environment& env) {
    if (state.loaded) return;
    state.loaded = true;
    const auto folder = app_data_folder(env);
    if (!folder) {
        state.cache_path.reset();
        return;
    }
    state.cache_path = *folder / std::string(kPluginCacheFile);
    const auto text = read_whole(*state.cache_path);
    if (!text) return;
    auto stored = read_plugin_cache(*text);
    if (!stored) {
        state.entries.clear();
        state.folders.clear();
        return;
    }
    state.entries = std::move(stored->cache.files);
    state.folders = std::move(stored->folders);
}

base::Result<void> save_plugin_cache(const PluginsData& state) {
    if (!state.cache_path) return {};
    StoredPlugins stored;
    stored.cache.files = state.entries;
    stored.folders = state.folders;
    return write_plugin_cache(*state.cache_path, stored);
}

}  // namespace ortle::desktop
