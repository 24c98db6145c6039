#pragma once
// The section-rig step: set_section_rig puts a rig on the section that starts at a space, for one
// audio track, or takes the track's rig off it, as one undoable change of the arrangement. The
// resolution of the rig (audio/section_rigs.hpp) refuses before anything changes; the change
// itself clears the joinable mark first, even when it then fails.

#include <cstdint>
#include <optional>
#include <string>

#include "app/document_names.hpp"
#include "args/argument_records.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/arrangement/section.hpp"

namespace ortle::desktop {

// One change of a section's rigs: the section's first space, the track, and the rig to store
// (none: the track's rig is taken off).
struct SectionRigRequest {
    std::uint32_t space = 0;
    std::string track;
    std::optional<project::SectionRig> rig;
};

// On the first section starting at the space ("There is no section there." otherwise), every rig
// of the track removed and the new rig appended, so a replaced rig moves last. A result equal to
// the project before records nothing; otherwise the change is installed with unique ids and
// effect ids, one undo step (at most 50) and the next change id. Clears the joinable mark always.
base::Result<void> apply_section_rig(OpenDocument& document, const SectionRigRequest& request);

// set_section_rig's body under Docs: the rig resolved and applied, then the song pushed to the
// engine (changed or not) and the view answered; `document-changed` only when the stamp moved.
base::Result<DocumentView> section_rig_step(Docs& docs, std::uint32_t space, const std::string& track,
                                            const std::optional<RigIn>& rig);

// set_section_rig.
void register_section_rig_commands(CommandSet& commands);

}  // namespace ortle::desktop
