#pragma once
// Making MIDI tracks and clips in an arrangement: the track with its "m-" id, default name and
// lane, and an empty clip with its "mc-" id placed on a track without overlapping its others.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// Appends a MIDI track and answers its id: "m-" and one more than the largest "m-" number in
// use; the name trimmed, or "MIDI {n}" (n the MIDI track count after the addition) when
// nothing is left; the program at most 127; a MIDI lane appended when the arrangement keeps
// a lane list. Never fails.
std::string create_midi_track(Arrangement& arrangement, std::string_view name, std::uint8_t program, bool drums);

// Whether a clip may lie at [start, start + length) on the track: a finite start of at least 0,
// a finite length above 0, and no overlap of more than 1e-6 with a clip other than `except`.
base::Result<void> check_midi_clip_place(const MidiTrack& track, double start, double length,
                                         std::optional<std::string_view> except = std::nullopt);

// Adds an empty, unmuted clip to the MIDI track with that id, keeping its clips in start order,
// and answers the clip's new "mc-" id. Refuses a missing track and a place the track refuses;
// the arrangement is then unchanged.
base::Result<std::string> insert_midi_clip(Arrangement& arrangement, std::string_view track_id, double start,
                                           double length);

// The first clip with that id (MIDI tracks in order, each one's clips in order), or none.
MidiClip* find_midi_clip(Arrangement& arrangement, std::string_view id);

}  // namespace ortle::project
