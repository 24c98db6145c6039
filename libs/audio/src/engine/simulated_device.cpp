/*
 * Stands in for an audio device by running the output callback and the capture side in turn on the
 * calling thread, paced by the given clock. It first builds the output and reports success or
 * failure on the reply channel. Each block is then rendered, mixed to mono, pushed through the
 * loopback delay, kept for inspection and fed back as input along with an optional test signal.
 * The control channel serves both as the stop signal and as the timer between blocks.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ortle/audio/engine/device_thread.hpp"

namespace ortle::audio {

namespace {

// Nanoseconds of `frames` frames at `rate`, in double precision, saturated to 64 bits.
std::uint64_t frames_to_ns(double frames, std::uint32_t rate) {
    // At 48000 Hz, 480 frames give 10000000 ns. The negated test below also catches the NaN of 0
    // frames at rate 0, while more frames at rate 0 give infinity, which the upper limit
    // saturates. That limit rounds to 2^64 as a double, so the final cast only sees values that
    // fit.
    const double ns = frames * 1e9 / static_cast<double>(rate);
    if (!(ns > 0.0)) return 0;
    if (ns >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ns);
}

// The loopback: a first-in first-out line that starts with `delay` zeros; a block is appended,
// then a block is taken, so the line always holds `delay` samples between blocks.
class SimulatedDelay {
public:
    // The extra block of room is needed because a whole block is pushed before one is popped. With
    // a delay of 3 and a block of 16, the count goes from 3 to 19, the full buffer, and back to 3.
    SimulatedDelay(std::uint64_t delay, std::uint64_t block) : buffer_(delay + block, 0.0f), count_(delay) {}
    // Free room is not tested here, so the caller must pop as many samples as it pushes.
    void push(float sample) {
        buffer_[(head_ + count_) % buffer_.size()] = sample;
        ++count_;
    }
    float pop() {
        if (count_ == 0) return 0.0f;
        const float sample = buffer_[head_];
        head_ = (head_ + 1) % buffer_.size();
        --count_;
        return sample;
    }

private:
    std::vector<float> buffer_;
    std::size_t head_ = 0;
    std::size_t count_;
};

}  // namespace

void run_simulated_device(const SimulatedDevice& setting, OutputCapture& capture, DeviceThreadStart start,
                          const OutputCallbackFactory& factory, base::Clock& clock) {
    // The lower limits keep the buffers below from being empty, whatever the setting says, and the
    // looped channels never exceed the channels there are.
    const std::uint64_t block = std::max<std::uint64_t>(setting.block_frames, 16);
    const std::uint32_t rate = setting.sample_rate;
    const std::uint64_t channels = std::max<std::uint16_t>(setting.input_channels, 1);
    const std::uint64_t looped = std::min<std::uint64_t>(setting.loopback_channels, channels);
    // Ten seconds of mono output, so 480000 samples at 48000 Hz.
    const std::uint64_t kept = static_cast<std::uint64_t>(rate) * 10;

    // The device status and the shared input state are copied because they are used again below;
    // the channel ends are moved.
    OutputSide output_side{start.soundfont, start.player_status, start.rack_meters, start.device_status,
                           start.input_shared, start.preview_start, std::move(start.commands),
                           std::move(start.previews), std::move(start.input_to_output), std::move(start.clock_marks),
                           std::move(start.released)};
    auto output = factory(std::move(output_side), OutputFormat{2, rate, SampleFormat::f32});
    if (!output) {
        (void)start.reply.send(base::fail(std::move(output).error()));
        return;
    }
    CaptureState input{std::move(start.input_samples), std::move(start.capture), std::move(start.block_marks),
                       start.input_shared, channels, 0};
    start.input_shared->input_channels.store(static_cast<std::uint16_t>(channels), std::memory_order_release);
    // If the reply cannot be delivered, the run ends before the first block.
    if (!start.reply.send(DeviceStarted{"Simulated device", rate, static_cast<std::uint16_t>(channels), std::nullopt})) {
        return;
    }

    SimulatedDelay delay(setting.loopback_delay, block);
    std::vector<float> out(2 * block, 0.0f);
    std::vector<float> mono(block, 0.0f);
    std::vector<float> in(channels * block, 0.0f);
    // An empty test signal counts as none, which keeps the remainder by its size below from
    // dividing by zero.
    const std::vector<float>* test = setting.test_input && !setting.test_input->empty() ? setting.test_input.get() : nullptr;
    const auto micros = [rate](std::uint32_t frames) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames_to_ns(frames, rate) / 1000,
                                                                  std::numeric_limits<std::uint32_t>::max()));
    };
    const std::uint32_t output_latency_us = micros(setting.reported_output_latency);
    start.device_status->input_latency_us.store(micros(setting.reported_input_latency), std::memory_order_relaxed);
    const std::int64_t started = clock.now_ns();
    std::uint64_t k = 0;
    std::uint64_t p = 0;
    std::optional<std::uint64_t> aligned_start;

    // Runs while the control channel is empty: its one message, or its closing, stops the device.
    auto told_to_stop = [](const base::Expected<StopDevice, base::ChannelError>& message) {
        return message || message.error() == base::ChannelError::disconnected;
    };
    while (!told_to_stop(start.control.try_receive())) {
        // The time is computed from the block number instead of being summed, so rounding errors
        // do not build up over a long run.
        const std::uint64_t t = frames_to_ns(static_cast<double>(k) * static_cast<double>(block), rate);
        (*output)->render(out.data(), 2 * block, t, output_latency_us);

        if (setting.aligned && !aligned_start) {
            for (const ClockPoint& point : (*output)->clock_points()) {
                if (std::isnan(point.song_seconds)) continue;
                // Finds the device frame at which song second 0 falls. With 1920 frames before
                // this block, an offset of 100 and 0.01 s at 48000 Hz, that is 1920 + 100 - 480 =
                // 1540; a loopback delay of 240 then puts the test signal at 1780. A negative
                // result is raised to 0, and the first usable point settles the start for the
                // whole run.
                const double frame = static_cast<double>(k * block) + static_cast<double>(point.frame_offset) -
                                     point.song_seconds * static_cast<double>(rate);
                aligned_start = static_cast<std::uint64_t>(std::llround(std::max(0.0, frame))) + setting.loopback_delay;
                break;
            }
        }

        for (std::uint64_t h = 0; h < block; ++h) {
            mono[h] = (out[2 * h] + out[2 * h + 1]) * 0.5f;
            delay.push(mono[h]);
        }
        {
            // The lock is held only for this scope, so it is free again before the input side
            // runs. A poisoned capture is left untouched while the device carries on.
            auto kept_output = capture.lock();
            if (!kept_output.poisoned()) {
                kept_output->samples.insert(kept_output->samples.end(), mono.begin(), mono.end());
                if (kept_output->samples.size() > kept) {
                    // The oldest samples go first: 480200 kept against a limit of 480000 removes
                    // 200 from the front and adds 200 to the dropped count.
                    const std::uint64_t excess = kept_output->samples.size() - kept;
                    kept_output->samples.erase(kept_output->samples.begin(),
                                               kept_output->samples.begin() + static_cast<std::ptrdiff_t>(excess));
                    kept_output->dropped += excess;
                }
            }
        }

        for (std::uint64_t h = 0; h < block; ++h) {
            const float loop = delay.pop();
            float tone = 0.0f;
            if (test != nullptr) {
                const std::uint64_t n = p + h;
                // Unaligned, the test signal repeats from the first frame on; aligned, it plays
                // once from its start and the tone is silent before and after.
                if (!setting.aligned) {
                    tone = (*test)[n % test->size()];
                } else if (aligned_start && *aligned_start <= n && n < *aligned_start + test->size()) {
                    tone = (*test)[n - *aligned_start];
                }
            }
            // The loopback takes the lowest channels and the tone the rest: with 2 channels and 1
            // looped, channel 0 carries the loopback and channel 1 the tone.
            for (std::uint64_t c = 0; c < channels; ++c) in[h * channels + c] = c < looped ? loop : tone;
        }
        capture_input_f32(input, in.data(), channels * block, t + 1000);

        ++k;
        p += block;
        // The schedule stays anchored to the start: a late block is not made up for.
        const std::uint64_t due = frames_to_ns(static_cast<double>(k) * static_cast<double>(block), rate);
        // The wait is capped at what is left above the start time, so the signed sum cannot
        // overflow when the due time is saturated.
        const std::int64_t target = started + static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                  due, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - started)));
        // Waiting on the control channel sleeps until the block is due and wakes at once to stop.
        if (clock.now_ns() < target && told_to_stop(start.control.receive_until(target, clock))) break;
    }
}

}  // namespace ortle::audio
