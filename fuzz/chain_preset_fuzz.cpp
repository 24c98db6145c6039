// A chain preset file is read from the user's data folder, or arrives inside an imported preset
// file: its text is parsed, its chain read as effects and its plug-in settings taken by key.
// None of it crashes; what is read writes back and reads again as a chain of the same length, and
// a key's position is its digits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/json/record/record.hpp"
#include "presets/chain_presets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto preset = parse_chain_preset(text);
    if (!preset) {
        ortle::fuzz::check(preset.error().rfind("The chain preset is damaged: ", 0) == 0);
        return 0;
    }
    const auto again = effects_from_json(ortle::json::to_value(preset->chain));
    ortle::fuzz::check(again && again->size() == preset->chain.size());
    for (const auto& [key, value] : preset->plugin_states) {
        (void)value;
        if (const auto position = plugin_state_position(key)) {
            ortle::fuzz::check(!key.empty());
            for (const char c : key) ortle::fuzz::check((c >= '0' && c <= '9') || c == '+');
        }
    }
    return 0;
}
