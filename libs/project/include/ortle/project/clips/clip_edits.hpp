#pragma once
// Edits of single audio clips of one audio track: splitting a clip in two, deleting it and
// changing its placement, gain, fades and mute; the copy and equality of an audio track those
// edits compare with; and the id a copied take gets. Each edit changes a copy of the track,
// sorts its clips by start (stably, in the total order of floats), checks it with
// check_track_clips and only then puts it in place: a refusal leaves the arrangement as it was.

#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/payloads/track_patches.hpp"

namespace ortle::project {

// The room a split leaves on both sides of the cut, in seconds.
inline constexpr double kSplitMargin = 0.0001;

// Splits the clip at song time `at`: the clip keeps the part before (its fade-in, no fade-out),
// a new clip ("clip-" and the next number over every audio track) gets the part after (its
// fade-out, no fade-in); a reversed clip's parts read the other ends of the stretch. Sentences:
// "No audio track {}.", "No clip {}.", "Split inside the clip." (less than 0.0001 s of room on a
// side), the clip check's problems.
base::Result<void> split_clip_op(Arrangement& arrangement, const std::string& track, const std::string& clip,
                                 double at);

// Removes every clip of the track with that id. Sentences: "No audio track {}.", "No clip {}.",
// the clip check's problems.
base::Result<void> delete_clip_op(Arrangement& arrangement, const std::string& track, const std::string& clip);

// Applies the given fields of the patch to the first clip with that id: start at least 0, gain
// within -60..24 dB, fades at least 0; offset and length as given (the clip check refuses what
// does not fit the take). Sentences: "No audio track {}.", "No clip {}.", the check's problems.
base::Result<void> update_clip_op(Arrangement& arrangement, const std::string& track, const std::string& clip,
                                  const ClipPatch& patch);

// A deep copy of every field of the track.
AudioTrack clone_audio_track(const AudioTrack& track);
// Every field equal; numbers compare as numbers (a NaN is never equal).
bool audio_track_eq(const AudioTrack& a, const AudioTrack& b);

// `prefix` and one more than the largest number after it in the id of any take of any of the
// tracks (the next free id of those takes); the prefix and 1 when none has one.
std::string next_take_id(std::string_view prefix, const std::vector<AudioTrack>& tracks);

}  // namespace ortle::project
