#pragma once
// MIDI step entry. The step thread gathers what the engine marks as step notes (note-ons without
// a song time) into chords: every note within 60 ms of a chord's first note belongs to it, a key
// again keeps its first velocity, and each chord goes to the windows as `midi-step`
// {"keys", "velocities"} (sorted by key, then velocity). While a recording runs, the thread also
// moves the recorded events out of the engine's ring into the selection. The front end answers
// each chord with midi_step_write, which writes it at the cursor as one undo step.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "answers/play_payloads.hpp"
#include "app/app.hpp"
#include "app/document_names.hpp"
#include "midi_input/midi_input_state.hpp"
#include "midi_input/tab_placement.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::document {
class Docs;
}  // namespace ortle::document

namespace ortle::desktop {


inline constexpr std::chrono::milliseconds kStepTick{5};
inline constexpr std::chrono::milliseconds kChordWindow{60};

// The `midi-step` payload: pair i of the two lists belongs together.
struct StepChord {
    std::vector<std::uint8_t> keys;
    std::vector<std::uint8_t> velocities;
    friend bool operator==(const StepChord&, const StepChord&) = default;
};

inline auto describe_json(json::Tag<StepChord>) {
    return json::record<StepChord>("StepChord", json::field("keys", &StepChord::keys),
                                   json::field("velocities", &StepChord::velocities));
}

// Each chord of step entry, to be written at the cursor.
inline constexpr auto kMidiStep = declare_event<StepChord>("midi-step");

// The chord the thread is gathering.
struct PendingChord {
    std::vector<ChordNote> notes;  // in arrival order, no key twice
    std::optional<std::int64_t> start_ns;
    std::bitset<256> keys;  // the keys of `notes`
};

// Starts the chord at `now_ns` when none is started; a key already in it is ignored.
void add_to_pending_chord(PendingChord& chord, std::uint8_t key, std::uint8_t velocity, std::int64_t now_ns);

// What one tick of the step thread did.
struct StepTick {
    bool end = false;                // step entry is off or no input is open: the thread ends
    std::optional<StepChord> chord;  // a chord to send
};

// One tick at `now_ns`: under the lock, ends (clearing the thread's marker) when step entry is off
// or no input is open; otherwise drains the engine's ring, step notes into the chord and, while
// recording, the other events into the selection (else they are dropped). After the lock: the
// chord, sorted, once 60 ms have passed since its first note.
StepTick step_tick(MidiInput& input, PendingChord& chord, std::int64_t now_ns);

// The thread's body: a tick every 5 ms on `clock` until one ends it; each chord is emitted as
// `midi-step` to every window.
void midi_step_loop(App& app, MidiInput& input, base::Clock& clock);

// The body of midi_step_mode: switches step entry on or off ("Choose a MIDI input first." without
// an input) and starts the step thread when it is switched on and none runs. Switching off only
// clears the switch; the thread ends at its next tick.
base::Result<MidiInputState> set_step_mode(App& app, MidiInput& input, bool on, base::Clock& clock);

// The body of midi_step_write: writes the chord (keys paired with velocities, 100 where none is
// given; remapped, a key again dropped) at `space` of tab track `track`, replacing what that
// space held, and answers the space `step` spaces on (past the song's end the bars needed are
// added in the same step). One undo step, never merged.
base::Result<StepWriteReply> write_step_chord(Docs& docs, std::uint64_t track, std::uint64_t space,
                                           const std::vector<std::uint8_t>& keys,
                                           const std::optional<std::vector<std::uint8_t>>& velocities,
                                           std::uint32_t step, const std::optional<KeyRemap>& remap);

// The ops of a step write on a copy of the song, without applying them (write_step_chord's
// work before the edit): the clear, the notes, and an addBars op when the step runs past the end.
struct StepOps {
    std::vector<core::editjson::EditJson> ops;
    std::uint64_t next = 0;
    std::uint64_t skipped = 0;
};
base::Result<StepOps> step_chord_ops(const core::Song& song, std::uint64_t track, std::uint64_t space,
                                     const std::vector<std::uint8_t>& keys,
                                     const std::optional<std::vector<std::uint8_t>>& velocities,
                                     std::uint32_t step, const KeyRemap* remap);

}  // namespace ortle::desktop
