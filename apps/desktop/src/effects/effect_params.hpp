#pragma once
// Parameter values of effects as the catalogue and an effect's own settings give them.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "effects/effect_info.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

// The catalogue's default of the kind's parameter; none when the catalogue lacks either.
std::optional<float> catalogue_default(std::span<const EffectInfo> catalogue, std::string_view kind,
                                       std::string_view param);

// The value of one parameter of one effect of a chain: the effect's own value, else the
// catalogue's default for its kind, else 0; 0 for an effect index past the chain's end.
float effect_param_spec(std::span<const project::EffectSpec> effects, std::size_t effect, std::string_view param,
                        std::span<const EffectInfo> catalogue);

}  // namespace ortle::desktop
