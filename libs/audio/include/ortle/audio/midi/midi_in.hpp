// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Live MIDI input: an input port whose channel messages the port layer's thread copies into a
// ring the engine reads each block, and the ring of events the engine hands back for recording,
// step entry and the play-along game. The two halves of `connect_midi_input`'s result go their
// ways: the engine half travels to the engine in a command, the desktop half stays with the
// connection on the desktop side.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/midi/midi_ports.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// A channel message as it arrived: status 0x80..0xEF, data2 0 for two-byte messages.
struct LiveMidiMessage {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    friend bool operator==(const LiveMidiMessage&, const LiveMidiMessage&) = default;
};

// An event the engine's input player records.
struct RecordedMidiEvent {
    double song_tick = 0;    // NaN for step-entry events
    double played_tick = 0;  // NaN when the transport has no position
    std::uint8_t data1 = 0;  // key or controller
    std::uint8_t data2 = 0;  // velocity or value
    std::uint8_t kind = 0;   // 0x90 note on, 0x80 note off, 0xB0 controller
};

inline constexpr std::uint64_t kLiveMidiRingEntries = 4096;
inline constexpr std::uint64_t kRecordedMidiRingEntries = 65536;

// The four switches the desktop side sets and the engine's input player reads; all off at first.
struct MidiInputFlags {
    std::atomic<bool> record{false};
    std::atomic<bool> step_entry{false};
    std::atomic<bool> capture{false};
    std::atomic<bool> record_releases{false};
};

// The engine half, handed to the engine with the input command.
struct MidiInputState {
    std::shared_ptr<MidiInputFlags> flags;
    RingConsumer<LiveMidiMessage> live;
    RingProducer<RecordedMidiEvent> recorded;
    std::uint16_t thru = 0;   // non-zero: the input plays on the target track
    std::uint16_t track = 0;  // the target track
};

// The desktop half.
struct MidiInputDesk {
    std::shared_ptr<MidiInputFlags> flags;
    RingConsumer<RecordedMidiEvent> recorded;
};

// A connected input: closing `connection` (destroying it) stops the messages.
struct ConnectedMidiInput {
    Owned<MidiInputState> engine;
    MidiInputDesk desk;
    std::unique_ptr<MidiInputPort> connection;
};

// The input ports' names in the layer's order (never fails).
std::vector<std::string> list_midi_inputs(MidiPortLayer& ports);

// Opens the input `port` (exact name, else the first containing it) under "Tunvale in"; its
// channel messages go into `live`. "MIDI input … isn't connected. Available: …." or
// "Could not open …" when it cannot.
base::Result<std::unique_ptr<MidiInputPort>> open_midi_input(MidiPortLayer& ports, std::string_view port,
                                                            RingProducer<LiveMidiMessage> live);

// Builds both rings and the flags and opens the port; nothing stays open on failure.
base::Result<ConnectedMidiInput> connect_midi_input(MidiPortLayer& ports, std::string_view port, std::uint16_t thru,
                                                    std::uint16_t track);

// Every pending recorded event, oldest first.
std::vector<RecordedMidiEvent> collect_recorded_midi(RingConsumer<RecordedMidiEvent>& ring);

// The port callback: a channel message (status 0x80..0xEF, at least two bytes) goes into the ring
// as three bytes (data2 0 for a two-byte message); everything else, and anything that finds the
// ring full, is dropped. Allocates nothing and takes no lock.
void midi_input_callback(RingProducer<LiveMidiMessage>& live, std::span<const std::uint8_t> message) noexcept;

}  // namespace ortle::audio
