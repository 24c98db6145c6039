/*
 * Opens and starts the output and input streams and turns stream errors into log lines and status
 * counters. Opening goes from device to configuration to callback to stream, and the first step
 * that fails returns its error text. The output's renderer is made only once the configuration is
 * chosen, because it depends on the rate, channels and format. Both directions share one error
 * function, and the direction in the context selects the counter: 0 for output, otherwise input.
 */
#include "ortle/audio/engine/streams.hpp"

#include <unistd.h>

#include "ortle/audio/engine/training_capture.hpp"
#include "ortle/base/format.hpp"

namespace ortle::audio {

// The status must be set for dropouts and for a lost device, since both write to it; other errors
// only print.
void stream_error_callback(const StreamErrorContext& context, const StreamError& error) {
    std::string line;
    if (error.kind == StreamErrorKind::device_lost) {
        line = base::fill("audio {} lost: {}\n", context.label, error.text);
    } else if (error.kind == StreamErrorKind::xrun) {
        auto& counter = context.direction == 0 ? context.status->output_dropouts : context.status->input_dropouts;
        // The add returns the old value, so one more is this dropout's own number. Numbers 1, 100,
        // 200 and so on are printed, which keeps a run of dropouts from flooding the log; the rest
        // are only counted and leave the line empty.
        const std::uint32_t count = counter.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (count == 1 || count % 100 == 0) {
            line = base::fill("audio {} dropout ({} so far): {}\n", context.label, count, error.text);
        }
    } else {
        line = base::fill("audio {} error: {}\n", context.label, error.text);
    }
    // One write per line, so that lines of the two streams never interleave.
    if (!line.empty()) (void)!::write(STDERR_FILENO, line.data(), line.size());
    // The loss is published once its line is out: whoever sees the flag finds the line printed.
    if (error.kind == StreamErrorKind::device_lost) context.status->device_lost.store(1, std::memory_order_release);
}

base::Result<OpenedOutput> open_output_stream(const HostLookup& hosts, const DeviceSetup& setup, OutputSide side,
                                              const OutputCallbackFactory& factory) {
    auto host = hosts(setup.driver);
    if (!host) return base::fail(std::move(host).error());

    DevicePtr device;
    if (!setup.device_name) {
        device = (*host)->default_output_device();
        if (!device) return base::fail("No audio output device found.");
    } else {
        auto devices = (*host)->output_devices();
        if (!devices) return base::fail(std::move(devices).error());
        for (const DevicePtr& candidate : *devices) {
            // When several devices share a display name, the first in the host's list is taken.
            if (device_display_name(*candidate) == *setup.device_name) {
                device = candidate;
                break;
            }
        }
        if (!device) return base::fail(base::fill("Audio device \"{}\" was not found.", *setup.device_name));
    }
    std::string display_name = device_display_name(*device);

    StreamConfig config;
    // A requested rate is binding: if no configuration offers it, opening fails instead of falling
    // back to another rate. The device's default applies only when no rate was asked for.
    if (setup.sample_rate) {
        auto ranges = device->output_configs();
        if (!ranges) return base::fail("Audio output: " + std::move(ranges).error());
        auto chosen = choose_output_config(*ranges, *setup.sample_rate);
        if (!chosen) return base::fail(base::fill("{} can't run at {} Hz.", display_name, *setup.sample_rate));
        config = *chosen;
    } else {
        auto chosen = device->default_output_config();
        if (!chosen) return base::fail("Audio output: " + std::move(chosen).error());
        config = *chosen;
    }
    // Only JACK takes the set-up's block size; every other stream keeps the layer's.
    config.buffer_frames = setup.driver == kDriverJack ? setup.buffer_frames : std::nullopt;

    // This copy has to be taken before the side is moved into the factory, because the stream's
    // error context needs the same status.
    std::shared_ptr<DeviceStatus> status = side.device_status;
    auto output = factory(std::move(side), OutputFormat{config.channels, config.sample_rate, config.format});
    if (!output) return base::fail(std::move(output).error());
    if (!is_stream_format(config.format)) {
        return base::fail(base::fill("Unsupported output sample format {}", sample_format_name(config.format)));
    }
    // The callback moves into the stream here, and with it the whole render state, so a failure
    // from this point on discards them together.
    auto stream = device->build_output_stream(
        config, output_stream_callback(std::move(*output), StreamErrorContext{status, "output", 0}));
    if (!stream) return base::fail("Could not open audio output: " + std::move(stream).error());
    if (auto started = (*stream)->start(); !started) {
        return base::fail("Could not start audio: " + std::move(started).error());
    }
    // The rate handed back is the one in use, which the caller cannot know beforehand when it
    // asked for none.
    return OpenedOutput{std::move(*stream), std::move(device), std::move(display_name), config.sample_rate};
}

// The device and the rate are given by the caller, and a device without an input configuration at
// that rate is an error.
base::Result<OpenedInput> open_input_stream(AudioDevice& device, std::uint32_t sample_rate, InputSide side) {
    auto ranges = device.input_configs();
    if (!ranges) return base::fail(std::move(ranges).error());
    auto config = choose_input_config(*ranges, sample_rate);
    if (!config) return base::fail("no input at this sample rate");
    if (!is_stream_format(config->format)) {
        return base::fail(base::fill("Unsupported input sample format {}", sample_format_name(config->format)));
    }
    // A reference of its own is kept because the side is taken apart below, while the channel
    // count is still to be stored after the start.
    std::shared_ptr<InputShared> shared = side.input_shared;
    CaptureState state{std::move(side.input_samples), std::move(side.capture), std::move(side.block_marks),
                       side.input_shared, config->channels, 0};
    auto stream = device.build_input_stream(
        *config, input_stream_callback(std::move(state), config->format,
                                       StreamErrorContext{std::move(side.device_status), "input", 1}));
    if (!stream) return base::fail("Could not open audio input: " + std::move(stream).error());
    if (auto started = (*stream)->start(); !started) {
        return base::fail("Could not start audio input: " + std::move(started).error());
    }
    // The channel count is published only after a successful start, so a failed opening leaves the
    // earlier value in place.
    shared->input_channels.store(config->channels, std::memory_order_release);
    return OpenedInput{std::move(*stream), config->channels};
}

// For example, the name "audio input" and the error "busy" give "Could not start audio input:
// busy".
std::string capture_start_error(std::string_view name, std::string_view error) {
    return base::fill("Could not start {}: {}", name, error);
}

}  // namespace ortle::audio
