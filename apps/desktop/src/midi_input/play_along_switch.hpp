#pragma once
// The switch that routes the live MIDI input into the play-along game.

#include "midi_input/midi_input_state.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kChooseMidiInputForPlayAlong =
    "Choose a MIDI input first (Preferences > MIDI or the track's MIDI input).";

// Turns the input's listening for the game on (turning step entry off first) or off; fails
// without an open MIDI input, either way.
base::Result<void> set_midi_play_along(MidiInput& input, bool on);

}  // namespace ortle::desktop
