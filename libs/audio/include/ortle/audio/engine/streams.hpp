#pragma once
// The engine's two streams. The output stream drives the output callback (the render side's
// block, built for the stream's rate and format by a factory the engine is given); the input
// stream drives the capture callbacks. Both report errors through stream_error_callback, which
// counts dropouts and marks a lost device in DeviceStatus.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ortle/audio/device/audio_device.hpp"
#include "ortle/audio/engine/capture_callbacks.hpp"
#include "ortle/audio/engine/device_choice.hpp"
#include "ortle/audio/engine/engine.hpp"

namespace ortle::audio {

// A clock point of an output block: its frame offset and the song time there (NaN while stopped).
struct ClockPoint {
    std::int64_t frame_offset = 0;
    double song_seconds = 0.0;
};

// The output callback: renders one block into the interleaved device buffer of `samples`
// values in the stream's format. Runs on the audio thread: no allocation, no lock, no I/O.
class OutputCallback {
public:
    virtual ~OutputCallback() = default;
    virtual void render(void* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                        std::uint32_t output_latency_us) noexcept = 0;
    // The clock points of the latest block (the simulated device reads them).
    virtual std::span<const ClockPoint> clock_points() const noexcept { return {}; }
};

// What the output callback is built from: the shared records and the output side's ring ends.
struct OutputSide {
    std::shared_ptr<const SoundFont> soundfont;
    std::shared_ptr<PlayerStatus> player_status;
    std::shared_ptr<RackMeters> rack_meters;
    std::shared_ptr<DeviceStatus> device_status;
    std::shared_ptr<InputShared> input_shared;
    std::shared_ptr<PreviewStart> preview_start;
    RingConsumer<EngineCommand> commands;
    RingConsumer<PreviewRef> previews;
    RingConsumer<float> input_to_output;
    RingProducer<ClockMark> clock_marks;
    RingProducer<Released> released;
};

// The stream an output callback is built for.
struct OutputFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::f32;
};

// Builds the output callback (its renderer and buffers) for a stream, or the renderer's sentence.
using OutputCallbackFactory =
    std::function<base::Result<std::unique_ptr<OutputCallback>>(OutputSide, const OutputFormat&)>;

// Where a stream's errors go: the health record, the label "output" or "input", and which
// dropout counter (0 output, 1 input).
struct StreamErrorContext {
    std::shared_ptr<DeviceStatus> status;
    const char* label = "output";
    int direction = 0;
};

// A lost device, host or configuration sets the lost flag and prints "audio {} lost: {}"; a
// dropout counts and prints "audio {} dropout ({} so far): {}" at the 1st and every 100th;
// anything else prints "audio {} error: {}". Lines go to the standard error stream.
void stream_error_callback(const StreamErrorContext& context, const StreamError& error);

// The running output stream.
struct OpenedOutput {
    std::unique_ptr<AudioStream> stream;
    DevicePtr device;
    std::string display_name;
    std::uint32_t sample_rate = 0;
};

// Opens and starts the output stream the set-up asks for (texts: the host's, "No audio output
// device found.", "Audio device \"{}\" was not found.", "Audio output: {}", "{} can't run at {}
// Hz.", the factory's, "Unsupported output sample format {}", "Could not open audio output: {}",
// "Could not start audio: {}"). On failure everything moved in is released.
base::Result<OpenedOutput> open_output_stream(const HostLookup& hosts, const DeviceSetup& setup, OutputSide side,
                                              const OutputCallbackFactory& factory);

// What the capture callbacks are given.
struct InputSide {
    std::shared_ptr<InputShared> input_shared;
    std::shared_ptr<DeviceStatus> device_status;
    RingProducer<float> input_samples;
    RingProducer<float> capture;
    RingProducer<BlockMark> block_marks;
};

struct OpenedInput {
    std::unique_ptr<AudioStream> stream;
    std::uint16_t channels = 0;
};

// Opens and starts the device's input at `sample_rate` with the configuration of the most
// channels, and publishes its channel count in InputShared (texts: the layer's, "no input at this
// sample rate", "Unsupported input sample format {}", "Could not open audio input: {}", "Could
// not start audio input: {}").
base::Result<OpenedInput> open_input_stream(AudioDevice& device, std::uint32_t sample_rate, InputSide side);

// The stream callback the output stream runs: raises the thread's priority once, passes the
// callback instant and the latency (the playback instant kept monotonic; 0 when it is earlier
// than the callback; in µs, saturating) to the output callback.
std::unique_ptr<StreamCallback> output_stream_callback(std::unique_ptr<OutputCallback> output,
                                                       StreamErrorContext context);
// The stream callback the input stream runs: raises the thread's priority once, publishes the
// block's capture latency (its callback instant less the instant its first frame reached the
// converter; 0 when that is later; in µs, saturating) as DeviceStatus's `input_latency_us`, and
// passes the block with its callback instant to the capture callback of `format`.
std::unique_ptr<StreamCallback> input_stream_callback(CaptureState state, SampleFormat format,
                                                      StreamErrorContext context);

}  // namespace ortle::audio
