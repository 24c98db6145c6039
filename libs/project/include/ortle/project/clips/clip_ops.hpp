#pragma once
// A batch of clip operations (clip_op.hpp) applied to an arrangement all or none: moves,
// copies, trims, splits, deletes, joins and range clears of audio and MIDI clips, in list
// order, each on what the ones before left. Moved and copied clips then cut the other clips they
// cover on their tracks (never each other), every track's clips are sorted by start, and the
// tracks the batch changed are checked. The answer names the clips the batch produced.

#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/clips/clip_op.hpp"

namespace ortle::project {

// A clip named to the front end: kind "audio" or "midi", the track that holds it and its id.
struct ClipRef {
    std::string kind;
    std::string track;
    std::string clip;
    friend bool operator==(const ClipRef&, const ClipRef&) = default;
};

// Applies the operations to the arrangement and answers the clips they produced (moved or
// copied clips, both parts of each split, joined clips) that still exist, in the order made.
// The first refusal ends the batch; the arrangement may then be half-changed, so callers run
// it on a working copy. Sentences: "No audio track {}.", "No MIDI track {}.", "No clip {}.",
// "No MIDI clip {}.", "A clip needs a start.", "A clip can't be shorter than nothing.", "The
// recording {} is missing.", the join's sentences, and for a changed track that fails the clip
// check "Those clips would land on each other.", "An audio clip can't reach past the end of its
// recording." or the check's problems joined by single spaces.
base::Result<std::vector<ClipRef>> apply_clip_ops(Arrangement& arrangement, const std::vector<ClipOp>& ops);

// Whether the track the reference names (an audio track for kind "audio", else a MIDI track)
// holds a clip with its id.
bool clip_ref_exists(const Arrangement& arrangement, const ClipRef& ref);

}  // namespace ortle::project
