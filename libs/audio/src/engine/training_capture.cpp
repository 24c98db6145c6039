// The training recorder's input callbacks (audio thread).
#include "ortle/audio/engine/training_capture.hpp"

#include <algorithm>
#include <cmath>


namespace ortle::audio {

namespace {

// The peak is measured even when the ring is full, so the meter keeps moving while a block is
// dropped from the capture.
template <class T>
void capture(TrainingCaptureState& state, const T* buffer, std::uint64_t samples) noexcept {
    // A channel count of 0 is treated as mono, which also keeps the division below valid.
    const std::uint64_t channels = std::max<std::uint16_t>(state.channels, 1);
    const std::uint64_t channel = state.channel;
    // Rounds up so that a partial last frame counts if it holds this channel: 7 samples in 2
    // channels give 4 frames for channel 0 and 3 for channel 1. A channel outside the layout gives
    // no frames.
    const std::uint64_t frames = channel < channels ? (samples + channels - 1 - channel) / channels : 0;
    // Free space is read once: the block goes whole or not at all.
    const bool room = state.samples && state.samples.free_space() >= frames;
    float peak = 0.0f;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const float v = sample_to_float(buffer[f * channels + channel]);
        const float magnitude = std::fabs(v);
        if (magnitude > peak) peak = magnitude;  // NaN never wins
        if (room) (void)state.samples.push(v);
    }
    if (state.peak) state.peak->raise(peak);
}

}  // namespace

// Returns how many samples were written, which is less than the size of out when the buffer runs
// out first.
std::size_t extract_channel(const void* buffer, SampleFormat format, std::uint64_t samples, std::uint16_t channels,
                            std::uint16_t channel, std::span<float> out) noexcept {
    const std::uint64_t step = std::max<std::uint16_t>(channels, 1);
    std::size_t written = 0;
    // Starting at the channel and stepping by whole frames reads samples 1, 3, 5 for channel 1 of
    // 2.
    for (std::uint64_t i = channel; i < samples && written < out.size(); i += step) {
        out[written++] = read_float_sample(buffer, format, i);
    }
    return written;
}

void training_capture_f32(TrainingCaptureState& state, const float* buffer, std::uint64_t samples) noexcept {
    capture(state, buffer, samples);
}
void training_capture_i32(TrainingCaptureState& state, const std::int32_t* buffer, std::uint64_t samples) noexcept {
    capture(state, buffer, samples);
}
void training_capture_i16(TrainingCaptureState& state, const std::int16_t* buffer, std::uint64_t samples) noexcept {
    capture(state, buffer, samples);
}
void training_capture_u16(TrainingCaptureState& state, const std::uint16_t* buffer, std::uint64_t samples) noexcept {
    capture(state, buffer, samples);
}

}  // namespace ortle::audio
