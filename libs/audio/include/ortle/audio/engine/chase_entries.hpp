#pragma once
// One track's entries of a chase list (the last event of each kind on each track and channel at
// a moment of the song), as the clip-launcher session reads them.

#include <array>
#include <cstdint>
#include <vector>

namespace ortle::audio {

// Bytes 0–1 the track (little-endian), byte 2 the MIDI channel, byte 3 zero, byte 4 the event
// kind and bytes 5–7 its data.
using ChaseEntry = std::array<std::uint8_t, 8>;

// {the channel; bytes 4–5; bytes 6–7}, each as a little-endian 16-bit word.
using ChaseRecord = std::array<std::uint16_t, 3>;

// The entries of `track`, in list order, as records.
std::vector<ChaseRecord> track_chase_entries(std::vector<ChaseEntry> entries, std::uint16_t track);

}  // namespace ortle::audio
