#pragma once
// Track groups: tab tracks, audio tracks and MIDI tracks whose level, mute and solo changes can
// be linked and which share a gain. A track is a member of at most one group through these
// changes. They change the given copy and may leave part of a change there when they refuse
// (callers work on copies).

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/payloads/track_patches.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

// The range a group's gain is kept to, in dB.
inline constexpr float kGroupGainMin = -60.0f;
inline constexpr float kGroupGainMax = 12.0f;

// Whether a tab-track set-up, audio track or MIDI track has the id.
bool track_exists(std::span<const TrackSetup> setups, const Arrangement& arrangement, std::string_view id);

// Makes the ids (first occurrences, in order) the members of the group and takes them out of
// every other group. "No track {}." for an id of no track, then "No group {}.".
base::Result<void> set_group_members(Arrangement& arrangement, std::string_view group, std::span<const std::string> ids,
                                     std::span<const TrackSetup> setups);

// Appends a group with the next free "g-" id, the name trimmed ("Group {n}" when blank, n one
// more than the groups there are), every link on, 0 dB, and the members. Answers its id.
base::Result<std::string> new_track_group(Arrangement& arrangement, std::string_view name,
                                          std::span<const std::string> ids, std::span<const TrackSetup> setups);

// Members first (as set_group_members), then "No group {}."; a blank name leaves the name, ""
// clears the colour, the gain is kept to −60..12 dB.
base::Result<void> apply_group_patch(Arrangement& arrangement, std::string_view group, const GroupPatch& patch,
                                     std::span<const TrackSetup> setups);

// "No group {}." when no group has the id; the members are not touched.
base::Result<void> remove_track_group(Arrangement& arrangement, std::string_view group);

// The tracks a mix change reaches: the track with the change, then each other member of its
// group (the first whose members hold it) with the parts the group links, members reached by
// none left out.
std::vector<std::pair<std::string, MixChange>> linked_mix_changes(const Arrangement& arrangement,
                                                                  std::string_view track, const MixChange& change);

}  // namespace ortle::project
