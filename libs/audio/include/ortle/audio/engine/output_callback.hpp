#pragma once
// The output callback, the engine's heartbeat: one call per device buffer renders one block. In
// order it applies every queued command, stamps the device status, takes the block's share of
// input, renders the graph into a stereo mix, reports clock marks while a take records, starts
// the next preview, writes the mix, the hardware-output pairs and the preview into the device
// buffer in the device's format, and publishes the block's processing load. It never waits:
// everything arrives through rings and leaves through atomics, and everything it lets go of goes
// back through the release ring. Nothing here allocates in steady state; only a block longer than
// any before grows the mix and hardware-output buffers.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/device/sample_format.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/engine/release.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/graph/pdc_planner.hpp"
#include "ortle/audio/player/source_rack.hpp"

namespace ortle::audio {

// Renders one block of the whole graph into the two mix buffers (as long as the block), filling
// the render state's hardware-output pairs, their frame count and routed flags, and its clock ticks.
using GraphRender = void (*)(RenderState& state, SourceRack& rack, std::span<float> mix_left,
                             std::span<float> mix_right);

inline constexpr std::size_t kMixFrames = 4096;
inline constexpr std::size_t kInputScratchSamples = 131072;
inline constexpr std::size_t kHwOutputFrames = 8192;

// The state of one output stream's callback, touched by its callback thread alone.
struct OutputState {
    // Builds the render's delay-compensation plans; outlives the render, which points at it.
    std::unique_ptr<PdcPlanner> planner;
    std::unique_ptr<RenderState> render;
    std::unique_ptr<ReleaseSink> release;  // before the rack, which hands it what it drops
    std::unique_ptr<SourceRack> rack;
    GraphRender graph = nullptr;  // none: the block's mix is silence

    std::vector<float> mix_left;       // kMixFrames, only ever grown
    std::vector<float> mix_right;
    std::vector<float> input_scratch;  // kInputScratchSamples interleaved input samples

    RingConsumer<EngineCommand> commands;
    std::shared_ptr<DeviceStatus> device_status;
    RingConsumer<PreviewRef> previews;
    std::shared_ptr<PreviewStart> preview_start;
    RingConsumer<float> input;
    std::shared_ptr<InputShared> input_shared;
    RingProducer<ClockMark> clock_marks;

    std::uint64_t output_channels = 0;
    PreviewRef preview;
    std::uint64_t preview_position = 0;
    std::uint64_t frame_counter = 0;
    double sample_rate = 0.0;

    // The block's stopwatch, monotonic nanoseconds (tests give their own).
    std::uint64_t (*stopwatch)() noexcept = nullptr;
};

// Renders one block into the interleaved device buffer of `samples` values.
void render_output_i16(OutputState& state, std::int16_t* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept;
void render_output_u16(OutputState& state, std::uint16_t* buffer, std::uint64_t samples,
                       std::uint64_t callback_time_ns, std::uint32_t output_latency_us) noexcept;
void render_output_i24(OutputState& state, std::int32_t* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept;
void render_output_i32(OutputState& state, std::int32_t* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept;
void render_output_f32(OutputState& state, float* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept;
void render_output_f64(OutputState& state, double* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept;
// The member for a stream format (none outside the six).
void render_output(OutputState& state, SampleFormat format, void* buffer, std::uint64_t samples,
                   std::uint64_t callback_time_ns, std::uint32_t output_latency_us) noexcept;

// A block's load in per mille of its real-time budget: elapsed × rate ÷ frames × 1000, rounded,
// within 0..10000 (0 without frames or rate).
std::uint32_t block_load_permille(std::uint64_t elapsed_ns, double sample_rate, std::uint64_t frames) noexcept;
// The published load after a block: the previous peak less a sixteenth of it (at least 1, not
// below 0), or the block's load when that is higher.
std::uint32_t decayed_load_permille(std::uint32_t peak, std::uint32_t load) noexcept;

}  // namespace ortle::audio
