#pragma once
// Bringing songs of older song-file formats into the current form, and writing bar lists.

#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"

#include <span>

namespace ortle::core {

// Replaces the song's bars by the bars between consecutive lines (in position order, as
// `bar_line_map` gives them); lines at one position collapse. A double bar or open repeat on
// the last line and a closing repeat on the first are dropped. Never fails.
void set_bar_list(Song& song, std::span<const BarLine> lines);

// Upgrades a song of format 113 or below in place to the current format: a bar list, effect
// changes instead of old effect letters (below 113), valid time-region pairs on every track
// and reset header fields. A song of format 114 or above is left untouched. Never fails.
void upgrade_song_format(Song& song);

}  // namespace ortle::core
