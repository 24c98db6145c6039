#pragma once
// Writes small Standard MIDI Files for tests, byte by byte, without the parser's or the writer's
// code: the header, chunks, events, and whole files of tracks whose events stand at absolute ticks.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "test_bytes.hpp"

namespace ortle::core::testing::smf {

// One event of a track at its absolute tick: status and data bytes as they stand in the track,
// without the delta before them.
struct Event {
    std::uint64_t tick = 0;
    Bytes bytes;
    bool operator==(const Event&) const = default;
};

// Prints "tick: b1 b2 …" in failure messages.
void PrintTo(const Event& event, std::ostream* os);

// The value as a variable-length quantity: seven bits a byte, most significant first; as many
// bytes as it takes, so values beyond four bytes make quantities a parser must refuse.
Bytes vlq(std::uint64_t value);

// The "MThd" chunk announcing `tracks` track chunks. `length` is the declared header length; a
// header declared longer (up to 63) is padded with 0xEE bytes to that length.
Bytes header(std::uint16_t tracks, std::uint16_t division = 96, std::uint32_t length = 6, std::uint16_t format = 1);

// A chunk: its four-letter id, its length (`declared`, or the data's true size) and the data.
Bytes chunk(std::string_view id, const Bytes& data, std::optional<std::uint32_t> declared = std::nullopt);

// An "MTrk" chunk holding the track data as given.
Bytes mtrk(const Bytes& data);

// A meta event's bytes without a delta: 0xFF, the type, a one-byte length and the text.
Bytes meta(std::uint8_t type, std::string_view text);

// The end-of-track meta event without a delta.
extern const Bytes kEndOfTrack;

// Channel messages (the channel is or-ed into the status) and meta events at a tick.
Event on(std::uint64_t tick, std::uint8_t key, std::uint8_t velocity = 100, std::uint8_t channel = 0);
Event off(std::uint64_t tick, std::uint8_t key, std::uint8_t channel = 0);
Event program(std::uint64_t tick, std::uint8_t number, std::uint8_t channel = 0);
Event cc(std::uint64_t tick, std::uint8_t controller, std::uint8_t value, std::uint8_t channel = 0);
Event name(std::uint64_t tick, std::string_view text);
Event tempo(std::uint64_t tick, std::uint32_t microseconds_per_quarter);
// A time signature of numerator / 2^exponent.
Event meter(std::uint64_t tick, std::uint8_t numerator, std::uint8_t exponent);

// An "MTrk" chunk of the events in order, each after the delta from the one before, closed by an
// end of track.
Bytes track(const std::vector<Event>& events);

// A whole format-1 file: the header, then one track chunk per event list.
Bytes midi_file(std::uint16_t division, const std::vector<std::vector<Event>>& tracks);

}  // namespace ortle::core::testing::smf
