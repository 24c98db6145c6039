/*
 * Checks a clip's notes and controller moves, and replaces them as a whole. The replacement is
 * checked against the clip's current length before anything is stored, so a refused list leaves
 * the clip untouched. Accepted lists may come in any order, as they are sorted after being stored.
 */
#include "ortle/project/midi/midi_notes.hpp"

#include <cmath>
#include <utility>

#include "ortle/base/debug.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/midi/midi_join.hpp"
#include "ortle/project/midi/midi_ops.hpp"

namespace ortle::project {

namespace {

// The end is exclusive: in a clip of length 4, a time of 4 is outside. NaN and infinity are
// refused too.
bool inside(double at, double clip_length) { return std::isfinite(at) && !(at < 0) && at < clip_length; }

}  // namespace

base::Result<void> check_midi_notes(double clip_length, std::span<const MidiNote> notes, std::span<const MidiCc> cc) {
    for (const MidiNote& n : notes) {
        // Only the start has to lie in the clip; a note may last beyond the clip's end.
        if (!inside(n.at, clip_length) || !std::isfinite(n.length) || !(n.length > 0))
            return base::fail(base::fill("A note at {} is outside the clip or has no length.", base::display_f64(n.at)));
        // Velocity 0 is refused because MIDI reads a note-on with it as a note-off.
        if (n.key > 127 || n.velocity == 0 || n.velocity > 127)
            return base::fail("Keys run from 0 to 127 and velocities from 1 to 127.");
    }
    for (const MidiCc& c : cc)
        if (!inside(c.at, clip_length) || c.controller > 127 || c.value > 127)
            return base::fail("Controller moves need a place in the clip, a controller and a value from 0 to 127.");
    return {};
}

base::Result<void> replace_midi_notes(Arrangement& arrangement, std::string_view clip_id, std::vector<MidiNote> notes,
                                      std::optional<std::vector<MidiCc>> cc) {
    MidiClip* clip = find_midi_clip(arrangement, clip_id);
    if (!clip) return base::fail(base::fill("No MIDI clip {}.", clip_id));
    // Without a new controller list the present moves are copied, checked again and stored back;
    // an empty list given by the caller clears them.
    std::vector<MidiCc> moves = cc ? std::move(*cc) : clip->cc;
    ORTLE_TRY(check_midi_notes(clip->length, notes, moves));
    clip->notes = std::move(notes);
    clip->cc = std::move(moves);
    insertion_sort_notes(clip->notes);
    sort_midi_cc(clip->cc);
    return {};
}

}  // namespace ortle::project
