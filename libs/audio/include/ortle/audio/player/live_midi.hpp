#pragma once
// The live MIDI player: notes played on a MIDI keyboard for the track that takes live input pass
// through that track's MIDI effects (chord, scale, velocity) and, when it has one, the
// arpeggiator, which steps through the held notes on the song's tick grid (or a free-running
// clock while the transport stands). Built on the desktop side from the track's effect records
// and handed to the engine; on the audio thread it only runs, allocating nothing.
//
// Also here: the channel message of one packed track setting, and a velocity scaled by a gain.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ortle/audio/midi/arpeggiator.hpp"
#include "ortle/audio/midi/midi_in.hpp"
#include "ortle/audio/player/rack_ops.hpp"

namespace ortle::audio {

// One live MIDI effect; the fields a kind does not use stay 0.
struct LiveMidiEffect {
    static constexpr std::uint8_t kChord = 0;
    static constexpr std::uint8_t kScale = 1;
    static constexpr std::uint8_t kVelocity = 2;
    static constexpr std::uint8_t kArpeggiator = 3;
    static constexpr std::uint8_t kEmpty = 255;

    std::uint8_t kind = kEmpty;
    // Chord: three intervals in semitones (0 = none) and the velocity factor of the added notes.
    std::array<std::int8_t, 3> intervals{};
    float chord_velocity = 0;
    // Scale: the root pitch class and the mask (bit k: root + k is in the scale).
    std::uint8_t root = 0;
    std::uint16_t mask = 0;
    // Velocity: range, curve and random amount.
    float minimum = 0, maximum = 0, curve = 0, random = 0;
    // Arpeggiator: mode (0 up, 1 down, 2 up and down, 3 as played, 4 random), octaves, step length
    // in step units and gate as a fraction of a step.
    std::uint8_t mode = 0;
    std::uint8_t octaves = 0;
    double step_length = 0;
    double gate = 0;
};

// Up to four notes; an empty entry has key 255.
struct LiveNote {
    std::uint8_t key = 255;
    std::uint8_t velocity = 0;
    friend bool operator==(const LiveNote&, const LiveNote&) = default;
};
using LiveNoteList = std::array<LiveNote, 4>;

inline constexpr std::size_t kLiveHeldNotes = 32;
inline constexpr std::size_t kLiveMessagesPerCall = 64;

struct LivePlayer {
    // The arpeggio note that sounds.
    bool sounding = false;
    std::uint8_t key = 0;
    double note_off_at = 0;  // ticks

    std::vector<LiveMidiEffect> before;  // applied to each played note
    std::vector<LiveMidiEffect> after;   // applied to each arpeggio step's note
    LiveMidiEffect arpeggiator;          // kind 255: none

    // For each played key the keys sounding for it (255 = none).
    std::array<std::array<std::uint8_t, 4>, 128> note_table;
    // The held notes in the order played, the step counter and the generator shared by the
    // velocity effect and the random arpeggio (state.rng).
    ArpState arp;
    double next_step_at = 0;  // ticks; NaN: not scheduled
    double idle_clock = 0;    // ticks, runs while the transport stands
    double step_unit_ticks = 240;
    bool was_running = false;
};

// The player of a track's effect records: the records before the first arpeggiator as they are,
// that arpeggiator, and after it the records that are neither empty nor arpeggiators; without an
// arpeggiator every record goes before it.
LivePlayer new_live_midi_player(std::span<const LiveMidiEffect> records, double step_unit_ticks);

// One note through the records in order; `random_state` is advanced by velocity effects.
LiveNoteList live_midi_note_fx(std::span<const LiveMidiEffect> records, std::uint8_t key, std::uint8_t velocity,
                               std::uint32_t& random_state);

// Where the player's notes go: the rack, the target track (slot) and its MIDI channel.
struct LiveMidiTarget {
    RackOps* rack = nullptr;
    std::uint16_t track = 0;
    std::uint8_t channel = 0;
};

// One sub-block of live input: the note messages collected for it (at most 64 are taken), the
// sub-block's frames, whether the transport plays past its start, the song position (ticks) and
// ticks per frame. Notes go out at once; the arpeggiator fires every step and note-off due
// before the sub-block's end.
void live_midi_block(LivePlayer& player, std::span<const LiveMidiMessage> messages, std::uint32_t frames,
                     bool transport, double position, double ticks_per_frame, const LiveMidiTarget& target);

// Sends a packed track setting (byte 0 kind, byte 1 value, bits 16..31 extra): 1 pan, 2 reverb,
// 3 chorus, 4 modulation, 5 pitch bend in signed cents (to every source), 6 any controller (number
// byte 1, value byte 2), any other kind a program change, after a bank select to every source
// when bit 16 is set (bank in bits 24..30).
void track_setting_message(RackOps& send, std::uint16_t track, std::uint8_t channel, std::uint32_t setting);

// A velocity scaled by a gain in dB (the square root of the amplitude gain: v × 10^(g / 40) in
// single precision), rounded with halves away from zero into 0..127; 0 dB exactly leaves it as
// it is.
std::uint8_t velocity_scale(std::uint8_t velocity, float gain_db);

}  // namespace ortle::audio
