/*
 * Splits one MIDI clip in two, joins several on one track into one, and provides the note and
 * controller sorting that these edits rely on. Note and controller times are relative to their
 * clip's start, so both edits shift them whenever a clip's start changes. Each edit does its
 * checks before it writes to the track, and builds the new contents in separate lists that are
 * moved in at the end. The clips are then sorted by start again.
 */
#include "ortle/project/midi/midi_join.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/project/clips/clip_pieces.hpp"

namespace ortle::project {

namespace {

// Slack for rounding in sums and differences of times, used at the cut of a split and at the edges
// of a joined span.
constexpr double kJoinTolerance = 0.000000001;

struct Place {
    std::size_t track;
    std::size_t clip;
};

std::optional<Place> find_clip(const Arrangement& arrangement, const std::string& id) {
    for (std::size_t t = 0; t < arrangement.midi_tracks.size(); ++t) {
        const auto& clips = arrangement.midi_tracks[t].clips;
        for (std::size_t c = 0; c < clips.size(); ++c)
            if (clips[c].id == id) return Place{t, c};
    }
    return std::nullopt;
}

// Orders by time, then by key. Notes equal in both keep their given order, because the sort that
// uses this is stable.
bool note_before(const MidiNote& a, const MidiNote& b) {
    if (base::total_order_less(a.at, b.at)) return true;
    if (base::total_order_less(b.at, a.at)) return false;
    return a.key < b.key;
}

}  // namespace

void insertion_sort_notes(std::vector<MidiNote>& notes) {
    // Most edits keep the order (a tool moving notes a little, a clip written in order): a list
    // in order already is only walked.
    if (std::is_sorted(notes.begin(), notes.end(), note_before)) return;
    std::stable_sort(notes.begin(), notes.end(), note_before);
}

void sort_midi_cc(std::vector<MidiCc>& cc) {
    std::stable_sort(cc.begin(), cc.end(), [](const MidiCc& a, const MidiCc& b) { return base::total_order_less(a.at, b.at); });
}

// The clip keeps its id and the part before the cut; the part after it becomes a new clip, whose
// id is returned. With a clip at 8 of length 4 cut at 10, d is 2: the left part is 8 to 10, the
// right 10 to 12, and a note at 3 in the old clip lands at 1 in the right one.
base::Result<std::string> split_midi_clip_at(Arrangement& arrangement, const std::string& id, double at) {
    std::vector<std::string> ids = midi_clip_ids(arrangement.midi_tracks);
    std::string right_id = next_midi_clip_id(ids);
    const auto place = find_clip(arrangement, id);
    if (!place) return base::fail(base::fill("No MIDI clip {}.", id));
    MidiTrack& track = arrangement.midi_tracks[place->track];
    MidiClip& clip = track.clips[place->clip];
    const double d = at - clip.start;
    // Both parts must be longer than kClipEpsilon. Written as negated comparisons, the test also
    // refuses a NaN position, which would pass a plain "d <= ..." check.
    if (!(d > kClipEpsilon) || !(d < clip.length - kClipEpsilon)) return base::fail("Split inside the clip.");

    MidiClip right;
    right.id = right_id;
    right.start = at;
    right.length = clip.length - d;
    right.muted = clip.muted;
    std::vector<MidiNote> left_notes;
    for (const MidiNote& note : clip.notes) {
        if (note.at >= d - kJoinTolerance) {
            MidiNote moved = note;
            // A note a rounding before the cut would start just before the new clip, where the
            // note check refuses it and playback drops it: it starts at the cut instead.
            moved.at = std::max(note.at - d, 0.0);
            right.notes.push_back(moved);
        } else {
            MidiNote kept = note;
            // A note held across the cut ends there and isn't continued on the right: with d at 2,
            // a note at 1 of length 3 keeps length 1.
            kept.length = std::min(note.length, d - note.at);
            left_notes.push_back(kept);
        }
    }
    std::vector<MidiCc> left_cc;
    for (const MidiCc& cc : clip.cc) {
        if (cc.at >= d - kJoinTolerance)
            right.cc.push_back(MidiCc{std::max(cc.at - d, 0.0), cc.controller, cc.value});
        else
            left_cc.push_back(cc);
    }
    // Only a note moved to the cut can come out of order (before a note of a lower key at 0).
    insertion_sort_notes(right.notes);
    sort_midi_cc(right.cc);
    clip.notes = std::move(left_notes);
    clip.cc = std::move(left_cc);
    clip.length = d;
    // Adding to the list may reallocate it and leave the clip reference dangling, so every write
    // through that reference comes before this line.
    track.clips.push_back(std::move(right));
    sort_clips_by_start(track.clips);
    return right_id;
}

// The joined clip runs from the earliest start to the latest end of the chosen clips, gaps
// included, and takes the id of the first one listed. Joining 0 to 4 with 6 to 8 gives 0 to 8, and
// a note at 1 in the second clip moves to 7.
base::Result<std::string> join_midi_clip_list(Arrangement& arrangement, const std::vector<std::string>& ids) {
    if (ids.size() < 2) return base::fail("Choose two clips or more to join.");
    const auto no_clip = [](const std::string& id) { return base::fail(base::fill("No MIDI clip {}.", id)); };
    const auto first = find_clip(arrangement, ids.front());
    if (!first) return no_clip(ids.front());
    const std::size_t track_index = first->track;

    // The clips in the order the list first names them.
    MidiTrack& track = arrangement.midi_tracks[track_index];
    std::vector<std::size_t> selected;
    std::vector<bool> is_selected(track.clips.size(), false);
    for (const std::string& id : ids) {
        const auto place = find_clip(arrangement, id);
        if (!place) return no_clip(id);
        if (place->track != track_index) return base::fail("Only clips on the same track can be joined.");
        // An id listed twice counts once; otherwise its notes would be added twice.
        if (!is_selected[place->clip]) {
            is_selected[place->clip] = true;
            selected.push_back(place->clip);
        }
    }

    double u = track.clips[selected.front()].start;
    double v = u + track.clips[selected.front()].length;
    bool all_muted = true;
    for (const std::size_t i : selected) {
        const MidiClip& c = track.clips[i];
        u = std::min(u, c.start);
        v = std::max(v, c.start + c.length);
        all_muted = all_muted && c.muted;
    }
    for (std::size_t i = 0; i < track.clips.size(); ++i) {
        if (is_selected[i]) continue;
        const MidiClip& c = track.clips[i];
        // A clip that merely touches the span is allowed: with a span ending at 8, a neighbour
        // starting at 8 doesn't count as lying between.
        if (v - kJoinTolerance > c.start && c.start + c.length > u + kJoinTolerance)
            return base::fail("Another clip lies between those: choose it too, or move it.");
    }

    const std::string joined_id = track.clips[selected.front()].id;
    MidiClip joined;
    joined.id = joined_id;
    joined.start = u;
    joined.length = v - u;
    joined.muted = all_muted;
    for (const std::size_t i : selected) {
        const MidiClip& k = track.clips[i];
        // A muted clip joined with sounding ones still widens the span, but its notes and
        // controller moves are left out, since the unmuted result would make them heard. If all
        // are muted, everything is kept and the result stays muted.
        if (k.muted && !all_muted) continue;
        const double shift = k.start - u;
        for (const MidiNote& note : k.notes) {
            // Notes starting at or past their clip's end are dropped and longer ones cut at that
            // end, so nothing hidden there spills into the joined clip.
            if (!(note.at < k.length)) continue;
            MidiNote moved = note;
            moved.at = note.at + shift;
            moved.length = std::min(note.length, k.length - note.at);
            joined.notes.push_back(moved);
        }
        for (const MidiCc& cc : k.cc) {
            if (!(cc.at < k.length)) continue;
            MidiCc moved = cc;
            moved.at = cc.at + shift;
            joined.cc.push_back(moved);
        }
    }
    insertion_sort_notes(joined.notes);
    sort_midi_cc(joined.cc);

    std::vector<MidiClip> kept;
    kept.reserve(track.clips.size() - selected.size() + 1);
    // This empties the clips it moves out of, so from here the old list is unfit for reading and
    // is replaced as a whole.
    for (std::size_t i = 0; i < track.clips.size(); ++i)
        if (!is_selected[i]) kept.push_back(std::move(track.clips[i]));
    kept.push_back(std::move(joined));
    sort_clips_by_start(kept);
    track.clips = std::move(kept);
    return joined_id;
}

}  // namespace ortle::project
