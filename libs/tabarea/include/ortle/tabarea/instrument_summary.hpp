#pragma once
// The short instrument text of a song: which of "Guitar", "Bass" and "Drums" its tracks hold.

#include <string>

#include "ortle/core/song/song.hpp"

namespace ortle::tabarea {

// "Guitar", "Bass" and "Drums", those that occur, in that order, joined by " · ". A drum track
// counts as Drums; any other track as Bass when its General MIDI program is 32–39, else as
// Guitar. A song without tracks gives "".
std::string instrument_summary(const core::Song& song);

}  // namespace ortle::tabarea
