// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/player/live_midi_input.hpp"

#include <limits>

namespace ortle::audio {

namespace {

constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kController = 0xB0;

bool is_note(std::uint8_t kind) { return kind == kNoteOff || kind == kNoteOn; }

// Records at most one event of the message.
void record(MidiInputState& input, const LiveMidiPosition& position, std::uint8_t kind, std::uint8_t d1,
            std::uint8_t d2) noexcept {
    // Stands for a position that isn't known or doesn't apply.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (!input.flags || !input.recorded) return;
    const MidiInputFlags& flags = *input.flags;
    constexpr auto relaxed = std::memory_order_relaxed;
    // A note-on with velocity 0 counts as a release, and is stored as kNoteOff below.
    const bool note_on = kind == kNoteOn && d2 > 0;
    const bool step_entry = flags.step_entry.load(relaxed);
    const bool recording = flags.record.load(relaxed);
    RecordedMidiEvent event;
    // Step entry comes first and needs no position: its song tick is always NaN, even while
    // recording.
    if (note_on && step_entry) {
        event = {nan, position.has_position ? position.played_tick : nan, d1, d2, kNoteOn};
    } else if (note_on && (recording || flags.capture.load(relaxed)) && position.has_position) {
        event = {position.song_tick, position.played_tick, d1, d2, kNoteOn};
    } else if (!note_on && flags.record_releases.load(relaxed) && recording && position.has_position) {
        if (is_note(kind)) {
            event = {position.song_tick, position.played_tick, d1, d2, kNoteOff};
        } else if (kind == kController) {
            event = {position.song_tick, position.played_tick, d1, d2, kController};
        } else {
            return;
        }
    } else {
        return;
    }
    (void)input.recorded.push(event);  // a full ring drops the event
}

template <class Play>
void drain(MidiInputState& input, const LiveMidiPosition& position, Play&& play) noexcept {
    if (!input.live) return;
    while (const auto message = input.live.pop()) {
        const std::uint8_t kind = message->status & 0xF0;
        const std::uint8_t d1 = message->data1 & 0x7F;
        const std::uint8_t d2 = message->data2 & 0x7F;
        // Switching thru off silences the messages but doesn't stop them from being recorded.
        if (input.thru != 0) play(message->status, kind, d1, d2);
        record(input, position, kind, d1, d2);
    }
}

}  // namespace

// Plays the input straight on the rack. Notes and controllers also go into `capture`; other kinds
// are only passed on.
void live_midi_thru(MidiInputState& input, const LiveMidiPosition& position, RackOps& rack, std::uint8_t thru_channel,
                    LiveMidiList& capture) noexcept {
    const std::uint16_t track = input.track;
    drain(input, position, [&](std::uint8_t, std::uint8_t kind, std::uint8_t d1, std::uint8_t d2) {
        if (is_note(kind) || kind == kController) (void)capture.add(kind, d1, d2);
        // Only a real note-on takes the rack_note path; one with velocity 0 goes on as a plain
        // message, like a note-off.
        if (kind == kNoteOn && d2 > 0) {
            rack.rack_note(track, thru_channel, d1, d2, 0);
        } else {
            rack.rack_midi(track, thru_channel, kind, d1, d2);
        }
    });
}

// Like live_midi_thru, but notes are put into `effects` instead of going to the rack, while
// controllers and other messages are passed on directly.
void live_midi_thru_effects(MidiInputState& input, const LiveMidiPosition& position, RackOps& rack,
                            std::uint8_t thru_channel, LiveMidiList& capture, LiveMidiList& effects) noexcept {
    const std::uint16_t track = input.track;
    drain(input, position, [&](std::uint8_t status, std::uint8_t kind, std::uint8_t d1, std::uint8_t d2) {
        if (!is_note(kind) && kind != kController) {
            rack.rack_midi(track, thru_channel, kind, d1, d2);
            return;
        }
        (void)capture.add(kind, d1, d2);
        // If the list doesn't take the note, it is played without effects instead of being lost.
        // The full status byte is stored here, channel included.
        if (is_note(kind) && effects.add(status, d1, d2)) return;
        rack.rack_midi(track, thru_channel, kind, d1, d2);
    });
}

}  // namespace ortle::audio
