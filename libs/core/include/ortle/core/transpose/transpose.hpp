#pragma once
// Transposition of one tablature track: the edits that move every note by a number of
// semitones and keep it playable, with counts of how the notes fared. The song is not changed.

#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <vector>

namespace ortle::core {

// The plan of one track's transposition.
struct TransposedNotes {
    std::vector<Edit> edits;       // SetNote and SetTechnique edits, in the order to apply them
    std::uint64_t moved = 0;       // notes that kept their string and got a new fret
    std::uint64_t refingered = 0;  // notes placed by fingering the space again
    std::uint64_t dropped = 0;     // notes removed: no fingering could hold them, or a unison merged them

    bool operator==(const TransposedNotes&) const = default;
};

// The edits that move every fretted note of the track by `semitones`, using frets up to
// `highest_fret`; a space whose notes no longer fit is fingered again as a whole, dropping
// notes until the rest can be played. Drum tracks and a shift of 0 give no edits.
TransposedNotes transpose_song_notes(const SongTrack& track, std::uint64_t track_index, std::int32_t semitones,
                                     std::uint8_t highest_fret);

}  // namespace ortle::core
