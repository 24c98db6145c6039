#pragma once
// Putting a block's MIDI events in frame order for a plug-in, on the audio thread.

#include <cstddef>
#include <span>

#include "ortle/plughost/shm/exchange.hpp"

namespace ortle::plughost {

// Orders `events` (pointers to one block's events) by frame in place, the first `ordered` of
// them being in order already: an insertion sort that moves an event before another only when
// its frame is strictly smaller, so events of equal frame keep their arrival order. The events
// themselves are not touched; nothing is allocated.
void sort_events_by_frame(std::span<const MidiEvent*> events, std::size_t ordered) noexcept;

}  // namespace ortle::plughost
