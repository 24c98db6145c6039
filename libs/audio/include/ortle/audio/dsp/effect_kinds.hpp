#pragma once
// The built-in processors by effect kind ("eq.parametric", "drive.fuzz", ...).

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

// The kinds `new_builtin_effect` builds, in table order.
std::span<const std::string_view> builtin_effect_kinds();

// A new processor of that kind at the sample rate, with its defaults; none for any other kind.
std::unique_ptr<Effect> new_builtin_effect(std::string_view kind, std::uint32_t sample_rate);

}  // namespace ortle::audio
