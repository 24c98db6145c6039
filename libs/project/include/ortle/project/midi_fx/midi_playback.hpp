#pragma once
// A MIDI track in its playback form (timed notes and events in ticks, 240 per space, after the
// MIDI effect chain), and the baking of the chain's result into the track's clips.

#include <cstdint>
#include <string>
#include <vector>

#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"

namespace ortle::project {

struct MidiPlaybackTrack {
    std::string name;
    std::vector<TimedEvent> events;  // sorted by tick
    std::vector<TimedNote> notes;    // after the chain, sorted by start and key
    bool drums = false;
    std::uint8_t channel = 0;        // counted from 0; 9 for a drum track
    friend bool operator==(const MidiPlaybackTrack&, const MidiPlaybackTrack&) = default;
};

// The track's program (and pan) at tick 0, its unmuted clips' notes and controller moves inside
// each clip (notes cut at the clip's end), the notes run through the chain. A drum track gets
// channel 9 whatever is passed.
MidiPlaybackTrack midi_track_playback(const MidiTrack& track, std::uint8_t channel);

// Writes the chain's result into the notes of the unmuted clips that have a length and empties
// the chain; true when it held at least one effect. Controller moves stay as they are.
bool bake_effects_into_clips(MidiTrack& track);

}  // namespace ortle::project
