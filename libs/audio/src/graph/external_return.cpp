#include "ortle/audio/graph/external_return.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ortle/audio/graph/hw_io.hpp"

namespace ortle::audio {

ExternalReturn::ExternalReturn(Owned<Instrument> inner, std::uint32_t latency, float gain,
                               std::uint16_t input_pair)
    : inner_(std::move(inner)), latency_(latency), gain_(gain), input_pair_(input_pair) {}

void ExternalReturn::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (inner_) inner_->handle_midi(channel, status, data1, data2);
}

void ExternalReturn::all_notes_off(bool hard) {
    if (inner_) inner_->all_notes_off(hard);
}

void ExternalReturn::note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
    if (inner_) inner_->note(channel, key, velocity);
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

std::unique_ptr<ExternalReturn> new_external_return(Owned<Instrument> inner, std::uint16_t input_pair,
                                                    std::uint32_t latency, float gain_db) {
    const float gain = std::isnan(gain_db) ? 1.0f : std::pow(10.0f, gain_db / 20.0f);
    return std::make_unique<ExternalReturn>(std::move(inner), latency, gain, input_pair);
}

}  // namespace ortle::audio
