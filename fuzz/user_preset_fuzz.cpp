// A user preset file is read from the user's data folder, where anything may have been put: its
// name is taken, its parameters read as an object of numbers and filtered against a catalogue
// entry. None of it crashes; a filtered map holds only ids of the entry's specs, each finite and
// inside its spec's range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "effects/effect_catalog.hpp"
#include "fuzz_check.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "presets/preset_folder.hpp"
#include "presets/preset_params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    static const std::vector<EffectInfo> catalogue = builtin_effect_catalog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)preset_entry_name(text);
    const auto preset = ortle::json::parse_text(text);
    if (!preset) return 0;
    const auto params = read_preset_params(*preset);
    if (!params) return 0;
    // The entry chosen by the input's length, so every kind's specs are met.
    const EffectInfo& info = catalogue[size % catalogue.size()];
    for (const auto& [id, value] : filter_preset_params(*params, info.params)) {
        const ParamSpec* spec = find_param_spec(info, id);
        ortle::fuzz::check(spec != nullptr && params->count(id) == 1);
        ortle::fuzz::check(std::isfinite(value) && value >= spec->min && value <= spec->max);
    }
    return 0;
}
