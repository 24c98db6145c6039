#include "plugin/event_order.hpp"

#include <utility>

namespace ortle::plughost {

void sort_events_by_frame(std::span<const MidiEvent*> events, std::size_t ordered) noexcept {
    for (std::size_t i = ordered == 0 ? 1 : ordered; i < events.size(); ++i) {
        for (std::size_t j = i; j > 0 && events[j]->frame < events[j - 1]->frame; --j) {
            std::swap(events[j], events[j - 1]);
        }
    }
}

}  // namespace ortle::plughost
