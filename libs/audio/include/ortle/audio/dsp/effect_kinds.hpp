#pragma once
// The built-in processors by effect kind ("eq.parametric", "drive.fuzz", ...) and the parameter
// table of each kind, by which the desktop side resolves parameter names before the audio thread
// sees them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

// The kinds `new_builtin_effect` builds, in table order.
std::span<const std::string_view> builtin_effect_kinds();

// A new processor of that kind at the sample rate, with its defaults; none for any other kind.
std::unique_ptr<Effect> new_builtin_effect(std::string_view kind, std::uint32_t sample_rate);

// The parameter table of a built-in kind, "hw.insert" included; empty for any other kind.
std::span<const EffectParam> builtin_effect_params(std::string_view kind);

// The index of a parameter name in its kind's table, as the kind's processor resolves it (the
// equaliser also takes band numbers with leading zeros); kNoParam for a name the kind lacks and
// for every kind without a table ("plugin" among them).
ParamIndex builtin_param_index(std::string_view kind, std::string_view name);

}  // namespace ortle::audio
