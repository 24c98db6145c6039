#pragma once
// The MIDI track commands' operations on a working copy of the arrangement: adding a track
// (placed after a tab track's lanes when asked), removing one with its lanes and its launcher
// entry, and applying a `MidiTrackPatch`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// What `add_midi_track` asks for.
struct NewMidiTrack {
    std::string name;
    std::uint8_t program = 0;  // above 127 is stored as 127
    bool drums = false;
    std::optional<std::string> after;  // a tab track's id
    std::optional<SoundSource> source;
};

// Adds the track (create_midi_track), puts `source` in when given and, with `after`, its lane
// directly after that tab track's lane and the audio and MIDI lanes below it. Answers the new
// id. Refuses an `after` that is none of `tab_ids` ("That tab track doesn't exist.") before
// anything changes.
base::Result<std::string> add_midi_track(Arrangement& arrangement, const std::vector<std::string>& tab_ids,
                                         const NewMidiTrack& track);

// Removes every MIDI track with the id, its lanes and its clip-launcher entry (so a later track
// handed the same id starts without slot clips). "No MIDI track {}." when none has it.
base::Result<void> remove_midi_track(Arrangement& arrangement, std::string_view id);

// Applies the patch to the first MIDI track with the id, in the order name, colour, program,
// drums, source, mix, effects (automation of effects no longer in the chain dropped), MIDI
// effects (kinds checked, empty and repeated ids given "mfx-" numbers), routing. Sentences:
// "No MIDI track {}.", "A MIDI track needs a name.", "Programs run from 0 to 127.", "Unknown
// MIDI effect {}."; the track may be half changed then, so callers discard the working copy.
base::Result<void> patch_midi_track(Arrangement& arrangement, std::string_view id, const MidiTrackPatch& patch);

}  // namespace ortle::project
