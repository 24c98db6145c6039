#pragma once
// One point set on or removed from any automation lane, the lane named by its LaneRef: a tab
// track's (by position), a MIDI track's, an audio track's, a bus's, the master's or a send's.
// Each kind's change takes the road and the checks its lane always took, in the same order and
// with the same sentences:
// - a tab lane changes the set-ups in place; "No track {}." (the position plus one) and the value
//   and space checks run under Docs before the snapshot;
// - a MIDI lane reads the open song's space count first under a hold of Docs of its own ("No song
//   is open."), then changes a working copy of the arrangement;
// - audio, bus and master lanes change a working copy of the arrangement; an audio lane without an
//   effect is the track's own gain or pan lane, which takes no value check;
// - a send lane takes the full frame, as its bus is checked against the routing.
// A change of an effect's lane is checked against the engine's catalogue. Each changing call
// makes its own undo step and the engine push follows; a refusal changes nothing.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/payloads/lane_ref.hpp"

namespace ortle::document {

// Where a point stands: tab and MIDI lanes are placed on the grid by space, the audio, bus,
// master and send lanes in seconds.
struct LaneSpace {
    std::uint32_t space = 0;
};
struct LaneTime {
    double at = 0;
};
using LanePosition = std::variant<LaneSpace, LaneTime>;

// Sets the point at `at` on `lane` to `value` (a ramp into it when `ramp`); with `from`, the
// point standing there is removed as well (a point moved). A position of the other form than the lane's is
// refused ("Tab and MIDI lanes are placed by space." / "This lane is placed by time.") before
// anything is read.
base::Result<DocumentView> set_lane_point(Docs& docs, const project::LaneRef& lane, LanePosition at, float value,
                                          bool ramp, std::optional<LanePosition> from = std::nullopt);

// Removes the point at `at` from `lane` (nothing when none stands there, still one view).
base::Result<DocumentView> remove_lane_point(Docs& docs, const project::LaneRef& lane, LanePosition at);

// The effect lanes' value check over the catalogue (check_automation_value).
project::EffectValueCheck catalogue_value_check(std::vector<EffectInfo> catalogue);

// Each tab track's count of spaces, in the song's order.
std::vector<std::uint32_t> track_space_counts(const core::Song& song);

}  // namespace ortle::document
