#pragma once
// Played notes into MIDI clips: the one writer by which keyboard recording, the MIDI file
// import and audio-to-MIDI put a batch of notes into a MIDI track (one clip from bar line to bar
// line that swallows the clips it overlaps), and the pairing of recorded MIDI events into notes
// (loop passes, overdub, quantise). Positions in spaces, 240 ticks a space.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// A batch of played notes and controller moves at absolute song positions, with the range the
// producer played.
struct PlayedNotes {
    std::vector<MidiNote> notes;
    std::vector<MidiCc> cc;
    double start = 0;
    double end = 0;
    friend bool operator==(const PlayedNotes&, const PlayedNotes&) = default;
};

// One recorded MIDI event: its time in ticks (not finite: skipped), two data bytes and the
// status byte, compared with 128 (note off), 144 (note on) and 176 (controller) as it is.
struct RecordedMidiEvent {
    double time = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t status = 0;
};

// What the writer placed: the clip's id and how many of the batch's notes went in.
struct PlacedNotes {
    std::string clip;
    std::size_t notes = 0;
    friend bool operator==(const PlacedNotes&, const PlacedNotes&) = default;
};

// The clips of a track that overlap [start, end) (by more than 1e-6) and the others, each in
// track order.
struct SplitClips {
    std::vector<MidiClip> overlapping;
    std::vector<MidiClip> others;
};
SplitClips split_overlapping_clips(std::vector<MidiClip> clips, double start, double end);

// Lays the batch into the track as one unmuted clip from the last bar line at or before its
// start to the first one at or after its end (past the last bar: the end rounded up to a
// multiple of 16 spaces; at least 16 spaces), grown over the clips it overlaps, which it
// replaces (the first one's id kept, else a new "mc-" id). Their notes and moves stay, except
// (without `keep`) those starting in the batch's range. The batch's notes go in with keys 0–127,
// cut at the clip's end, velocities 1–127; moves with controllers and values 0–127. `bar_starts`
// ascend. Sentences: "Nothing was played while recording.", "No MIDI track {}.".
base::Result<PlacedNotes> write_played_notes(Arrangement& arrangement, std::string_view track_id,
                                             const PlayedNotes& batch, std::span<const double> bar_starts, bool keep);

// Pairs note-ons with note-offs in recording order. A time more than a space earlier than the
// previous event starts a new loop pass; notes held then end with their pass, notes held at the
// end a space after the last event (each at least 0.25 long); a note-on of velocity 0 is a note
// of velocity 1. Overdub keeps every pass, otherwise the last pass with notes; a finite grid
// above 0 moves note starts to it. Notes in note order. Never fails.
PlayedNotes recorded_events_to_notes(std::span<const RecordedMidiEvent> events, bool overdub,
                                     std::optional<double> quantize);

}  // namespace ortle::project
