#pragma once
// The effect catalogue and curve commands: the built-in and MIDI effect catalogues (described
// records), the factory rigs' names and the curves the equaliser, amp and compressor editors draw
// (lists of [x, y] pairs). All synchronous; none takes a managed state, and none fails once its
// arguments read.

#include <string>
#include <vector>

#include "dispatch/commands.hpp"

namespace ortle::desktop {

// The names of the factory rigs, in their table's order.
std::vector<std::string> rig_names();

// effect_catalog, midi_effect_catalog, rig_names, amp_tone, compressor_curve, eq_response.
void register_effect_commands(CommandSet& commands);

}  // namespace ortle::desktop
