#pragma once
// Helpers shared by the edit appliers: the position limit of single-space edits and the
// track's effect changes as absolute positions.

#include "ortle/base/result.hpp"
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

// One effect change at an absolute space.
struct AbsoluteEffectChange {
    std::uint64_t position = 0;
    std::uint16_t kind = 0;
    std::uint16_t value = 0;
};

// The track's effect changes with absolute positions, in list order.
std::vector<AbsoluteEffectChange> absolute_effect_changes(const SongTrack& track);

// Stores changes back: stable-sorted by position and written as distances (capped at 65535),
// the reserved word 2.
void store_effect_changes(SongTrack& track, std::vector<AbsoluteEffectChange> changes);

}  // namespace ortle::core::detail
