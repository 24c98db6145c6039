#pragma once
// A keyboard recording as a MIDI take, and the take written into a MIDI track: the recorded
// events paired into notes (loop passes, overdub, quantise) and laid as one clip from bar line
// to bar line that swallows the clips it overlaps. Both stand on the played-notes writer; what
// a recording adds is that its clip always takes a fresh "mc-" id, also when it swallows others,
// so that the take is a clip of its own in the history and in shared sessions.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/midi/played_notes.hpp"

namespace ortle::project {

// The notes (absolute spaces, sorted by start), the controller moves and the played range.
using MidiTake = PlayedNotes;

// The recorded events (times in ticks, 240 a space; those that are not finite are left out) as
// a take: a new pass wherever an event is more than a space earlier than the one before; with
// overdub every pass, otherwise the last pass with notes; a finite quantize above 0 moves note
// starts to its nearest multiple (halves away from zero).
MidiTake collect_midi_take(std::span<const RecordedMidiEvent> events, bool overdub, std::optional<double> quantize);

// The clip that took a take and how many of its notes went in.
struct WrittenTake {
    std::string clip;
    std::size_t notes = 0;
    friend bool operator==(const WrittenTake&, const WrittenTake&) = default;
};

// Lays the take into the MIDI track `track_id` as one clip from the last bar line at or before
// its start to the first at or after its end (`bar_starts` ascending; past the last: the next
// multiple of 16 spaces), grown over the clips it overlaps; with overdub their notes and moves
// stay, otherwise those starting within the played range go. The clip's id is "mc-" and one
// more than the highest "mc-" number in use; clips stay sorted by start. "Nothing was played
// while recording." for a take with neither notes nor moves, "No MIDI track {}." for an unknown
// track; either leaves the arrangement as it was.
base::Result<WrittenTake> write_midi_take(Arrangement& arrangement, std::string_view track_id, const MidiTake& take,
                                          std::span<const double> bar_starts, bool overdub);

}  // namespace ortle::project
