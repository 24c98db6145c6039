/*
 * Converts between the cache file's bytes and its records through the descriptions in the header;
 * reading leaves the file access to the caller, while writing does its own.
 */
#include "plugins/plugin_cache.hpp"

#include <system_error>

#include "ortle/base/safe_file.hpp"

namespace ortle::desktop {

base::Result<StoredPlugins> read_plugin_cache(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return read_plugin_cache(text);
}

base::Result<StoredPlugins> read_plugin_cache(std::string_view text) { return json::read_text<StoredPlugins>(text); }

std::string plugin_cache_text(const StoredPlugins& stored) { return json::write_compact(stored); }

base::Result<void> write_plugin_cache(const std::filesystem::path& path, const StoredPlugins& stored) {
    std::error_code ignored;
    // A folder that could not be made shows up as a failure of the write below, whose sentence is
    // the one returned.
    std::filesystem::create_directories(path.parent_path(), ignored);
    const std::string text = plugin_cache_text(stored);
    // The span points into `text`, which therefore has to live in a variable until the write is
    // done.
    return base::write_file_safely(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace ortle::desktop
