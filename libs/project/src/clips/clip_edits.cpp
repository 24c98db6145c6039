/*
 * Splits, deletes and patches single clips, and supplies the track copy and take id helpers. The
 * three clip operations pass their change to edit_track, which runs it on a copy of the track,
 * then sorts and checks that copy before moving it into the arrangement. An error on the way
 * returns early and leaves the arrangement unchanged.
 */
#include "ortle/project/clips/clip_edits.hpp"

#include <algorithm>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "ortle/project/upkeep/ids.hpp"

#include "clip_lookup.hpp"

namespace ortle::project {

namespace {

using detail::find_clip;
using detail::no_clip;

// Finds the track, lets `change` edit a copy, sorts and checks it and puts it in place.
template <class Change>
base::Result<void> edit_track(Arrangement& arrangement, const std::string& track_id, Change change) {
    AudioTrack* track = find_audio_track(arrangement, track_id);
    if (!track) return base::fail(base::fill("No audio track {}.", track_id));
    AudioTrack copy = clone_audio_track(*track);
    ORTLE_TRY(change(copy));
    sort_clips_by_start(copy.clips);
    ORTLE_TRY(check_track_clips(copy));
    *track = std::move(copy);
    return {};
}

}  // namespace

base::Result<void> split_clip_op(Arrangement& arrangement, const std::string& track_id, const std::string& clip_id,
                                 double at) {
    // Ids are gathered from all tracks, not just this one, so the right half's new id is chosen
    // against every clip in the arrangement.
    std::vector<std::string> ids = audio_clip_ids(arrangement.audio_tracks);
    return edit_track(arrangement, track_id, [&](AudioTrack& track) -> base::Result<void> {
        AudioClip* clip = find_clip(track, clip_id);
        if (!clip) return no_clip(clip_id);
        const double s = clip->start;
        const double whole = clip->length;
        // Both halves must be longer than kSplitMargin; the negated form also refuses a NaN
        // position.
        if (!(s + kSplitMargin < at && at < s + whole - kSplitMargin))
            return base::fail("Split inside the clip.");
        const double u = at - s;
        // Starting from a full copy carries over the take, gain, mute and direction, so only what
        // the cut changes is set below.
        AudioClip right = *clip;
        right.id = next_audio_clip_id(ids);
        right.start = at;
        // Example: start 10, offset 2, length 8, split at 13. Forward, the right half gets offset
        // 5 and length 5. Reversed, it plays the low end of the stretch, so it keeps offset 2 and
        // the left half moves to offset 7 with length 3.
        if (!clip->reversed) right.offset = clip->offset + u;
        right.length = whole - u;
        // Neither half fades at the cut, so playback runs on across it without a dip.
        right.fade_in = 0;
        right.fade_out = std::min(clip->fade_out, whole - u);

        // The left half is changed only now, because the right half's values were read from the
        // unsplit clip.
        clip->length = u;
        clip->fade_out = 0;
        clip->fade_in = std::min(clip->fade_in, u);
        if (clip->reversed) clip->offset += whole - u;
        // Adding to the vector may move its elements and leave clip dangling, so this comes after
        // its last use.
        track.clips.push_back(std::move(right));
        return {};
    });
}

base::Result<void> delete_clip_op(Arrangement& arrangement, const std::string& track_id, const std::string& clip_id) {
    return edit_track(arrangement, track_id, [&](AudioTrack& track) -> base::Result<void> {
        // Only the clip goes; its take stays in the track's list.
        if (std::erase_if(track.clips, [&](const AudioClip& c) { return c.id == clip_id; }) == 0) return no_clip(clip_id);
        return {};
    });
}

base::Result<void> update_clip_op(Arrangement& arrangement, const std::string& track_id, const std::string& clip_id,
                                  const ClipPatch& patch) {
    return edit_track(arrangement, track_id, [&](AudioTrack& track) -> base::Result<void> {
        AudioClip* clip = find_clip(track, clip_id);
        if (!clip) return no_clip(clip_id);
        // std::max(x, 0.0) keeps a NaN out: the comparison is false and 0 is taken.
        const auto at_least_zero = [](double v) { return v > 0.0 ? v : 0.0; };
        if (patch.start) clip->start = at_least_zero(*patch.start);
        // Offset and length are written as given, unlike the values held to a range around them,
        // so check_track_clips is the only test they meet here.
        if (patch.offset) clip->offset = *patch.offset;
        if (patch.length) clip->length = *patch.length;
        if (patch.gain_db) clip->gain_db = std::clamp(*patch.gain_db, -60.0f, 24.0f);
        if (patch.fade_in) clip->fade_in = at_least_zero(*patch.fade_in);
        if (patch.fade_out) clip->fade_out = at_least_zero(*patch.fade_out);
        if (patch.muted) clip->muted = *patch.muted;
        return {};
    });
}

AudioTrack clone_audio_track(const AudioTrack& track) { return track; }

bool audio_track_eq(const AudioTrack& a, const AudioTrack& b) { return a == b; }

std::string next_take_id(std::string_view prefix, const std::vector<AudioTrack>& tracks) {
    // Takes of all the tracks are listed, so the id is free across the arrangement. Nothing is
    // reserved: a new take must be in its track before the next id is asked for.
    std::vector<std::string> ids;
    for (const AudioTrack& t : tracks)
        for (const Take& take : t.takes) ids.push_back(take.id);
    return next_free_id(ids, prefix);
}

}  // namespace ortle::project
