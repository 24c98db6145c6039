#pragma once
// The training recorder: one input channel of any input device, recorded on a thread of its own
// ("ortle-record") outside the running engine, all samples handed over when it stops. The
// device's callbacks push into a sample ring that the thread drains every 20 ms at the latest.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ortle/audio/engine/device_choice.hpp"
#include "ortle/audio/engine/peak_cell.hpp"
#include "ortle/base/channel.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

struct TrainingStop {};

// A running capture; at most one at a time, kept under the caller's lock.
struct TrainingCapture {
    base::Sender<TrainingStop> stop;
    base::Receiver<std::vector<float>> result;
    std::string device_name;           // the display name of the device opened
    std::shared_ptr<PeakCell> peak;    // the level since it was last taken
    std::uint32_t sample_rate = 0;
    std::uint16_t channel = 0;         // the recorded input channel, counted from 0
};

struct TrainingCaptureOptions {
    HostLookup hosts = system_hosts();  // the device layer's host is driver 0's
    // How long the start waits for the capture thread's reply before it gives up with
    // "The audio device didn't answer in time.".
    std::chrono::nanoseconds reply_timeout = std::chrono::seconds(10);
};

// Opens `device` (none: the default input) and starts recording `channel` at the device's default
// configuration. The capture thread's sentence ("No audio input found.", "Input \"x\" isn't
// connected.", "{device} has N input channels; channel C doesn't exist.", "Unsupported input
// format {format}", "Could not open {device}: …", "Could not start {device}: …", the device
// layer's text), the system's text when no thread starts, or "receiving on a closed channel"
// when the thread ended without replying.
base::Result<TrainingCapture> start_training_capture(const std::optional<std::string>& device, std::uint16_t channel,
                                                     const TrainingCaptureOptions& options = {});

// Stops the capture and gives every sample it recorded (empty when its thread is gone).
std::vector<float> stop_training_capture(TrainingCapture capture);

}  // namespace ortle::audio
