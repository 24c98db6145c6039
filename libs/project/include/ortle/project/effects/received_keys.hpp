#pragma once
// Plug-in state keys that arrive from outside (a command's effects or sound source). A key names
// an entry of the project file and a plug-in slot, so one that could not name a state would make
// every later save fail: such keys are cleared on arrival and the document's upkeep gives the
// reference a fresh one.

#include <span>

#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::project {

// Clears each plug-in reference's state key that fails is_valid_state_name.
void clear_unusable_state_keys(std::span<EffectSpec> effects);
void clear_unusable_state_key(SoundSource& source);

}  // namespace ortle::project
