#pragma once
// Helpers shared by the edit appliers: the position limit of single-space edits and storing a
// track's effect changes back from absolute spaces.

#include "ortle/base/result.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ortle::core::detail {

// A zero-based index as the one-based number that sentences show (index + 1, without wrapping).
std::string one_based(std::uint64_t index);

// Single-space edits refuse a space more than this many spaces past the track's end.
inline constexpr std::uint64_t kPositionSlack = 4096;

// Refuses a space beyond the track's end plus the slack, or one whose track would outgrow the
// most spaces a track can hold.
base::Result<void> check_single_space(const SongTrack& track, std::uint64_t space);

// Stores changes (as `track_effect_changes_at` reads them) back: stable-sorted by space and
// written as distances (capped at 65535), the reserved word 2.
void store_effect_changes(SongTrack& track, std::vector<EffectChangeAt> changes);

}  // namespace ortle::core::detail
