#pragma once
// The clip lookups and refusal the clip edits share.

#include <string>

#include "ortle/base/format.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/audio/audio_track.hpp"

namespace ortle::project::detail {

// The track's clip of that id, or null.
inline AudioClip* find_clip(AudioTrack& track, const std::string& id) {
    for (AudioClip& c : track.clips)
        if (c.id == id) return &c;
    return nullptr;
}

// The refusal of an edit to a clip that is not there.
inline base::Result<void> no_clip(const std::string& id) { return base::fail(base::fill("No clip {}.", id)); }

}  // namespace ortle::project::detail
