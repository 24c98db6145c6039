// plugin-cache.json is read from the user's data folder, whatever a person or a crash left
// there. Reading never crashes; whatever it accepts is written back into a text that reads back
// as the same records.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.hpp"
#include "plugins/plugin_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const auto stored = read_plugin_cache(std::span<const std::uint8_t>(data, size));
    if (!stored) return 0;
    const auto again = read_plugin_cache(plugin_cache_text(*stored));
    ortle::fuzz::check(again.has_value());
    ortle::fuzz::check(*again == *stored);
    return 0;
}
