#pragma once
// Resolving where a groove comes from into a checked groove: a swing setting, the notes of a
// MIDI clip, the hits heard in an audio clip, or a groove given whole. Grooves taken from clips
// default to the length of the bar that holds their first hit. Nothing is changed.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/groove/groove.hpp"

namespace ortle::project {

// The hits heard in an audio clip's take, at song positions: given the clip's track, the clip
// and its take, once groove_of_source has found and checked them. Reading the take and placing
// its hits on the song need the running engine's tempo map, so the reader lives with the caller.
using AudioHitsReader =
    std::function<base::Result<std::vector<GrooveHit>>(const AudioTrack&, const AudioClip&, const Take&)>;

struct GrooveContext {
    std::vector<double> bar_starts;  // ascending from 0, the song's end last
    AudioHitsReader audio_hits;      // empty while no audio engine runs
};

// The length of the bar that holds position x: with c the count of bar starts at or before
// x + 0.000000001, start[c] − start[c−1] when 0 < c < the count and that is at least one
// space; 16 in every other case.
double bar_length_at(std::span<const double> bar_starts, double x);

// The velocity of a hit of `level` beside the loudest `loudest`: a 40 dB range below the
// loudest (127) down to 1, rounded halves away from zero.
std::uint8_t level_velocity(double level, double loudest);

// The checked groove of the source, or the sentence of its first fault.
base::Result<Groove> groove_of_source(const Arrangement& arrangement, const GrooveSource& source,
                                      const GrooveContext& context);

}  // namespace ortle::project
