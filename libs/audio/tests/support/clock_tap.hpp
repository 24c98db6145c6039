#pragma once
// A MIDI clock record for tests whose ring the test reads: what the song player queues for the
// clock's sending thread, taken in queue order, written as a file for the mido check.
//
//   ClockTap tap;
//   player.midi_clock = tap.make_clock(25, true, true);
//   … play …
//   auto sent = tap.take();

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/midi/midi_clock.hpp"

namespace ortle::audio::testing {

class ClockTap {
public:
    // A clock at `fps` with timecode on (needing a full frame) or off, and the beat clock sent or
    // not; its ring's consumer end stays with the tap.
    Owned<MidiClock> make_clock(std::uint8_t fps, bool timecode, bool beats);
    // Every message queued since the last call, oldest first.
    std::vector<TimedMidiMessage> take();

    RingConsumer<TimedMidiMessage> consumer;
};

// Nanoseconds of an instant after the clock's origin.
std::uint64_t nanos_of(ClockInstant instant);

// The messages in the file layout clock_decode.py reads; false when it cannot be written.
bool write_clock_messages(const std::filesystem::path& path, const std::vector<TimedMidiMessage>& messages);

// The lines clock_decode.py prints for the messages (none when no python with mido is found or
// the script fails).
std::optional<std::vector<std::string>> decode_clock_messages(const std::vector<TimedMidiMessage>& messages);

}  // namespace ortle::audio::testing
