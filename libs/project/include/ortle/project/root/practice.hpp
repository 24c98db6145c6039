#pragma once
// The practice settings a project keeps with its song, and their JSON form.

#include <cstdint>
#include <optional>
#include <utility>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

struct Practice {
    double speed = 1.0;                                  // factor of the written tempo
    std::optional<std::pair<double, double>> loopRange;  // start and end, in spaces
    bool metronome = false;
    std::uint8_t metronomeVolume = 96;                   // 0-127
    std::uint32_t countInBars = 0;
    bool ignoreRepeats = false;
    bool fastStretch = false;                            // the light time-stretch method

    bool operator==(const Practice&) const = default;
};

inline auto describe_json(json::Tag<Practice>) {
    return json::record<Practice>("Practice", json::field("speed", &Practice::speed),
                                  json::field("loopRange", &Practice::loopRange),
                                  json::field("metronome", &Practice::metronome),
                                  json::field("metronomeVolume", &Practice::metronomeVolume),
                                  json::field("countInBars", &Practice::countInBars),
                                  json::field("ignoreRepeats", &Practice::ignoreRepeats),
                                  json::field("fastStretch", &Practice::fastStretch))
        .all_defaulted();
}

}  // namespace ortle::project
