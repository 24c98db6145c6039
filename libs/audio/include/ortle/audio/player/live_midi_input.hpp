// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The live MIDI input player: once per segment it drains the live ring of the engine's MIDI input,
// plays each message on the target track's source on the track's channel (directly, or through
// the live MIDI effects player's input list), collects notes and controllers for a recording
// session track, and records events for MIDI recording, step entry and play-along into the
// recorded ring. Runs on the audio thread; allocates nothing (the lists hold 64 entries).

#include <array>
#include <cstddef>
#include <cstdint>

#include "ortle/audio/midi/midi_in.hpp"
#include "ortle/audio/player/rack_ops.hpp"

namespace ortle::audio {

// The transport as the block renderer works it out for the segment.
struct LiveMidiPosition {
    bool has_position = false;  // playing, past the start tick, with a song installed
    double song_tick = 0;       // written-order position
    double played_tick = 0;     // the play position
};

// Up to 64 three-byte messages collected in one segment; `count` of them are in use.
struct LiveMidiList {
    static constexpr std::size_t capacity = 64;
    std::array<std::array<std::uint8_t, 3>, capacity> entries{};
    std::size_t count = 0;
    bool add(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
        if (count >= capacity) return false;
        entries[count++] = {status, data1, data2};
        return true;
    }
};

// Plays the input directly on the target track; the capture list gets kinds (high nibble) only.
void live_midi_thru(MidiInputState& input, const LiveMidiPosition& position, RackOps& rack, std::uint8_t thru_channel,
                    LiveMidiList& capture) noexcept;

// The same with a live MIDI effects player: notes go to `effects` (full status bytes) while it has
// room, everything else (and notes that find it full) to the source.
void live_midi_thru_effects(MidiInputState& input, const LiveMidiPosition& position, RackOps& rack,
                            std::uint8_t thru_channel, LiveMidiList& capture, LiveMidiList& effects) noexcept;

}  // namespace ortle::audio
