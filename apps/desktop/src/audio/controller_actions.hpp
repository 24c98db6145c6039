#pragma once
// What hardware controllers and the tab and MIDI tracks' mixer do to the playing engine: the
// practice mix entries, the transport actions (each decides on the engine's state read under the
// same hold of the Audio lock in which it sends), the metronome, and the level, pan, mute and
// solo of an audio track in the engine's lane description. Without an engine the state is kept
// and the commands are dropped.

#include <cstddef>
#include <optional>
#include <span>

#include "audio/audio_state.hpp"

namespace ortle::desktop {

// For each entry in order: the track's earlier entry goes, the entry is appended as given and,
// with an engine, sent with engine command 4.
void set_track_mixes(Audio& audio, std::span<const MixEntry> entries);
// The same within a hold of the Audio lock the caller has taken.
void set_track_mixes(AudioCore& core, std::span<const MixEntry> entries);

// Playing: stop; otherwise play from where the engine stands (tick 0 when it shows nothing)
// with the last play selection.
void toggle_play_stop(Audio& audio);
// Play as above unless it plays already.
void play_if_stopped(Audio& audio);
void stop_from_controller(Audio& audio);
// Stop, and when it was playing, play again from tick 0.
void return_to_start(Audio& audio);
// Flips the metronome, sends the transport, and returns the new setting.
bool toggle_metronome(Audio& audio);

// Changes the given values of one lane of the last lane description (pan kept to −1..1) and sends
// the changed copy as a new description; nothing without a description or for a lane past its end.
void apply_controller_change(Audio& audio, std::size_t lane, std::optional<float> gain, std::optional<float> pan,
                             std::optional<bool> mute, std::optional<bool> solo);

}  // namespace ortle::desktop
