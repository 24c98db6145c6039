/*
 * Finds a parameter's value by linear search, first in the effect's own settings and then in the
 * catalogue.
 */
#include "effects/effect_params.hpp"

#include <string>

namespace ortle::desktop {

std::optional<float> catalogue_default(std::span<const EffectInfo> catalogue, std::string_view kind,
                                       std::string_view param) {
    for (const EffectInfo& info : catalogue) {
        if (info.kind != kind) continue;
        for (const ParamSpec& spec : info.params)
            if (spec.id == param) return spec.default_value;
        // The first entry of the kind decides; a later entry of the same kind is not searched.
        return std::nullopt;
    }
    return std::nullopt;
}

float effect_param_spec(std::span<const project::EffectSpec> effects, std::size_t effect, std::string_view param,
                        std::span<const EffectInfo> catalogue) {
    if (effect >= effects.size()) return 0.0f;
    const project::EffectSpec& spec = effects[effect];
    // A stored 0 counts as set, and the stored value is returned without limiting it to the
    // catalogue's range.
    if (const auto it = spec.params.find(std::string(param)); it != spec.params.end()) return it->second;
    return catalogue_default(catalogue, spec.kind, param).value_or(0.0f);
}

}  // namespace ortle::desktop
