#pragma once
// The two time converters of chord detection over clips: a MIDI clip's positions in song spaces
// to the time playback first reaches them, and an audio clip's song seconds as they are. Both
// only read; neither allocates beyond the play-order lookup nor fails.

#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

// The seconds at which playback first reaches song position `spaces` (240 ticks a space); a
// position the play order never reaches is taken as a played position itself.
double space_to_played_seconds(const Timeline& timeline, double spaces);

// The time given, bit for bit (NaN, -0.0 and infinities included).
double seconds_unchanged(double seconds);

}  // namespace ortle::audio
