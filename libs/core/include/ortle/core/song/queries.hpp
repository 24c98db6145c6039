#pragma once
// Read-only queries over a song and its tracks: length, bar lines, space ticks, time regions,
// cells, effect changes, volumes and pitches. None of them changes the song.
//
// A space at or past a track's `space_count`, or a string index of 8 or more, is a caller error;
// the queries answer such a space as an empty one without time region and leave such a string out.

#include "ortle/core/song/song.hpp"
#include "ortle/core/song/values.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ortle::core {

// One bar line of the song's bar-line map.
struct BarLine {
    std::uint32_t space = 0;          // the line lies before this space (song length = the end)
    bool close_repeat = false;        // a repeat closes here
    std::uint8_t repeat_count = 0;    // passes of that repeat, as stored
    bool double_bar = false;          // a double bar line
    bool open_repeat = false;         // a repeat opens here

    bool operator==(const BarLine&) const = default;
};

// The time-region pair of one space: `spaces` spaces in the time of `in_time_of`.
struct TimeRegionPair {
    std::uint8_t spaces = 1;
    std::uint8_t in_time_of = 1;

    bool operator==(const TimeRegionPair&) const = default;
};

// A walk over the spaces [`next`, `end`) for `next_region_space`.
struct SpaceCursor {
    std::uint64_t next = 0;
    std::uint64_t end = 0;
};

// One effect change of a track at its absolute space.
struct EffectChangeAt {
    std::uint64_t space = 0;
    std::uint16_t kind = 0;  // EffectKind code as stored
    std::uint16_t value = 0;

    bool operator==(const EffectChangeAt&) const = default;
};

// The song length in spaces: the sum of the bar lengths of a `BarList` (saturating at
// 2^32 - 1), `flag_space_count` for `SpaceBarFlags`.
std::uint32_t song_space_count(const Song& song);

// The song's bar lines in ascending position: always one at 0 and one at the song length,
// one at every other position that carries a line, with its repeat and double-bar marks.
std::vector<BarLine> bar_line_map(const Song& song);

// The song's bar starts: the bar-line positions below the song length, ascending (space 0 among
// them when the song has spaces).
std::vector<std::uint32_t> bar_start_spaces(const Song& song);

// The greatest of the ascending `starts` at or before `space`; 0 when none is.
std::uint32_t bar_start_at(std::span<const std::uint32_t> starts, std::uint32_t space);

// The bar number of `space`: the count of `starts` at or before it (the first bar is bar 1).
std::uint32_t bar_number_at(std::span<const std::uint32_t> starts, std::uint32_t space);

// `space_count` + 1 ticks: the start tick of every space (240 a plain space, scaled by the
// space's time-region pair), then the track's end tick. Not rounded.
std::vector<double> track_space_ticks(const SongTrack& track);

// The time-region pair of the space; (1, 1) when the track has none or the pair holds a 0.
TimeRegionPair time_region_at(const SongTrack& track, std::uint64_t space);

// True when the space lies in a real time region: its pair is not (1, 1) and has no zero byte.
bool in_time_region(const SongTrack& track, std::uint64_t space);

// Advances the cursor to just after the next space of its range that lies in a real time
// region and answers true, or to the range end and answers false.
bool next_region_space(const SongTrack& track, SpaceCursor& cursor);

// The 20-byte note record of the space (all zero past the track's end).
std::array<std::uint8_t, kSpaceBytes> space_bytes(const SongTrack& track, std::uint64_t space);

// The cell value of byte 20 x space + string of a track's note bytes (`Empty` past their end).
NoteValue decode_cell(const std::vector<std::uint8_t>& notes, std::uint64_t space, std::uint64_t string);

// The track's effect changes in list order, each at the running sum of the distances.
std::vector<EffectChangeAt> track_effect_changes_at(const SongTrack& track);

// One byte per space: the volume in force there (the track volume, then from every Volume
// change on its value; both capped at 127).
std::vector<std::uint8_t> track_volume_per_space(const SongTrack& track);

// Open pitches of strings [a, b): standard pitch + tuning offset.
std::vector<std::int16_t> track_string_pitches(const SongTrack& track, std::uint64_t a, std::uint64_t b);

// Open pitches of strings [a, b) as played: plus `transpose`, except on drum tracks.
std::vector<std::int16_t> open_pitches_played(const SongTrack& track, std::uint64_t a, std::uint64_t b);

// Open pitches of strings [a, b) plus `transpose`, on every track.
std::vector<std::int16_t> open_pitches_transposed(const SongTrack& track, std::uint64_t a, std::uint64_t b);

// The sounding pitches (open pitch + fret) of the `Fret` cells of strings [a, b) of the
// space, in string order.
std::vector<std::int16_t> space_note_pitches(const SongTrack& track, std::uint64_t space, std::uint64_t a,
                                             std::uint64_t b);

// The frets of 1 or more of the `Fret` cells of strings [a, b) of the space, in string order.
std::vector<std::uint32_t> space_nonzero_frets(const SongTrack& track, std::uint64_t space, std::uint64_t a,
                                               std::uint64_t b);

// The spaces of [a, e), ascending, holding a `Fret` cell (fret 0 counts) on the track's strings.
std::vector<std::uint32_t> spaces_with_fretted_notes(const SongTrack& track, std::uint64_t a, std::uint64_t e);

// True for a drum track: its `drums` flag is set or it plays on MIDI channel 9.
bool is_drum_track(const SongTrack& track);

}  // namespace ortle::core
