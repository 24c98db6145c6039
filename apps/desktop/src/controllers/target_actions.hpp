#pragma once
// What a controller action does: the transport presses go to the Audio state; mute, solo,
// volume, pan and effect parameters change the open document in place (no undo step, the song
// not sent again; the document becomes unsaved and `document-changed` follows only when its
// stamp moved) and reach the engine through the Audio state; a device knob resolves to a
// parameter of the focused device's effect by its position in the catalogue.
//
// Where each track kind keeps what a controller changes: a tab track (found by its set-up id;
// its position is its tab track index) in the Audio state's mix entries and its set-up's
// effects; an audio track in its AudioMix; a MIDI track in its Mix (with the mix entries of
// every MIDI track sent again, index = song track count + position) and its effects.

#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "controllers/controller_match.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

// Applies one action; the sentence of a failure (nothing changed then).
base::Result<void> apply_controller_action(App& app, const ControllerAction& action);

// The document operations, each under Docs with the stamp guard. "No song is open." without a song.
// Flips solo (`solo`) or mute; "No track {}." for an id that is no tab, audio or MIDI track.
base::Result<void> toggle_track_mute_solo(Docs& docs, Audio& audio, std::string_view track, bool solo);
// "No track {}." as above.
base::Result<void> set_track_volume_from_controller(Docs& docs, Audio& audio, std::string_view track, float value);
// "Pan from a controller is for audio tracks." for anything but an audio track.
base::Result<void> set_track_pan_from_controller(Docs& docs, Audio& audio, std::string_view track, float value);
// "Effect knobs from a controller are for tab and MIDI tracks.", "That effect isn't on the
// track.", "Unknown effect.", "No such setting.".
base::Result<void> set_effect_param_from_controller(Docs& docs, Audio& audio, std::string_view track,
                                                    std::string_view effect, std::string_view param, float value);
// The kind of the effect, or none when the track has no effect with that id; "Not a tab or MIDI
// track." for another track. Changes nothing.
base::Result<std::optional<std::string>> focused_effect_kind(Docs& docs, std::string_view track,
                                                             std::string_view effect);

// The gain in dB of an audio track's fader at `value`: −60 at or below 0.001, else
// 40·log10(value) + 6 within −60..+6.
float controller_gain_db(float value);

}  // namespace ortle::desktop
