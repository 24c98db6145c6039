// The sidechain tap on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/sidechain_tap.hpp"

#include <algorithm>
#include <limits>

#include "ortle/audio/graph/sidechain.hpp"

namespace ortle::audio {

// The key signal passes through the tap's own buffers, so the block is cut into pieces of at most
// kChunk frames. The length comes from left alone: right must be at least as long.
void SidechainTap::process(std::span<float> left, std::span<float> right) {
    const std::size_t frames = left.size();
    // Where size_t has 32 bits, a plain cast would turn bus 2^32 + 1 into bus 1.
    const std::size_t bus = bus_ > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                                          : static_cast<std::size_t>(bus_);
    for (std::size_t start = 0; start < frames; start += kChunk) {
        const std::size_t n = std::min(kChunk, frames - start);
        sidechain_tap_read(bus, key_left_, key_right_, n);
        inner_->process_sidechain(left.subspan(start, n), right.subspan(start, n),
                                  std::span<const float>(key_left_).first(n),
                                  std::span<const float>(key_right_).first(n));
    }
}

}  // namespace ortle::audio
