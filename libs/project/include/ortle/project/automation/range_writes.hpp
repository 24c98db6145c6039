#pragma once
// The replacement of stretches of automation lanes by freshly written points: for each edit in
// turn, the lane's points inside the closed window from − 1e-6 … to + 1e-6 are removed and the
// edit's points are written as new points of the lane (tab and MIDI lanes round their positions
// to whole spaces, halves away from zero). Of two written points at one position the later one
// stays, and a written point outside the window replaces only the lane's point at its own
// position. The first refusal ends the call, and the caller throws its working copy away.
//
// Each edit costs O(n log n) in the points of its list and the points it writes: the written
// points are checked one by one in order, then put in place with one pass and one stable sort.

#include <cstdint>
#include <span>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/payloads/automation_payloads.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

inline constexpr std::string_view kRangeBackwards = "An automation range must run forwards.";

// `track_space_counts`: the space count of each song track, by position (its length is the
// number of song tracks); `song_space_count`: the song's whole count.
base::Result<void> write_automation_ranges(std::vector<TrackSetup>& setups, Arrangement& arrangement,
                                           std::span<const std::uint32_t> track_space_counts,
                                           std::uint32_t song_space_count, std::span<const RangeEdit> edits,
                                           const EffectValueCheck& check);

// The space a fractional position of a tab or MIDI lane is written at: the nearest whole
// number, halves away from zero, held within 0 … 4294967295 (the position is finite and not
// below 0).
std::uint32_t written_space(double at);

}  // namespace ortle::project
