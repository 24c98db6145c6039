#pragma once
// Parameter values of effects as the catalogue and an effect's own settings give them.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::document {

// The catalogue's default of the kind's parameter; none when the catalogue lacks either.
std::optional<float> catalogue_default(std::span<const EffectInfo> catalogue, std::string_view kind,
                                       std::string_view param);

// The value of one parameter of one effect of a chain: the effect's own value, else the
// catalogue's default for its kind, else 0; 0 for an effect index past the chain's end.
float effect_param_spec(std::span<const project::EffectSpec> effects, std::size_t effect, std::string_view param,
                        std::span<const EffectInfo> catalogue);

// The value an automation point of the effect's parameter `param` stores: for a plug-in (kind
// "plugin", whose parameters are named by their decimal id) clamped to 0..1, for a built-in kind
// clamped to the catalogue's range of the parameter. Refuses, in this order, a value that is not
// finite ("Automation values must be numbers."), a plug-in parameter name that is no unsigned
// 32-bit decimal (`Plugin parameters are automated by their id, not "{}".`), the convolution
// reverb's "room", a kind the catalogue lacks ("Unknown effect.") and a parameter its entry
// lacks (`{name} has no "{}" setting.`). Only the effect's kind is read.
base::Result<float> check_automation_value(std::span<const EffectInfo> catalogue, const project::EffectSpec& effect,
                                           std::string_view param, float value);

}  // namespace ortle::document
