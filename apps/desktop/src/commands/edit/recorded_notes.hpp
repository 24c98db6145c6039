#pragma once
// Timed notes into tab edit ops: the notes a MIDI recording captured, or the pitches a take's
// transcription heard, snapped to a grid of spaces, gathered into one chord per space of the
// track, and placed on strings and frets. The ops are the edit JSON objects the `edit` command
// takes (setNote, and setTechnique "(" for a soft note); nothing is applied here.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

// One timed note: the song position in ticks (240 a space), the MIDI key and its velocity.
struct KeyEvent {
    double tick = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// A key and its velocity in a chord.
using ChordKey = std::pair<std::uint8_t, std::uint8_t>;

// Key remapping of the caller's choice (from key to key); empty for none.
using KeyRemap = std::map<std::uint8_t, std::uint8_t>;

// The ops and the count of notes that found no place (outside the track, too far from every
// space start, or no string that can play them).
struct NotesAsTab {
    std::vector<json::Value> ops;
    std::uint64_t skipped = 0;
};

// An electronic drum kit's keys as General MIDI drums: 22 → 42, 26 → 46, 39 → 38, 58 → 43.
std::uint8_t remap_drum_key(std::uint8_t key);

struct StringFret {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
    friend bool operator==(const StringFret&, const StringFret&) = default;
};

// The free string that plays the key best: frets 0 to 24 only; on drum tracks the lowest fret,
// then the lowest string; elsewhere the lowest 2 × |hint − fret| + fret + (n − string) / 3
// (integer division), the lower string on a tie. None when no free string can.
std::optional<StringFret> best_string_for_key(std::uint8_t key, const std::array<bool, 8>& used,
                                              const core::SongTrack& track, bool drum, std::uint32_t hint);

// Places a chord at a space of the track (highest key first), appending its ops; a drum key
// without a fret-0 string tries the other keys of its drum group. `hint` is the fret the
// placement stays near; it becomes the last placed fret (never on drum tracks). The count of
// keys that found no string.
std::uint64_t place_chord_on_strings(const core::SongTrack& track, std::uint64_t track_index, std::uint64_t space,
                                     std::vector<ChordKey> chord, std::uint32_t& hint, std::vector<json::Value>& ops);

// The notes as ops on tab track `track` of the song: each note's tick rounded to the grid
// (`grid` spaces, 0 counting as 1), joined to the nearer of the track's space starts around it
// (the earlier on a tie) when that start lies less than a grid step away; one key once a space;
// the chords placed in space order with the fret hint carried over. "No track {}." (index + 1)
// for a track past the song's.
base::Result<NotesAsTab> recorded_notes_to_tab(const core::Song& song, std::uint64_t track,
                                               std::span<const KeyEvent> notes, std::uint32_t grid,
                                               const KeyRemap& remap);

}  // namespace ortle::desktop
