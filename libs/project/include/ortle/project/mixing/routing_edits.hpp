#pragma once
// The routing changes the mixer's matrix makes: a track's whole routing replaced, and one cell
// (a source's output to a destination, or its send to a bus) set or cleared. Both change the
// given copies and may leave part of the change there when they refuse (callers work on copies);
// the bus-loop and engine checks are the caller's, after the change.

#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/payloads/track_patches.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

// The destination id that stands for the master in a cell.
inline constexpr std::string_view kMasterDestination = "master";

// The routing of the tab-track set-up, audio track or MIDI track with the id (searched in that
// order, first match); nullptr when none has it. Buses are not searched.
Routing* track_routing(Arrangement& arrangement, std::vector<TrackSetup>& setups, std::string_view id);

// Replaces the track's routing. Sends given without automation take the points of the track's
// current send to the same bus. Refuses, in this order, with "No bus or hardware output {}."
// (an output that is neither a bus nor "hw:0".."hw:7"; "master" too), "No bus {}." (a send's bus),
// "Two sends to {}.", "Send levels go up to +12 dB." (NaN, +∞ or above 12) and "No track {}.".
base::Result<void> apply_routing(Arrangement& arrangement, std::vector<TrackSetup>& setups, std::string_view track,
                                 Routing routing);

// Changes the cell of the source and the destination ("master" for the master). A bus source
// changes only its output, through the bus patch ("Buses don't have sends; route the bus's
// output instead." when the patch has a send, null included). A track's output is changed
// first, then its send to the destination is removed and, for a send object, appended at the end
// ("Sends go to buses." for the master or a hardware pair); the result goes through
// apply_routing. "No track {}." for a source that is neither.
base::Result<void> apply_cell_patch(Arrangement& arrangement, std::vector<TrackSetup>& setups,
                                    std::string_view source, std::string_view dest, const CellPatch& patch);

}  // namespace ortle::project
