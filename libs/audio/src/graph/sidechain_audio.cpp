// The sidechain taps on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/sidechain.hpp"

#include <algorithm>

#include "ortle/audio/graph/render_thread.hpp"

namespace ortle::audio {
namespace {

// Finds the tap through the state bound to the calling thread. It gives null when no state is
// bound or the bus has no tap; the clear and write below then do nothing, and the read yields
// silence.
SidechainTaps::Tap* tap_of(std::size_t bus) {
    RenderThreadState* bound = render_thread_state();
    if (bound == nullptr || bus >= bound->sidechain.taps.size()) return nullptr;
    return &bound->sidechain.taps[bus];
}

}  // namespace

void sidechain_tap_clear(std::size_t bus, std::size_t frames) {
    SidechainTaps::Tap* tap = tap_of(bus);
    if (tap == nullptr) return;
    // `length` counts the valid frames in both channels. It is bounded by the left buffer alone,
    // so the right one must be at least as long.
    tap->length = std::min(frames, tap->left.size());
    std::fill_n(tap->left.begin(), tap->length, 0.0f);
    std::fill_n(tap->right.begin(), tap->length, 0.0f);
}

void sidechain_tap_write(std::size_t bus, std::span<const float> left, std::span<const float> right,
                         std::size_t frames) {
    SidechainTaps::Tap* tap = tap_of(bus);
    if (tap == nullptr) return;
    tap->length = std::min({frames, tap->left.size(), left.size(), right.size()});
    std::copy_n(left.begin(), tap->length, tap->left.begin());
    std::copy_n(right.begin(), tap->length, tap->right.begin());
}

void sidechain_tap_read(std::size_t bus, std::span<float> key_left, std::span<float> key_right, std::size_t frames) {
    const std::size_t n = std::min({frames, key_left.size(), key_right.size()});
    const SidechainTaps::Tap* tap = tap_of(bus);
    // The zero check also protects `length - 1` below, which would wrap around on an empty tap.
    if (tap == nullptr || tap->length == 0) {
        std::fill_n(key_left.begin(), n, 0.0f);
        std::fill_n(key_right.begin(), n, 0.0f);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // A read longer than the tap holds its last sample: with 64 valid frames and 128 asked
        // for, frames 64 to 127 repeat sample 63.
        const std::size_t at = std::min(i, tap->length - 1);
        key_left[i] = tap->left[at];
        key_right[i] = tap->right[at];
    }
}

}  // namespace ortle::audio
