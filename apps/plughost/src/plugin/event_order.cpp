// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "plugin/event_order.hpp"

#include <cstdint>

namespace ortle::plughost {

void sort_events_by_frame(std::span<const MidiEvent*> events, std::size_t ordered) noexcept {
    // Each event's frame is read once and the ones it passes are shifted up, not swapped.
    for (std::size_t i = ordered == 0 ? 1 : ordered; i < events.size(); ++i) {
        const MidiEvent* moving = events[i];
        const std::uint32_t frame = moving->frame;
        std::size_t j = i;
        for (; j > 0 && frame < events[j - 1]->frame; --j) events[j] = events[j - 1];
        events[j] = moving;
    }
}

}  // namespace ortle::plughost
