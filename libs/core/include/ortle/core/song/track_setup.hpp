#pragma once
// What the song queries read of the project's set-up record of one tablature track.

#include <optional>
#include <string>

namespace ortle::core {

// The project's set-up of one tablature track, at the same index as the song's track.
struct TrackSetup {
    std::optional<std::string> name;  // the track's name, used as stored when it holds a non-blank
};

}  // namespace ortle::core
