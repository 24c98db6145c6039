#pragma once
// The changes the mixer makes to audio tracks and their lanes: a new track, a new track's lane
// beside its tab track, removal, and the audio-track patch.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/payloads/track_patches.hpp"

namespace ortle::project {

// Appends an audio track with the next free "a-" id, the trimmed name ("Audio {}", the count of
// tracks before plus 1, when blank), the link given and the new-track defaults. A lane list that
// is not empty gets its lane: at the end, or when linked after the last lane (from the end) that
// is the linked tab lane or an audio lane linked to the same tab track. Answers the new id.
std::string new_audio_track(Arrangement& arrangement, std::string_view name, std::optional<std::string> linked_track);

// The lanes brought in line (sync_lanes) with `lane` moved after the tab lane of `tab_id` and the
// audio and MIDI lanes right below it; at the end without that tab lane.
void insert_track_lane(Arrangement& arrangement, const Lane& lane, std::string_view tab_id,
                       const std::vector<std::string>& setup_ids);

// Removes every audio track with the id and its lanes; references elsewhere (groups, launcher
// rows) and take files stay. "No audio track {}." when none has it.
base::Result<void> remove_audio_track(Arrangement& arrangement, std::string_view id);

// Applies the patch to the first audio track with the id in the order name, color, linkedTrack,
// guide, input, monitor, mix, effects (then fxAutomation keeps "mix" and the new chain's effects,
// and plug-in state keys that cannot name a state are cleared). "No audio track {}." or "Mix
// levels must be numbers."; the arrangement may then hold part of the patch.
base::Result<void> apply_audio_track_patch(Arrangement& arrangement, std::string_view id, const AudioTrackPatch& patch);

}  // namespace ortle::project
