// Clip-launcher slots for the session tests: a clip "sc-{row + 1}" on a row, and a project's
// session track that gets it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ortle/project/root/project.hpp"

namespace ortle::desktop::testing {

inline project::SlotClip slot(std::uint32_t row, project::SlotContent content, double length = 16) {
    project::SlotClip c;
    c.id = "sc-" + std::to_string(row + 1);
    c.row = row;
    c.name = "Clip";
    c.length = length;
    c.content = std::move(content);
    return c;
}

// Adds the clip to the session track of `track`, making that track when the session has none.
inline void put(project::Project& p, std::string track, project::SlotClip clip) {
    for (project::TrackSlots& t : p.arrangement.session.tracks)
        if (t.track == track) {
            t.clips.push_back(std::move(clip));
            return;
        }
    p.arrangement.session.tracks.push_back(project::TrackSlots{std::move(track), {std::move(clip)}, {}});
}

}  // namespace ortle::desktop::testing
