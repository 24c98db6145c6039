#pragma once
// Commands of the project document: the groove presets the MIDI note tools offer.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

// midi_groove_presets: the twelve swing presets, each {name, source}.
void register_project_commands(CommandSet& commands);

}  // namespace ortle::desktop
