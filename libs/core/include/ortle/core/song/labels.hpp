#pragma once
// Texts that label tracks, strings and cells, and the per-track summary of the song package.

#include "ortle/core/song/general_midi.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/core/song/track_setup.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::core {

// The name, category, string names and string count of one track.
struct TrackSummary {
    std::string name;
    std::string_view category;  // "drums", "guitar", "bass" or "other"
    std::vector<std::string> string_names;
    std::uint8_t string_count = 0;

    bool operator==(const TrackSummary&) const = default;
};

// The cell for a plain-text tab: its printable technique letter, then "x" (muted), "*" (stop)
// or the fret in decimal; an empty cell without letter gives "".
std::string cell_text(const SongTrack& track, std::uint64_t space, std::uint64_t string);

// "Track {n} - {General MIDI name}", or "Track {n} - Drums" for a drum track; n = index + 1.
std::string track_label(const SongTrack& track, std::uint64_t index);

// The open pitch of the string (0-7): in decimal when the track displays MIDI numbers, else
// its note name without octave, with sharps or flats as asked.
std::string string_label(const SongTrack& track, std::uint64_t string, bool use_flats);

// One summary per track of the song; track i counts as index first_index + i, which also picks
// its set-up (a non-blank set-up name wins over the track label).
std::vector<TrackSummary> track_summary(const Song& song, std::uint64_t first_index,
                                        std::span<const TrackSetup> setups);

}  // namespace ortle::core
