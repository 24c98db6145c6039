// The external instrument's return on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/external_return.hpp"

#include <algorithm>

#include "ortle/audio/graph/hw_io.hpp"

namespace ortle::audio {

void ExternalReturn::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (inner_) inner_->handle_midi(channel, status, data1, data2);
}

void ExternalReturn::all_notes_off(bool hard) {
    if (inner_) inner_->all_notes_off(hard);
}

void ExternalReturn::note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t string) {
    if (inner_) inner_->note(channel, key, velocity, string);
}

void ExternalReturn::render(std::span<float> left, std::span<float> right) {
    if (inner_) inner_->render(left, right);
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t at = 0; at < n; at += HwIoState::kChunk) {
        const std::size_t length = std::min(HwIoState::kChunk, n - at);
        const auto l = left.subspan(at, length);
        const auto r = right.subspan(at, length);
        // Zeroed first: the inner instrument's sound must not show where the chunk's input is
        // shorter than the block.
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        if (!hw_input_pair_read(input_pair_, l, r)) continue;
        for (std::size_t i = 0; i < length; ++i) {
            l[i] *= gain_;
            r[i] *= gain_;
        }
    }
}

void ExternalReturn::render_with_input(std::span<float> left, std::span<float> right, std::span<const float>,
                                       std::span<const float>) {
    render(left, right);
}

}  // namespace ortle::audio
