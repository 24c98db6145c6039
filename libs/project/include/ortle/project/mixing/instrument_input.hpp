#pragma once
// The audio input of a plug-in instrument: the channel (tab track, MIDI track, audio track or
// bus) whose sound a tab or MIDI track's plug-in instrument hears.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

// Sets (or with none clears) the input of the tab-track set-up or MIDI track with the id `track`.
// Refuses, in this order: "No track or bus {}." (a source naming no set-up, MIDI track, audio
// track or bus), "No track {}." (the track), "Only a plugin instrument can take another
// channel's sound as its input." (clearing too). Whether the input feeds back is the caller's check.
base::Result<void> apply_instrument_input(Arrangement& arrangement, std::vector<TrackSetup>& setups,
                                          std::string_view track, const std::optional<std::string>& source);

}  // namespace ortle::project
