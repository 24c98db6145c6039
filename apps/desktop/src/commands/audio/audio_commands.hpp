#pragma once
// The audio commands: the status, devices and inputs, the device choice and the MIDI clock;
// play, stop, the practice transport and mixer, input levels and note previews; and Ableton
// Link. Each takes the managed state Audio (the mixer also Docs).

#include <string>

#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"

namespace ortle::desktop {

// audio_status, audio_devices, audio_inputs, set_audio_setup, set_midi_clock.
void register_device_commands(CommandSet& commands);
// transport_play, transport_stop, transport_settings, transport_track_mix, input_levels,
// preview_note.
void register_transport_commands(CommandSet& commands);
// link_set, link_status, link_tempo.
void register_link_commands(CommandSet& commands);

// All three families.
void register_audio_commands(CommandSet& commands);

}  // namespace ortle::desktop
