#pragma once
// Replacing a MIDI clip's notes and controller moves, and the check every stored list passes:
// starts inside the clip, positive finite lengths, keys 0–127, velocities 1–127, controllers and
// values 0–127.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// Every note first, then every controller move, in list order; the first fault decides:
// "A note at {} is outside the clip or has no length." (the start in its shortest plain digits,
// NaN, inf, -inf), "Keys run from 0 to 127 and velocities from 1 to 127.", "Controller moves need
// a place in the clip, a controller and a value from 0 to 127.".
base::Result<void> check_midi_notes(double clip_length, std::span<const MidiNote> notes, std::span<const MidiCc> cc);

// Gives the clip these notes and these controller moves (none: its own, checked again), checked,
// then in note and controller order. "No MIDI clip {}." or the check's sentence.
base::Result<void> replace_midi_notes(Arrangement& arrangement, std::string_view clip_id, std::vector<MidiNote> notes,
                                      std::optional<std::vector<MidiCc>> cc);

}  // namespace ortle::project
