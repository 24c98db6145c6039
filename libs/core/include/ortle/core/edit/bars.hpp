#pragma once
// Cutting and lengthening a song along its bar lines, as the bar edits do.

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ortle::core {

// The most bars a song can hold: the song file stores the bar count in 16 bits.
inline constexpr std::uint32_t kMaxBars = 65535;

// The refusal for an edit that would give the song more than kMaxBars bars.
std::string too_many_bars_sentence();

// Cuts the song at position c: keeps the bar lines up to c and, on every track, the spaces that
// start before c in song time (with their velocities and effect changes). Never fails.
void truncate_song(Song& song, std::uint32_t c);

// Appends empty spaces to every track whose time length is below `end` spaces, enough to reach
// it; never shortens. Refuses, changing nothing, when a track would outgrow kMaxTrackSpaces.
base::Result<void> extend_tracks_to_length(std::vector<SongTrack>& tracks, std::uint32_t end);

}  // namespace ortle::core
