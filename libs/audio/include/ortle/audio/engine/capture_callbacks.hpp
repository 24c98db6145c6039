#pragma once
// The input stream's capture callbacks, one per device sample format. Each block of device
// samples becomes monitoring samples for the output callback (input ring, whole blocks or
// nothing), input peaks (channels 0–31, NaN ignored), and, while a take records, the armed
// channels' samples after one BlockMark (capture and BlockMark rings, whole blocks or nothing).
// Runs on the audio thread: no allocation, no lock, no I/O.

#include <cstdint>
#include <memory>

#include "ortle/audio/device/sample_format.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"

namespace ortle::audio {

struct CaptureState {
    RingProducer<float> input_samples;     // to the output callback (monitoring)
    RingProducer<float> capture;           // armed channels, to the take spool
    RingProducer<BlockMark> block_marks;   // one mark before each captured block
    std::shared_ptr<InputShared> shared;   // peaks, armed mask, capture flag
    std::uint64_t channels = 0;            // the stream's input channel count
    std::uint64_t frame_counter = 0;       // frames delivered since the stream opened
};

// Each takes `samples` interleaved device samples; a partial last frame is ignored.
void capture_input_i16(CaptureState& state, const std::int16_t* data, std::uint64_t samples, std::uint64_t time_ns) noexcept;
void capture_input_i24(CaptureState& state, const std::int32_t* data, std::uint64_t samples, std::uint64_t time_ns) noexcept;
void capture_input_i32(CaptureState& state, const std::int32_t* data, std::uint64_t samples, std::uint64_t time_ns) noexcept;
void capture_input_u16(CaptureState& state, const std::uint16_t* data, std::uint64_t samples, std::uint64_t time_ns) noexcept;
void capture_input_f32(CaptureState& state, const float* data, std::uint64_t samples, std::uint64_t time_ns) noexcept;
void capture_input_f64(CaptureState& state, const double* data, std::uint64_t samples, std::uint64_t time_ns) noexcept;

// The callback of `format` (one of the six; other formats do nothing).
void capture_input(CaptureState& state, SampleFormat format, const void* data, std::uint64_t samples,
                   std::uint64_t time_ns) noexcept;

}  // namespace ortle::audio
