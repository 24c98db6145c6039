#pragma once
// The named tuning presets of each instrument kind and string count.

#include "ortle/core/song/values.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace ortle::core {

// One named tuning: MIDI pitches, lowest string first.
struct TuningPreset {
    std::string_view name;
    std::span<const std::int16_t> pitches;
};

// The presets of a kind with a requested string count (guitars 6-9, basses 4-6, banjo 5,
// drums 6 lines), the default first; empty for string counts that have no list.
std::span<const TuningPreset> tuning_presets(const InstrumentKind& kind);

}  // namespace ortle::core
