#pragma once
// Stretches of automation lanes replaced by freshly written points, each lane named by its
// LaneRef (the edit's own): the recorder's write passes and the range command come this way. The
// whole list is one change under Docs: the songs' space counts are read under the same hold
// before the snapshot, the edits are written in turn on working copies of the set-ups and the
// arrangement (the full frame, as a send lane's bus is checked against the routing), and the
// first refusal ends the call with nothing changed, no step and no push. Each lane kind keeps its
// checks in their order and with their sentences (range_writes.hpp): a range that does not run
// forwards first; then a tab lane's "No track {}.", its value, position and track's end; a MIDI
// lane's track, position and the song's end; an audio, bus, master or send lane's owner, then
// each point's checks. An effect lane's values are checked against the engine's catalogue. A
// list that changed something is one undo step and the engine push follows every success.

#include <span>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/payloads/automation_payloads.hpp"

namespace ortle::document {

base::Result<DocumentView> replace_lane_ranges(Docs& docs, std::span<const project::RangeEdit> edits);

}  // namespace ortle::document
