#pragma once
// The MIDI clip commands' operations on a working copy of the arrangement: removing, changing
// (moving to another track included) and copying a clip, and the test of whether a slot
// clip's content fits a track. Placement as `check_midi_clip_place` (midi_ops.hpp) says; a
// track keeps its clips in start order.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/payloads/track_patches.hpp"
#include "ortle/project/session/slot_content.hpp"

namespace ortle::project {

// Where a MIDI clip is: its track's index and its index in that track's clips.
struct MidiClipPlace {
    std::size_t track = 0;
    std::size_t clip = 0;
};

// The first clip with that id (MIDI tracks in order, clips in order); "No MIDI clip {}.".
base::Result<MidiClipPlace> find_midi_clip_place(const Arrangement& arrangement, std::string_view id);

// Takes the clip out of its track. "No MIDI clip {}.".
base::Result<void> remove_midi_clip(Arrangement& arrangement, std::string_view id);

// Gives the clip the patch's start, length and muted flag and moves it to the patch's track;
// its own span is skipped by the place check. Sentences: "No MIDI clip {}.", "No MIDI track
// {}.", then the place check's.
base::Result<void> patch_midi_clip(Arrangement& arrangement, std::string_view id, const MidiClipPatch& patch);

// A copy of the clip (notes, controller moves and muted flag) at `start` on `track` (none: the
// clip's own track) under a new "mc-" id, which it answers. The source clip counts in the
// place check like any other. Sentences: "No MIDI clip {}.", "No MIDI track {}.", then the
// place check's.
base::Result<std::string> copy_midi_clip(Arrangement& arrangement, std::string_view id, double start,
                                         const std::optional<std::string>& track);

// Whether slot content fits the track: audio content on an audio track holding its take, MIDI
// content on a MIDI track, tab content on one of `tab_ids`; otherwise "That clip can't go on
// that track (audio clips need one of its takes, MIDI clips a MIDI track, tab clips a tab track).".
base::Result<void> midi_clip_in_tracks(const Arrangement& arrangement, const std::vector<std::string>& tab_ids,
                                       std::string_view track, const SlotContent& content);

}  // namespace ortle::project
