/*
 * Builds a BusMixer around the shared hold table and meters, with room reserved so its bus lists
 * can grow to kBuses entries without reallocating.
 */
#include "ortle/audio/graph/bus_mixer.hpp"

namespace ortle::audio {
BusMixer new_bus_mixer(std::shared_ptr<const HoldTable> holds, std::shared_ptr<BusMeters> bus_meters) {
    BusMixer mixer;
    mixer.holds = std::move(holds);
    mixer.bus_meters = std::move(bus_meters);
    mixer.bus_left.reserve(kBuses);
    mixer.bus_right.reserve(kBuses);
    mixer.bus_chains.reserve(kBuses);
    return mixer;
}

}  // namespace ortle::audio
