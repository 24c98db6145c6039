#pragma once
// bounce_track: one tab, MIDI or audio track rendered offline over the whole song and added as
// a new audio track (one take, one clip from 0 s), as one undo step. The body runs on the
// blocking lane. Locks: Docs for the target, released; Audio while the render set-up is
// captured; none while rendering; Docs again for the new track, Audio inside the engine push.

#include <string>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"
#include "export/export_cancel.hpp"
#include "export/track_bounce.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

// The target, the render set-up and the job; a cancel flag of the render's own, the render with
// `export-progress` labelled "Bounce"; the silence check; the new track. Sentences: "No song is
// open.", "No track {}.", "Nothing to bounce.", "Bounce cancelled.", "{} is silent: nothing to
// bounce.", kBounceTooLarge, the render's and add_bounced_track's.
base::Result<BounceResult> bounce_track(const App& app, Docs& docs, Audio& audio, ExportCancel& cancel,
                                        const std::string& track, bool mute_source);

// Registers bounce_track (ExportCancel is managed by the export commands).
void register_bounce_commands(CommandSet& commands);

}  // namespace ortle::desktop
