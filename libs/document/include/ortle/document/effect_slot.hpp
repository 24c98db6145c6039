#pragma once
// The effect slot of an audio track that the effect parameter and bypass commands name.

#include <cstddef>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/audio/audio_track.hpp"

namespace ortle::document {

// The position in `tracks` of the first audio track whose id is `track` exactly, when it has an
// effect at `slot`. Refuses with "No audio track {track}." when no track has the id, and with
// "No such effect." when the track has no effect at that slot.
base::Result<std::size_t> find_audio_track_slot(const std::vector<project::AudioTrack>& tracks, std::string_view track,
                                                std::size_t slot);

}  // namespace ortle::document
