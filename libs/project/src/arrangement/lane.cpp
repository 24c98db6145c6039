/*
 * Wraps an id in the lane type of the given kind, moving the string; the bus kind is served by the
 * final return.
 */
#include "ortle/project/arrangement/lane.hpp"

#include <utility>

namespace ortle::project {

Lane make_lane(LaneKind kind, std::string id) {
    switch (kind) {
        case LaneKind::Tab: return TabLane{std::move(id)};
        case LaneKind::Audio: return AudioLane{std::move(id)};
        case LaneKind::Midi: return MidiLane{std::move(id)};
        case LaneKind::Bus: break;
    }
    return BusLane{std::move(id)};
}

}  // namespace ortle::project
