#pragma once
// Bar starts by index, by the rule of `bar_at` (lookups.hpp): the song's own bar starts, then the
// last bar's length repeated; four beats a bar on a Timeline without bar starts.

#include <cstdint>

#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

// The start tick of bar `index`.
double bar_start_of(const Timeline& timeline, std::uint64_t index);

}  // namespace ortle::audio
