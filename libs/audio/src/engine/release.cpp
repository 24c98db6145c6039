/*
 * Empties a ring of released items on the calling thread, so they are destroyed there, and counts
 * them.
 */
#include "ortle/audio/engine/release.hpp"

#include "ortle/audio/player/chain_calls.hpp"
#include "ortle/audio/player/instrument.hpp"

namespace ortle::audio {

std::size_t drain_released(RingConsumer<Released>& ring) {
    if (!ring) return 0;
    std::size_t count = 0;
    while (auto item = ring.pop()) ++count;
    return count;
}

}  // namespace ortle::audio
