#pragma once
// The piano roll's note tools on the chosen notes of one MIDI clip: quantise, transpose,
// velocity, nudge, length (fixed or legato), delete and groove. A tool works on a copy of the
// clip's notes, the whole clip is checked afterwards, and a refusal leaves the arrangement as
// it was; after a tool the notes are in start order, then key order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/groove/groove_source.hpp"
#include "ortle/project/payloads/note_tool.hpp"

namespace ortle::project {

// Applies the tool to the chosen notes (indices into the clip's notes, in the order given; none
// chosen: every note). The groove tool resolves its source through `context` first, and its
// sentence wins; then "No MIDI clip {}.", "A chosen note no longer exists.", the tool's own
// sentences ("Choose a grid.", "A note would go past the MIDI range (key {}).", "Choose a
// length.") and the clip check's.
base::Result<void> apply_note_tool(Arrangement& arrangement, std::string_view clip_id,
                                   const std::vector<std::uint64_t>& chosen, const NoteTool& tool,
                                   const GrooveContext& context);

}  // namespace ortle::project
