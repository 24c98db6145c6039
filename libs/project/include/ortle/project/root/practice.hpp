#pragma once
// The practice settings a project keeps with its song, and their JSON form.

#include <cstdint>
#include <optional>
#include <utility>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

struct Practice {
    double speed = 1.0;                                  // factor of the written tempo
    std::optional<std::pair<double, double>> loop_range;  // start and end, in spaces
    bool metronome = false;
    std::uint8_t metronome_volume = 96;                   // 0-127
    std::uint32_t count_in_bars = 0;
    bool ignore_repeats = false;
    bool fast_stretch = false;                            // the light time-stretch method

    bool operator==(const Practice&) const = default;
};

inline auto describe_json(json::Tag<Practice>) {
    return json::record<Practice>("Practice", json::field("speed", &Practice::speed),
                                  json::field("loopRange", &Practice::loop_range),
                                  json::field("metronome", &Practice::metronome),
                                  json::field("metronomeVolume", &Practice::metronome_volume),
                                  json::field("countInBars", &Practice::count_in_bars),
                                  json::field("ignoreRepeats", &Practice::ignore_repeats),
                                  json::field("fastStretch", &Practice::fast_stretch))
        .all_defaulted();
}

}  // namespace ortle::project
