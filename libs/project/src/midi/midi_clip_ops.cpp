/*
 * Edits MIDI clips that already exist: it removes, patches and copies them, and also tells whether
 * a slot's content may go on a given track. The clip edits first turn an id into a track index and
 * a clip index. Patch and copy then build the new clip as a separate value, have
 * check_midi_clip_place judge it against the target track, and touch the clip lists only after
 * that. A refused patch or copy therefore leaves the arrangement as it was. Both finish by sorting
 * the target's clips by start.
 */
#include "ortle/project/midi/midi_clip_ops.hpp"

#include <algorithm>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/midi/midi_ops.hpp"

namespace ortle::project {

namespace {

MidiTrack* midi_track_of(Arrangement& arrangement, std::string_view id) {
    for (MidiTrack& t : arrangement.midi_tracks)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace

// Gives indices rather than a pointer, so one search serves both const and mutable callers. The
// pair holds only until a clip or track is added, removed or sorted.
base::Result<MidiClipPlace> find_midi_clip_place(const Arrangement& arrangement, std::string_view id) {
    for (std::size_t t = 0; t < arrangement.midi_tracks.size(); ++t) {
        const auto& clips = arrangement.midi_tracks[t].clips;
        for (std::size_t c = 0; c < clips.size(); ++c)
            if (clips[c].id == id) return MidiClipPlace{t, c};
    }
    return base::fail(base::fill("No MIDI clip {}.", id));
}

base::Result<void> remove_midi_clip(Arrangement& arrangement, std::string_view id) {
    ORTLE_TAKE(place, find_midi_clip_place(arrangement, id));
    auto& clips = arrangement.midi_tracks[place.track].clips;
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(place.clip));
    return {};
}

base::Result<void> patch_midi_clip(Arrangement& arrangement, std::string_view id, const MidiClipPatch& patch) {
    ORTLE_TAKE(place, find_midi_clip_place(arrangement, id));
    MidiTrack& source = arrangement.midi_tracks[place.track];
    MidiClip changed = source.clips[place.clip];
    // Minus zero compares equal to 0, so this stores a plain 0.0 for it.
    if (patch.start) changed.start = *patch.start == 0 ? 0.0 : *patch.start;
    if (patch.length) changed.length = *patch.length;
    if (patch.muted) changed.muted = *patch.muted;
    MidiTrack* target = &source;
    if (patch.track) {
        target = midi_track_of(arrangement, *patch.track);
        if (!target) return base::fail(base::fill("No MIDI track {}.", *patch.track));
    }
    // The clip's own id is passed so that it can't collide with its old position: a clip at 4 with
    // length 4 may move to 6, although 6 to 10 overlaps 4 to 8.
    ORTLE_TRY(check_midi_clip_place(*target, changed.start, changed.length, changed.id));
    // The index is still good here because nothing has been inserted yet. Source and target may be
    // the same track, so the old clip goes before the changed one is added.
    source.clips.erase(source.clips.begin() + static_cast<std::ptrdiff_t>(place.clip));
    target->clips.push_back(std::move(changed));
    sort_clips_by_start(target->clips);
    return {};
}

base::Result<std::string> copy_midi_clip(Arrangement& arrangement, std::string_view id, double start,
                                         const std::optional<std::string>& track) {
    ORTLE_TAKE(place, find_midi_clip_place(arrangement, id));
    MidiTrack* target = &arrangement.midi_tracks[place.track];
    if (track) {
        target = midi_track_of(arrangement, *track);
        if (!target) return base::fail(base::fill("No MIDI track {}.", *track));
    }
    MidiClip copy = arrangement.midi_tracks[place.track].clips[place.clip];
    copy.start = start == 0 ? 0.0 : start;
    // No id is excepted here: the original stays, so a copy on the same track must clear it too.
    ORTLE_TRY(check_midi_clip_place(*target, copy.start, copy.length));
    std::vector<std::string> ids = midi_clip_ids(arrangement.midi_tracks);
    copy.id = next_midi_clip_id(ids);
    std::string new_id = copy.id;
    target->clips.push_back(std::move(copy));
    sort_clips_by_start(target->clips);
    return new_id;
}

// Audio content needs a track that owns the named take, MIDI content just an existing MIDI track;
// other content is looked up among the tab ids.
base::Result<void> midi_clip_in_tracks(const Arrangement& arrangement, const std::vector<std::string>& tab_ids,
                                       std::string_view track, const SlotContent& content) {
    bool fits = false;
    if (const auto* audio = std::get_if<AudioContent>(&content)) {
        const auto t = std::find_if(arrangement.audio_tracks.begin(), arrangement.audio_tracks.end(),
                                    [&](const AudioTrack& a) { return a.id == track; });
        fits = t != arrangement.audio_tracks.end() &&
               std::any_of(t->takes.begin(), t->takes.end(), [&](const Take& k) { return k.id == audio->take; });
    } else if (std::holds_alternative<MidiContent>(content)) {
        fits = std::any_of(arrangement.midi_tracks.begin(), arrangement.midi_tracks.end(),
                           [&](const MidiTrack& m) { return m.id == track; });
    } else {
        fits = std::find(tab_ids.begin(), tab_ids.end(), track) != tab_ids.end();
    }
    if (fits) return {};
    return base::fail(
        "That clip can't go on that track (audio clips need one of its takes, MIDI clips a MIDI track, tab clips a "
        "tab track).");
}

}  // namespace ortle::project
