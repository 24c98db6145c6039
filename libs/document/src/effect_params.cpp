/*
 * Resolves the value an effect parameter currently has and vets values meant for automation.
 * Reading falls back from the stored setting to the catalogue default and then to zero, while
 * vetting refuses what can't be automated and clamps the rest into range.
 */
#include "ortle/document/effect_params.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/document/effect_info.hpp"

namespace ortle::document {

std::optional<float> catalogue_default(std::span<const EffectInfo> catalogue, std::string_view kind,
                                       std::string_view param) {
    for (const EffectInfo& info : catalogue) {
        if (info.kind != kind) continue;
        for (const ParamSpec& spec : info.params)
            if (spec.id == param) return spec.default_value;
        // The first entry of this kind settles the answer; a later duplicate is not searched.
        return std::nullopt;
    }
    return std::nullopt;
}

float effect_param_spec(std::span<const project::EffectSpec> effects, std::size_t effect, std::string_view param,
                        std::span<const EffectInfo> catalogue) {
    // A slot past the end reads as 0, which a caller can't tell from a stored 0.
    if (effect >= effects.size()) return 0.0f;
    const project::EffectSpec& spec = effects[effect];
    if (const auto it = spec.params.find(std::string(param)); it != spec.params.end()) return it->second;
    return catalogue_default(catalogue, spec.kind, param).value_or(0.0f);
}

base::Result<float> check_automation_value(std::span<const EffectInfo> catalogue, const project::EffectSpec& effect,
                                           std::string_view param, float value) {
    // This has to come before the clamps: they would turn an infinity into a limit, and the plugin
    // clamp would let NaN through.
    if (!std::isfinite(value)) return base::fail("Automation values must be numbers.");
    if (effect.kind == "plugin") {
        if (!base::parse_u32(param))
            return base::fail(base::fill("Plugin parameters are automated by their id, not \"{}\".", param));
        // Plugin values are held to 0 to 1 without consulting the catalogue, so 1.5 becomes 1.
        return std::min(std::max(value, 0.0f), 1.0f);
    }
    if (effect.kind == "reverb.convolution" && param == "room")
        return base::fail(
            "The reverb's room can't be automated (each room is a new reverb): pick a rig for that part of the song "
            "instead.");
    const EffectInfo* entry = find_effect_info(catalogue, effect.kind);
    if (!entry) return base::fail("Unknown effect.");
    const ParamSpec* spec = find_param_spec(*entry, param);
    if (!spec) return base::fail(base::fill("{} has no \"{}\" setting.", entry->name, param));
    // With limits 0 and 10, 12 gives 10 and -3 gives 0.
    return std::min(spec->max, std::max(spec->min, value));
}

}  // namespace ortle::document
