#pragma once
// MIDI recording: midi_record_start arms the capture (into a MIDI track when one is named, else
// into the live tab track), the engine stamps what is played with the song position while the
// transport rolls, and midi_record_stop gathers the events and writes them as one undo step: a
// new clip of the MIDI track, or fretted notes in the tab track. A stop that fails (no song, a
// MIDI track gone meanwhile, a refused edit) gives the gathered events and the target back to
// the selection, so that the next stop can still write the performance; only a success ends it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "answers/play_payloads.hpp"
#include "app/document_names.hpp"
#include "midi_input/midi_input_state.hpp"
#include "midi_input/tab_placement.hpp"
#include "ortle/base/result.hpp"

namespace ortle::document {
class Docs;
}  // namespace ortle::document

namespace ortle::desktop {


// The body of midi_record_start. With a target the document must hold that MIDI track (checked
// before MidiInput is taken); then the ring and the gathered events are emptied and the
// switches set.
base::Result<void> start_midi_recording(MidiInput& input, Docs& docs, const std::optional<std::string>& target);

// The choices of midi_record_stop.
struct RecordStopChoice {
    std::optional<std::uint32_t> grid;  // spaces of the tab grid; none: 1
    std::optional<KeyRemap> remap;
    std::optional<bool> overdub;
    std::optional<double> quantize;  // spaces; none, 0 or not finite: none
};

// The body of midi_record_stop.
base::Result<MidiRecordReply> stop_midi_recording(MidiInput& input, Docs& docs, const RecordStopChoice& choice);

}  // namespace ortle::desktop
