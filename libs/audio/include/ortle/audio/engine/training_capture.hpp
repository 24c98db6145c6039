#pragma once
// The training recorder's input callbacks: each device block gives the recorded channel's
// samples as floats, raises the recorder's peak cell, and goes whole into a sample ring sized
// before the stream opens, which the recorder's capture thread drains; a block that finds too
// little room is dropped whole. Runs on the audio thread: no allocation, no lock, no I/O.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ortle/audio/device/sample_format.hpp"
#include "ortle/audio/engine/peak_cell.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"

namespace ortle::audio {

struct TrainingCaptureState {
    RingProducer<float> samples;       // to the capture thread
    std::shared_ptr<PeakCell> peak;    // the recorder's level, raised to each block's peak
    std::uint16_t channels = 1;        // the stream's channel count (at least 1)
    std::uint16_t channel = 0;         // the recorded channel (below `channels`)
};

// Writes sample `channel` of each group of `channels` samples, converted to a float, into
// `out` (at most out.size() values); returns how many it wrote, ceil(samples ÷ channels) when
// `out` is large enough.
std::size_t extract_channel(const void* buffer, SampleFormat format, std::uint64_t samples, std::uint16_t channels,
                            std::uint16_t channel, std::span<float> out) noexcept;

// One callback per format the recorder takes (f32, i32, i16, u16).
void training_capture_f32(TrainingCaptureState& state, const float* buffer, std::uint64_t samples) noexcept;
void training_capture_i32(TrainingCaptureState& state, const std::int32_t* buffer, std::uint64_t samples) noexcept;
void training_capture_i16(TrainingCaptureState& state, const std::int16_t* buffer, std::uint64_t samples) noexcept;
void training_capture_u16(TrainingCaptureState& state, const std::uint16_t* buffer, std::uint64_t samples) noexcept;

// "Could not start {name}: {error}", the recorder's text when its stream cannot be built or started.
std::string capture_start_error(std::string_view name, std::string_view error);

}  // namespace ortle::audio
