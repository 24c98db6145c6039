#pragma once
// The effect-preset commands: the factory presets of a built-in effect (effect_presets,
// load_effect_preset) and the user's presets of an effect (user_presets, save_user_preset,
// load_user_preset, rename_user_preset, delete_user_preset). All asynchronous; each fetches
// its states (the application handle, Docs, Audio), then decodes its arguments in order
// (target, then name or from, to, replace) and runs its body in presets/user_presets.hpp.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

void register_preset_commands(CommandSet& commands);

}  // namespace ortle::desktop
