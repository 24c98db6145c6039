#pragma once
// Views of imported score tracks that the score reader tests compare with what a file holds.

#include <vector>

#include "ortle/core/import/score.hpp"

namespace ortle::core::testing {

// The tick of every note of the track, in the track's order.
std::vector<double> ticks_of(const ScoreTrack& track);

}  // namespace ortle::core::testing
