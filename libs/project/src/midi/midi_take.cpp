#include "ortle/project/midi/midi_take.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "ortle/base/try.hpp"
#include "ortle/project/clips/clip_pieces.hpp"

namespace ortle::project {

MidiTake collect_midi_take(std::span<const RecordedMidiEvent> events, bool overdub, std::optional<double> quantize) {
    return recorded_events_to_notes(events, overdub, quantize);
}

base::Result<WrittenTake> write_midi_take(Arrangement& arrangement, std::string_view track_id, const MidiTake& take,
                                          std::span<const double> bar_starts, bool overdub) {
    // The fresh id is chosen among the ids in use before the take swallows any clip.
    std::vector<std::string> ids = midi_clip_ids(arrangement.midi_tracks);
    std::string fresh = next_midi_clip_id(ids);
    ORTLE_TAKE(placed, write_played_notes(arrangement, track_id, take, bar_starts, overdub));
    if (placed.clip != fresh) {
        // The writer kept the first swallowed clip's id: that clip is gone, the take's is new.
        for (MidiTrack& track : arrangement.midi_tracks) {
            if (track.id != track_id) continue;
            for (MidiClip& clip : track.clips)
                if (clip.id == placed.clip) clip.id = fresh;
        }
    }
    return WrittenTake{std::move(fresh), placed.notes};
}

}  // namespace ortle::project
