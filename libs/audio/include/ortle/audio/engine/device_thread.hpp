#pragma once
// The body of the device thread "ortle-audio": it opens the output stream, then the input
// stream (on the output device when that device has inputs, else on the driver's default input
// device), replies once, holds both streams until the engine stops it, and closes the input
// before the output. With a simulated device it runs that device instead.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/streams.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/guarded.hpp"

namespace ortle::audio {

// A software device in place of a sound card: it runs the output and capture callbacks on a
// clock's schedule, loops the output's mono mix back into the first input channels after a
// delay, and feeds a test signal into the others.
struct SimulatedDevice {
    std::uint64_t block_frames = 256;  // 16 or less counts as 16
    std::uint64_t loopback_delay = 0;  // samples from the output to the input
    std::shared_ptr<const std::vector<float>> test_input;  // mono, for the channels without loopback
    std::uint32_t sample_rate = 48000;
    std::uint16_t input_channels = 2;     // 0 counts as 1
    std::uint16_t loopback_channels = 2;  // the first this many inputs carry the loopback
    bool aligned = false;  // false: the test input loops from the start; true: once, from song time 0
    // The latencies the device reports, in frames, as a driver's figures would be (they need not
    // match the loopback): the output's passes to the output callback, the capture's is
    // published as DeviceStatus's `input_latency_us`.
    std::uint32_t reported_output_latency = 0;
    std::uint32_t reported_input_latency = 0;
};

// The last ten seconds of the simulated output's mono mix; `dropped` counts the samples
// discarded from the front, so the first sample's index since the start is `dropped`.
struct OutputCaptureData {
    std::uint64_t dropped = 0;
    std::deque<float> samples;
};
using OutputCapture = base::Guarded<OutputCaptureData>;

// What the device thread needs beyond what the engine start hands it.
struct DeviceEnvironment {
    HostLookup hosts = system_hosts();
    OutputCallbackFactory output;
    std::optional<SimulatedDevice> simulated;
    std::shared_ptr<OutputCapture> output_capture;  // a new one when none is given
    base::Clock* clock = nullptr;                   // the simulated device's schedule; real when none
};

// The thread body for engine_start.
DeviceBody device_thread_body(DeviceEnvironment environment);

// Runs the simulated device on the calling thread: replies {"Simulated device", rate, input
// channels}, then serves blocks until the control channel yields its message or closes.
void run_simulated_device(const SimulatedDevice& setting, OutputCapture& capture, DeviceThreadStart start,
                          const OutputCallbackFactory& factory, base::Clock& clock);

}  // namespace ortle::audio
