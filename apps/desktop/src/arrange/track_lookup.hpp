#pragma once
// Finding an arrangement's audio track and a track's take by id, for the commands and writers
// that read them (the project library's own finder, find_audio_track, is for editing).

#include <string_view>

#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::desktop {

// The arrangement's audio track of that id (the first), or null.
inline const project::AudioTrack* find_audio_track(const project::Arrangement& arrangement, std::string_view id) {
    for (const project::AudioTrack& track : arrangement.audio_tracks)
        if (track.id == id) return &track;
    return nullptr;
}

// The take of `track` that a clip names (the first of that id), or null.
inline const project::Take* take_of(const project::AudioTrack& track, std::string_view id) {
    for (const project::Take& take : track.takes)
        if (take.id == id) return &take;
    return nullptr;
}

}  // namespace ortle::desktop
