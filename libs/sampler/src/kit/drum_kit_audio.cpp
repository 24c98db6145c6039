// The kit on the audio thread: choke groups, dispatch to the pads and the pad-by-pad render.
// Nothing here allocates or locks.
#include <algorithm>

#include "ortle/sampler/kit/drum_kit.hpp"

namespace ortle::sampler {

// Choking comes before dispatch, so the group's other pads are already cut when the new note
// starts.
void DrumKit::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t key = data1 & 0x7F;
    const std::uint8_t kind = status & 0xF0;
    if (kind == 0x90 && data2 > 0) {
        const auto first = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.key == key; });
        // Group 0 means no choking, and the first pad on the key decides the group. Pads on the
        // same key are spared so that layers sound together: with keys 42 and 46 both in group 1,
        // a note on 42 silences 46.
        if (first != pads_.end() && first->choke != 0) {
            for (Pad& p : pads_)
                if (p.choke == first->choke && p.key != key) p.instrument->silence();
        }
    }
    // Notes reach only the pads on their key; a key without a pad does nothing.
    if (status >= 0x80 && status <= 0x9F) {
        for (Pad& p : pads_)
            if (p.key == key) p.instrument->handle_midi(channel, status, key, data2);
        return;
    }
    // Everything else, such as bends and controllers 120 and 123, goes to each pad.
    for (Pad& p : pads_) p.instrument->handle_midi(channel, status, data1, data2);
}

void DrumKit::render(std::span<float> left, std::span<float> right) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const std::size_t n = std::min(left.size(), right.size());
    for (Pad& p : pads_) {
        // Works in pieces no longer than the scratch buffers; the last may be shorter. With n = 0
        // the body still runs once, so that each instrument gets its empty render and can free its
        // Done voices.
        for (std::size_t at = 0; at < n || (n == 0 && at == 0); at += kScratchFrames) {
            const std::size_t m = std::min(kScratchFrames, n - at);
            const std::span<float> l(scratch_left_.data(), m), r(scratch_right_.data(), m);
            // The instrument clears the scratch before it adds its voices, so nothing of the
            // previous pad or piece is left in it.
            p.instrument->render(l, r);
            for (std::size_t i = 0; i < m; ++i) {
                left[at + i] += l[i] * p.left_gain;
                right[at + i] += r[i] * p.right_gain;
            }
            if (n == 0) break;
        }
    }
}

void DrumKit::all_notes_off(bool hard) {
    for (Pad& p : pads_) p.instrument->all_notes_off(hard);
}

bool DrumKit::is_idle() const {
    // A kit without pads counts as idle.
    return std::all_of(pads_.begin(), pads_.end(), [](const Pad& p) { return p.instrument->is_idle(); });
}

}  // namespace ortle::sampler
