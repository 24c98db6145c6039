#pragma once
// Moving the song player outside its segment-by-segment advance, and the MIDI clock output of
// each segment. All four run on the audio thread (or an offline render's thread) and allocate
// nothing.

#include <cstdint>

#include "ortle/audio/player/song_player.hpp"

namespace ortle::audio {

// Puts the play position (and the start tick) at a tick of the active Timeline, within the song:
// silences every source, resets pitch-bend range and bend on all 16 channels, chases the channel
// settings in force there, sends the channel volumes and resets every cursor, lane and hold.
// Leaves the playing flag alone.
void locate(SongPlayer& player, double tick, RackOps& rack);

// Starts the transport at a song tick (the first time the active Timeline plays it; the loop
// start when it lies outside an active loop) with the tracks of the subset, after the count-in.
void start_playback(SongPlayer& player, double song_tick, PlaySubset subset, RackOps& rack);

// Starts a stopped transport where it stands, with `count_in_bars` for this start only, or
// hands the start to a tempo-sync session. Nothing while playing or without a pair.
void start_for_launch(SongPlayer& player, std::uint32_t count_in_bars, RackOps& rack);

// Queues the segment's beat clock (Start, or Song Position and Continue, then the Clocks) and
// timecode on the installed MidiClock; `new_position` is where the segment ends.
void clock_out_segment(SongPlayer& player, double new_position, double ticks_per_frame);

}  // namespace ortle::audio
