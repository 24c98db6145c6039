#pragma once
// Played notes written as tablature: a chord placed on the strings of a tab track (each key on
// the free string whose fret plays it best near the hand's position, drum keys on the string of
// their kit piece), and timed notes snapped to a grid of spaces and placed chord by chord.
// MIDI step entry writes one chord at the cursor with these, MIDI recording into tab a whole
// performance, and the transcription of an audio take into tab its detected notes. The result is
// a list of edit ops for the edit path; nothing here changes the song.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/song/song.hpp"

namespace ortle::desktop {

// A played key and its velocity.
struct ChordNote {
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    friend bool operator==(const ChordNote&, const ChordNote&) = default;
};

// A key mapping chosen by the caller (key → key).
using KeyRemap = std::map<std::uint8_t, std::uint8_t>;

// Notes played below this velocity are written with the soft mark "(".
inline constexpr std::uint8_t kSoftBelow = 48;

// Electronic drums' keys as General MIDI kit pieces: 22 → 42, 26 → 46, 39 → 38, 58 → 43.
std::uint8_t remap_drum_key(std::uint8_t key);

// The key through the caller's map, then on drum tracks through remap_drum_key.
std::uint8_t remapped_key(std::uint8_t key, const KeyRemap* remap, bool drum);

struct StringFret {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
    friend bool operator==(const StringFret&, const StringFret&) = default;
};

// The free string (bit j of `free` set) that plays the key at a fret of 0 to 24 and is best:
// on drum tracks the smallest fret × 100 + string, on other tracks the smallest
// 2 × |hint − fret| + fret + (strings − string) / 3 in whole numbers; ties keep the lower string.
// None when no free string can play it.
std::optional<StringFret> best_string_for_key(std::uint8_t key, std::uint8_t free, const core::SongTrack& track,
                                              bool drum, std::uint32_t hint);

// Places the chord on the track's strings, highest key first: a setNote op for each key that
// found a string (on drum tracks a key without an open string goes to an open string of its kit
// piece's group when one has one), with a setTechnique "(" op after it for a soft note; on other
// tracks the hint follows each placed fret. The count of keys that found no string.
std::uint64_t place_chord_on_strings(const core::SongTrack& track, std::uint64_t track_index, std::uint64_t space,
                                     std::vector<ChordNote> chord, std::uint32_t& hint,
                                     std::vector<core::editjson::EditJson>& ops);

// A timed note (ticks, 240 a space); only these fields of a recorded event are read.
struct TimedNote {
    double time = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

struct TabNotes {
    std::vector<core::editjson::EditJson> ops;
    std::uint64_t skipped = 0;  // notes outside the track, off the grid or without a string
};

// The notes on the tab track `track_index`: each key remapped, its time snapped to the grid (G
// spaces, 1 for 0; nearest multiple, halves away from zero) and put on the nearest space start
// (a tie keeps the earlier space) when that lies within 240 × G ticks; one chord a space (a key
// again in a space is dropped without being counted), placed in space order with the hint
// carried from space to space. No clear op: what the spaces held stays but on the strings that
// take a new note. "No track {}." (the index + 1) for an index past the tab tracks.
base::Result<TabNotes> recorded_notes_to_tab(const core::Song& song, std::uint64_t track_index,
                                             std::span<const TimedNote> notes, std::uint32_t grid,
                                             const KeyRemap* remap);

// The number of setNote ops of a list.
std::uint64_t count_set_notes(std::span<const core::editjson::EditJson> ops);

}  // namespace ortle::desktop
