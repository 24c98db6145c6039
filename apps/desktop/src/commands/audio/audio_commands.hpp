#pragma once
// The audio commands: the status, devices and inputs, the device choice and the MIDI clock;
// play, stop, the practice transport and mixer, input levels and note previews; and Ableton
// Link. Each takes the managed state Audio (the mixer also Docs).

#include <optional>
#include <string>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/project/payloads/lane_ref.hpp"

namespace ortle::desktop {

// audio_status, audio_devices, audio_inputs, set_audio_setup, set_midi_clock.
void register_device_commands(CommandSet& commands);
// transport_play, transport_stop, transport_settings, transport_track_mix, input_levels,
// preview_note.
void register_transport_commands(CommandSet& commands);
// link_set, link_status, link_tempo.
void register_link_commands(CommandSet& commands);
// preview_effect_param, reset_loudness.
void register_engine_commands(CommandSet& commands);

// The body of preview_effect_param: a finite value holds the lane's parameter at it against its
// automation; none (or a value that is not finite) puts the document's value back and lets
// automation drive it again. A lane whose track or effect does not exist, or of a kind without
// effects, does nothing; "No song is open." without a document.
base::Result<void> preview_lane_value(Docs& docs, Audio& audio, const project::LaneRef& lane,
                                      std::optional<float> value);

// All four families.
void register_audio_commands(CommandSet& commands);

}  // namespace ortle::desktop
