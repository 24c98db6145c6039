#pragma once
// The MIDI tracks a MIDI file import brings into a new arrangement: one track per part of the
// file that stays MIDI, each holding one clip laid from bar line to bar line.

#include <span>
#include <vector>

#include "ortle/core/import/imported_song.hpp"
#include "ortle/project/midi/midi_track.hpp"

namespace ortle::project {

// One MIDI track per imported part, in order, as a new, empty arrangement would make them
// ("m-1", "m-2", …; the part's name trimmed, "MIDI {n}" when blank; its program, at most 127;
// drums off). A part with notes or controller changes gets one clip ("mc-1", … in track order)
// from the last bar start not after its earliest event (0 when none) to the first bar start not
// before its latest note end (at least 0.001 space after the earliest event); past the last bar
// start the end is the next multiple of 16 spaces, and an end not after the start gives a clip
// of 16 spaces. Notes are placed inside that window with keys 0–127, lengths cut at its end and
// velocity 0 raised to 1; notes sorted by position then key, controller changes by position.
// `bar_starts` ascend, in spaces. Never fails.
std::vector<MidiTrack> midi_tracks_from_import(std::span<const core::MidiPart> parts, std::span<const double> bar_starts);

}  // namespace ortle::project
