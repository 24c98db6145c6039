/*
 * Cuts audio and MIDI clips into pieces, clears song-time ranges out of a track by keeping just
 * the pieces that lie outside them, and numbers the clips this adds. Both kinds of clip share one
 * clearing template, which is handed a way to cut a piece and a way to make an id. Piece bounds
 * count from the clip's own start, range bounds from the start of the song. The caller's id list
 * must hold the ids in use before a clear begins, and it grows with each id handed out.
 */
#include "ortle/project/clips/clip_pieces.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "ortle/base/numbers.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

namespace {

// Goes one past the largest number, so gaps are not filled: clip-2 and clip-7 give clip-8, and a
// list with no numbered id gives 1. The new id joins the list, or the next call would hand it out
// again.
std::string next_clip_id(std::vector<std::string>& ids, std::string_view prefix) {
    std::optional<std::uint64_t> largest;
    for (const std::string& id : ids)
        if (const auto n = id_number(id, prefix)) largest = std::max(largest.value_or(0), *n);
    // A largest number that cannot grow falls back on the smallest free one.
    std::string id = largest && *largest == UINT64_MAX ? next_free_id(ids, prefix)
                                                       : std::string(prefix) + std::to_string(largest.value_or(0) + 1);
    ids.push_back(id);
    return id;
}

template <class Clip>
void sort_by_start(std::vector<Clip>& clips) {
    // Stable, so clips with equal starts keep their order in the list.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const Clip& a, const Clip& b) { return base::total_order_less(a.start, b.start); });
}

// A clip at 2 of length 8, cleared from 4 to 6, leaves a piece at 2 of length 2 and one at 6 of
// length 4. A clip the range covers whole leaves none.
template <class Clip, class Piece, class NewId>
void clear_range(std::vector<Clip>& clips, double from, double to, const std::unordered_set<std::string>& exempt,
                 Piece piece, NewId new_id) {
    // Must agree with the keep test in the loop below; clips that meet the range within the
    // tolerance count as outside it.
    const auto cut = [&](const Clip& clip) {
        return !(clip.start >= to - kClipEpsilon || clip.start + clip.length <= from + kClipEpsilon) &&
               exempt.count(clip.id) == 0;
    };
    // Most clears of a batch cut nothing: the list then only needs its order.
    if (std::none_of(clips.begin(), clips.end(), cut)) {
        const auto before = [](const Clip& a, const Clip& b) { return base::total_order_less(a.start, b.start); };
        if (!std::is_sorted(clips.begin(), clips.end(), before)) sort_by_start(clips);
        return;
    }
    std::vector<Clip> kept;
    kept.reserve(clips.size() + 1);
    for (Clip& clip : clips) {
        const double end = clip.start + clip.length;
        if (exempt.count(clip.id) != 0 || clip.start >= to - kClipEpsilon || end <= from + kClipEpsilon) {
            kept.push_back(std::move(clip));
            continue;
        }
        bool before = false;
        if (clip.start < from - kClipEpsilon) {
            kept.push_back(piece(clip, 0.0, from - clip.start, clip.id));
            before = true;
        }
        // The later piece takes a new id only when the earlier one has kept the clip's, so the two
        // never share it.
        if (end > to + kClipEpsilon) kept.push_back(piece(clip, to - clip.start, clip.length, before ? new_id() : clip.id));
    }
    clips = std::move(kept);
    sort_by_start(clips);
}

}  // namespace

std::string next_audio_clip_id(std::vector<std::string>& ids_in_use) { return next_clip_id(ids_in_use, "clip-"); }
std::string next_midi_clip_id(std::vector<std::string>& ids_in_use) { return next_clip_id(ids_in_use, "mc-"); }

std::vector<std::string> audio_clip_ids(const std::vector<AudioTrack>& tracks) {
    std::vector<std::string> ids;
    for (const AudioTrack& t : tracks)
        for (const AudioClip& c : t.clips) ids.push_back(c.id);
    return ids;
}

std::vector<std::string> midi_clip_ids(const std::vector<MidiTrack>& tracks) {
    std::vector<std::string> ids;
    for (const MidiTrack& t : tracks)
        for (const MidiClip& c : t.clips) ids.push_back(c.id);
    return ids;
}

AudioClip audio_clip_piece(const AudioClip& clip, double from, double to, std::string id) {
    AudioClip piece;
    piece.id = std::move(id);
    piece.take = clip.take;
    piece.gain_db = clip.gain_db;
    piece.muted = clip.muted;
    piece.reversed = clip.reversed;
    piece.start = clip.start + from;
    // A reversed clip plays its take from the far end. With offset 10 and length 8, the piece from
    // 2 to 8 gets offset 10 reversed, 12 forward.
    piece.offset = clip.reversed ? clip.offset + clip.length - to : clip.offset + from;
    const double length = to - from;
    piece.length = length;
    // A fade stays only on an edge the piece shares with the clip; a cut edge gets none.
    const double fade_in = from <= kClipEpsilon ? clip.fade_in : 0.0;
    const double fade_out = to >= clip.length - kClipEpsilon ? clip.fade_out : 0.0;
    // The fade-in takes its room first: length 3 with fades of 2 and 2 gives 2 and 1.
    piece.fade_in = std::min(std::max(length, 0.0), std::max(fade_in, 0.0));
    piece.fade_out = std::min(std::max(length - piece.fade_in, 0.0), std::max(fade_out, 0.0));
    return piece;
}

MidiClip midi_clip_piece(const MidiClip& clip, double from, double to, std::string id) {
    MidiClip piece;
    piece.id = std::move(id);
    piece.start = clip.start + from;
    piece.length = to - from;
    piece.muted = clip.muted;
    // Both bounds shift by the same tolerance, so of two adjoining pieces just one gets an event
    // at the cut.
    const auto inside = [&](double at) { return at >= from - kClipEpsilon && at < to - kClipEpsilon; };
    for (const MidiNote& note : clip.notes) {
        if (!inside(note.at)) continue;
        MidiNote moved = note;
        // An event let in just before the piece would otherwise land below 0. The note's length
        // stays as it was, even past the piece's end.
        moved.at = std::max(note.at - from, 0.0);
        piece.notes.push_back(moved);
    }
    for (const MidiCc& cc : clip.cc) {
        if (!inside(cc.at)) continue;
        MidiCc moved = cc;
        moved.at = std::max(cc.at - from, 0.0);
        piece.cc.push_back(moved);
    }
    return piece;
}

void clear_audio_range(AudioTrack& track, double from, double to, const std::unordered_set<std::string>& exempt,
                       std::vector<std::string>& ids_in_use) {
    clear_range(track.clips, from, to, exempt, audio_clip_piece, [&] { return next_audio_clip_id(ids_in_use); });
}

void clear_midi_range(MidiTrack& track, double from, double to, const std::unordered_set<std::string>& exempt,
                      std::vector<std::string>& ids_in_use) {
    clear_range(track.clips, from, to, exempt, midi_clip_piece, [&] { return next_midi_clip_id(ids_in_use); });
}

void sort_clips_by_start(std::vector<AudioClip>& clips) { sort_by_start(clips); }
void sort_clips_by_start(std::vector<MidiClip>& clips) { sort_by_start(clips); }

}  // namespace ortle::project
