/*
 * Creates MIDI tracks and clips, looks clips up by id, and holds the placement rule that clips on
 * one track don't overlap. Insertion picks an unused id, finds the track, checks the place and
 * only then adds the clip and sorts the track by start. The placement check changes nothing
 * itself, so callers run it before they write.
 */
#include "ortle/project/midi/midi_ops.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/arrangement/lane.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

std::string create_midi_track(Arrangement& arrangement, std::string_view name, std::uint8_t program, bool drums) {
    std::vector<std::string> ids;
    for (const MidiTrack& t : arrangement.midi_tracks) ids.push_back(t.id);
    MidiTrack track;
    track.id = next_free_id(ids, "m-");
    const std::string_view trimmed = base::trim_white_space(name);
    // The number comes from the track count, not from the id: a blank name on the third track
    // gives "MIDI 3".
    track.name = trimmed.empty() ? base::fill("MIDI {}", arrangement.midi_tracks.size() + 1) : std::string(trimmed);
    track.program = std::min<std::uint8_t>(program, 127);
    track.drums = drums;
    // An empty lane list stays empty instead of gaining a lane for this track alone. The lane is
    // made before the track is moved from, while its id can still be read.
    if (!arrangement.lanes.empty()) arrangement.lanes.push_back(make_lane(LaneKind::Midi, track.id));
    arrangement.midi_tracks.push_back(std::move(track));
    return arrangement.midi_tracks.back().id;
}

base::Result<void> check_midi_clip_place(const MidiTrack& track, double start, double length,
                                         std::optional<std::string_view> except) {
    if (!std::isfinite(start) || start < 0 || !std::isfinite(length) || !(length > 0))
        return base::fail("A clip needs a start at or after the song's start and a length.");
    for (const MidiClip& c : track.clips) {
        // Lets a clip that is being moved or resized ignore itself.
        if (except && c.id == *except) continue;
        // Two spans overlap when each starts before the other ends. The epsilon lets clips touch
        // despite rounding: after a clip from 0 to 4, a start of 4 is accepted.
        if (start + length - kClipEpsilon > c.start && c.start + c.length - kClipEpsilon > start)
            return base::fail(base::fill("That overlaps clip {} on {}.", c.id, track.name));
    }
    return {};
}

base::Result<std::string> insert_midi_clip(Arrangement& arrangement, std::string_view track_id, double start,
                                           double length) {
    std::vector<std::string> ids = midi_clip_ids(arrangement.midi_tracks);
    std::string id = next_midi_clip_id(ids);
    const auto track = std::find_if(arrangement.midi_tracks.begin(), arrangement.midi_tracks.end(),
                                    [&](const MidiTrack& t) { return t.id == track_id; });
    if (track == arrangement.midi_tracks.end()) return base::fail(base::fill("No MIDI track {}.", track_id));
    ORTLE_TRY(check_midi_clip_place(*track, start, length));
    MidiClip clip;
    clip.id = id;
    clip.start = start == 0 ? 0.0 : start;  // a start of -0 counts as 0
    clip.length = length;
    track->clips.push_back(std::move(clip));
    sort_clips_by_start(track->clips);
    return id;
}

// The pointer goes into the track's clip list and is good only until that list, or the track list,
// changes.
MidiClip* find_midi_clip(Arrangement& arrangement, std::string_view id) {
    for (MidiTrack& t : arrangement.midi_tracks)
        for (MidiClip& c : t.clips)
            if (c.id == id) return &c;
    return nullptr;
}

}  // namespace ortle::project
