#pragma once
// A MIDI track in its playback form (timed notes and events in ticks, 240 per space, after the
// MIDI effect chain), and the baking of the chain's result into the track's clips.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ortle/core/song/song.hpp"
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

// The channels MIDI tracks take in turn, ascending: 0–15 without 9 and without the channels of
// `tab_channels`; when that leaves none, 0–15 without 9 (shared with the tab tracks).
std::vector<std::uint8_t> midi_channel_pool(std::span<const std::uint8_t> tab_channels);

// The arrangement's MIDI tracks in playback form, in their order, placed after the song's tab
// tracks: each track that is not a drum track takes the next channel of the pool (from the tab
// tracks' channels), going round; a drum track plays on 9 and takes none. Reads only.
std::vector<MidiPlaybackTrack> midi_tracks_to_song(std::span<const MidiTrack> tracks, const core::Song& song);

// Writes the chain's result into the notes of the unmuted clips that have a length and empties
// the chain; true when it held at least one effect. Controller moves stay as they are.
bool bake_effects_into_clips(MidiTrack& track);

}  // namespace ortle::project
