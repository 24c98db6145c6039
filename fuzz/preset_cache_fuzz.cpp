// preset-cache.json lies in the user's data folder, where anything may have changed it, and its
// presets come from plug-in code. Reading never crashes; whatever it accepts is written back into
// a text that reads back as the same entries, and every entry's presets can be read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "plugins/listings/preset_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const auto entries = read_preset_cache(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!entries) return 0;
    const std::string written = write_preset_cache(*entries);
    const auto again = read_preset_cache(written);
    ortle::fuzz::check(again.has_value());
    ortle::fuzz::check(*again == *entries);
    ortle::fuzz::check(write_preset_cache(*again) == written);
    for (const auto& [key, entry] : *entries) {
        for (const PluginPreset& preset : read_plugin_presets(entry.presets)) {
            ortle::fuzz::check(preset.name.empty() || (preset.name.front() != ' ' && preset.name.back() != ' '));
        }
    }
    return 0;
}
