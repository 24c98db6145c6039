#include "plugins/plugins_state.hpp"

#include <cstdint>
#include <span>
#include <utility>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "ortle/document/files.hpp"

namespace ortle::desktop {

namespace {

// A plug-in cache larger than this is not read (the state is kept as it is): tens of thousands
// of scanned files stay far below it.
constexpr std::uint64_t kMaxCacheFile = 64u << 20;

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
    const auto bytes = read_whole_file(state.cache_path->string(), kMaxCacheFile);
    if (!bytes) return;
    auto stored = read_plugin_cache(std::span<const std::uint8_t>(*bytes));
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
