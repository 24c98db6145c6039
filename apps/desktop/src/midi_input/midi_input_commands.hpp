#pragma once
// The MIDI input commands: midi_inputs and midi_outputs (the ports by name), midi_input_set,
// midi_input_state, midi_step_mode, midi_step_write, midi_record_start and midi_record_stop.

#include <memory>

#include "app/app.hpp"
#include "dispatch/commands.hpp"
#include "ortle/audio/midi/midi_ports.hpp"

namespace ortle::desktop {

// Adds the MidiInput state on the MIDI ports given and registers the eight commands.
void register_midi_input_commands(App& app, CommandSet& commands, std::shared_ptr<audio::MidiPortLayer> ports);

}  // namespace ortle::desktop
