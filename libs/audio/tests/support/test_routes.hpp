#pragma once
// Routes and bus entries for the bus graph's tests: a track to an output (a bus, or the master
// when none) with full-level post-fader sends, and a bus to its output at a gain and pan.

#include "ortle/audio/graph/bus_graph.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ortle::audio::testing {

inline TrackRoute route(std::optional<std::uint32_t> output, std::vector<std::uint32_t> sends = {},
                        std::optional<std::uint16_t> hardware = std::nullopt) {
    TrackRoute r;
    r.output = output;
    r.hardware_output = hardware;
    for (const std::uint32_t bus : sends)
        r.sends.push_back(SendRoute{{}, bus, 1.0f, false});
    return r;
}

inline BusEntry bus_to(std::optional<std::uint32_t> output, float gain = 1.0f, float pan = 0.0f) {
    BusEntry b;
    b.output = output;
    b.gain = gain;
    b.pan = pan;
    return b;
}

} // namespace ortle::audio::testing
