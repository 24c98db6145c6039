#pragma once
// A small builder of songs for tests. It writes the song's bytes directly (not through edits),
// so tests of the edits do not depend on the code under test.

#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>

namespace ortle::core::testing {

class SongBuilder {
public:
    // A new song: header fields of a new song, no bars and no tracks.
    SongBuilder() = default;

    // Appends `count` bars of `spaces` spaces each; tracks added later get the song's length.
    SongBuilder& bars(std::uint32_t count, std::uint32_t spaces);
    // Sets the flags and repeat count of bar `index`.
    SongBuilder& bar_marks(std::size_t index, std::uint8_t flags, std::uint8_t repeat_count = 0);
    // Adds a new track of the kind, as long as the song.
    SongBuilder& track(const InstrumentKind& kind);
    SongBuilder& guitar(std::uint8_t strings = 6) { return track(InstrumentKind::Guitar{strings}); }
    SongBuilder& bass(std::uint8_t strings = 4) { return track(InstrumentKind::Bass{strings}); }
    // Resizes the last-named track to `spaces` spaces (time-region pairs (1, 1)).
    SongBuilder& track_spaces(std::size_t track, std::uint32_t spaces);

    // Byte-level writes into a track.
    SongBuilder& cell(std::size_t track, std::uint32_t space, std::uint8_t string, NoteValue value);
    SongBuilder& fret(std::size_t track, std::uint32_t space, std::uint8_t string, std::uint8_t fret) {
        return cell(track, space, string, NoteValue::Fret{fret});
    }
    SongBuilder& letter(std::size_t track, std::uint32_t space, std::uint8_t string, char letter);
    SongBuilder& text(std::size_t track, std::uint32_t space, TextLine line, char ch);
    // Writes the raw time-region pair (in_time_of, spaces) on spaces [from, to) of a track,
    // creating the pairs (1, 1) first when the track has none.
    SongBuilder& time_pairs(std::size_t track, std::uint32_t from, std::uint32_t to, std::uint8_t in_time_of,
                            std::uint8_t spaces);
    SongBuilder& velocity(std::size_t track, std::uint32_t space, std::uint8_t string, std::uint8_t velocity);
    // Adds an effect change at an absolute space (kept in space order).
    SongBuilder& effect(std::size_t track, std::uint32_t space, EffectKind kind, std::uint16_t value);
    SongBuilder& tempo(std::uint16_t bpm);
    // Gives access to a track for anything the builder has no step for.
    SongTrack& track_at(std::size_t track) { return song_.tracks.at(track); }

    const Song& song() const { return song_; }
    Song build() const { return song_; }

private:
    std::uint32_t length() const;
    Song song_;
};

// A song of `tracks` six-string guitar tracks and `bars` bars of 16 spaces.
Song guitar_song(std::size_t tracks = 1, std::uint32_t bars = 4);

// The 20-byte record of a space.
const std::uint8_t* space_record(const SongTrack& track, std::uint32_t space);

// The cell value at a place of a track.
NoteValue cell_at(const SongTrack& track, std::uint32_t space, std::uint8_t string);

// Writes a cell byte and its technique letter at a place of a track, as they stand in the
// track's note bytes (no check that the byte is a cell code).
void set_cell(SongTrack& track, std::size_t space, std::size_t string, std::uint8_t cell,
              std::uint8_t letter = 0);

// A bar line at the space: closing a repeat of `count` passes, double, opening a repeat.
BarLine bar_line(std::uint32_t space, bool close = false, std::uint8_t count = 0, bool dbl = false,
                 bool open = false);

}  // namespace ortle::core::testing
