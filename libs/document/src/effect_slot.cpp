/*
 * Finds an audio track's position by id and checks that its chain reaches the given slot; the
 * first track with that id decides, even if a later one shares it.
 */
#include "ortle/document/effect_slot.hpp"

#include "ortle/base/format.hpp"

namespace ortle::document {

base::Result<std::size_t> find_audio_track_slot(const std::vector<project::AudioTrack>& tracks, std::string_view track,
                                                std::size_t slot) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].id != track) continue;
        if (slot < tracks[i].effects.size()) return i;
        return base::fail("No such effect.");
    }
    return base::fail(base::fill("No audio track {}.", track));
}

}  // namespace ortle::document
