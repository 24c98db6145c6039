/*
 * Builds MIDI tracks from the parts of an imported song. Each part becomes a track in a temporary
 * arrangement, and its notes and controllers go through write_played_notes as if they had been
 * played, which gives them a clip fitted to bar lines. The finished tracks are then moved out.
 */
#include "ortle/project/midi_fx/imported_midi.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "ortle/project/midi/midi_ops.hpp"
#include "ortle/project/midi/played_notes.hpp"

namespace ortle::project {

std::vector<MidiTrack> midi_tracks_from_import(std::span<const core::MidiPart> parts, std::span<const double> bar_starts) {
    Arrangement arrangement;
    for (const core::MidiPart& part : parts) {
        const std::string id = create_midi_track(arrangement, part.name, part.program, false);
        PlayedNotes batch;
        // Starting at infinity lets the first note or controller set the start, so a part that
        // begins at 40 gets no clip reaching back to 0.
        batch.start = std::numeric_limits<double>::infinity();
        batch.notes.reserve(part.notes.size());
        for (const core::MidiPartNote& n : part.notes) {
            batch.notes.push_back(MidiNote{n.start, n.length, n.key, n.velocity});
            batch.start = std::min(batch.start, n.start);
            batch.end = std::max(batch.end, n.start + n.length);
        }
        batch.cc.reserve(part.controllers.size());
        for (const core::MidiPartCc& c : part.controllers) {
            batch.cc.push_back(MidiCc{c.at, c.controller, c.value});
            batch.start = std::min(batch.start, c.at);
        }
        // A part with nothing in it stays a track without clips.
        (void)write_played_notes(arrangement, id, batch, bar_starts, true);
    }
    // A member of a local is not moved on return by itself; without the explicit move the tracks
    // would be copied.
    return std::move(arrangement.midi_tracks);
}

}  // namespace ortle::project
