#pragma once
// Re-spacing a stretch of a track for the time-region edits.

#include "ortle/base/result.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>

namespace ortle::core {

// Turns every group of h spaces of [from, to) into a group of g spaces marked with `pair`,
// keeping notes, letters, texts, velocities and effect changes at the matching places
// ((to - from) must be a multiple of h). Refuses, changing nothing, when two non-empty spaces
// would land on one new space or the track would outgrow kMaxTrackSpaces.
base::Result<void> respace_time_region(SongTrack& track, std::uint64_t from, std::uint64_t to, std::uint64_t h,
                                       std::uint64_t g, TimeRegionPair pair);

}  // namespace ortle::core
