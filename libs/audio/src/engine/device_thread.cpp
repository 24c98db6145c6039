#include "ortle/audio/engine/device_thread.hpp"

#include <utility>

namespace ortle::audio {

namespace {

// Splits the engine start's parts into the output side and the input side.
struct Sides {
    OutputSide output;
    InputSide input;
};

Sides split(DeviceThreadStart& start) {
    return Sides{
        OutputSide{start.soundfont, start.player_status, start.rack_meters, start.device_status, start.input_shared,
                   start.preview_start, std::move(start.commands), std::move(start.previews),
                   std::move(start.input_to_output), std::move(start.clock_marks), std::move(start.released)},
        InputSide{start.input_shared, start.device_status, std::move(start.input_samples), std::move(start.capture),
                  std::move(start.block_marks)},
    };
}

// The input device: the output device itself when it has inputs (JACK), else the driver's
// default input device; none with the reason.
base::Result<DevicePtr> pick_input_device(const HostLookup& hosts, std::uint8_t driver, const DevicePtr& output) {
    if (auto ranges = output->input_configs(); ranges && !ranges->empty()) return output;
    auto host = hosts(driver);
    if (!host) return base::fail(std::move(host).error());
    DevicePtr device = (*host)->default_input_device();
    if (!device) return base::fail("no input device");
    return device;
}

void run_real_device(DeviceEnvironment& environment, DeviceThreadStart start) {
    Sides sides = split(start);
    auto output = open_output_stream(environment.hosts, start.setup, std::move(sides.output), environment.output);
    if (!output) {
        (void)start.reply.send(base::fail(std::move(output).error()));
        return;
    }

    DeviceStarted started{output->display_name, output->sample_rate, 0, std::nullopt};
    std::optional<OpenedInput> input;
    auto input_device = pick_input_device(environment.hosts, start.setup.driver, output->device);
    if (!input_device) {
        started.input_note = std::move(input_device).error();
    } else if (auto opened = open_input_stream(**input_device, output->sample_rate, std::move(sides.input)); !opened) {
        started.input_note = std::move(opened).error();
    } else {
        input = std::move(*opened);
        started.input_channels = input->channels;
        if (input->channels >= 1) {
            DeviceInfo info;
            info.input_channel_names =
                input_channel_names(**input_device, start.setup.driver == kDriverJack, input->channels);
            info.input_device_name = input_display_name(**input_device);
            *start.device_info->lock() = std::move(info);
        }
    }

    // An engine that stopped waiting has closed the channel: the streams close at once.
    if (start.reply.send(std::move(started))) (void)start.control.receive();

    // The input closes before the output; both on this thread, before it ends.
    input.reset();
    output->stream.reset();
}

}  // namespace

DeviceBody device_thread_body(DeviceEnvironment environment) {
    return [environment = std::move(environment)](DeviceThreadStart start) mutable {
        if (environment.simulated) {
            auto capture = environment.output_capture ? environment.output_capture : std::make_shared<OutputCapture>();
            base::Clock& clock = environment.clock != nullptr ? *environment.clock : base::real_clock();
            run_simulated_device(*environment.simulated, *capture, std::move(start), environment.output, clock);
            return;
        }
        run_real_device(environment, std::move(start));
    };
}

}  // namespace ortle::audio
