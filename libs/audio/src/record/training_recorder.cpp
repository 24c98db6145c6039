/*
 * Records one channel of an input device into memory on a detached thread that opens its own
 * stream. Three channels link it to the caller: one for the reply to the start, one for the stop
 * request and one for the finished samples. The stream's callback fills a ring, which the thread
 * empties while it waits for the stop. With no join, a closed channel is how each side learns that
 * the other has gone.
 */
#include "ortle/audio/record/training_recorder.hpp"

#include <algorithm>
#include <utility>

#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/training_capture.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {
namespace {

constexpr auto kStopPoll = std::chrono::milliseconds(20);
// The sample ring holds this many seconds of the recorded channel, ample for the 20 ms drain.
constexpr std::uint64_t kRingSeconds = 4;
// Wins at low rates: at 16000 Hz four seconds are 64000 samples, so the ring asks for 65536; at
// 48000 Hz it asks for 192000.
constexpr std::uint64_t kMinimumRing = 1 << 16;

struct Opened {
    std::uint32_t sample_rate = 0;
    std::string device_name;
};
using Reply = base::Result<Opened>;

// Hands each block to the capture function for its sample type. It owns the capture state and with
// it the ring's producer, so destroying the stream's callback also ends the producing side.
class TrainingStreamCallback final : public StreamCallback {
public:
    TrainingStreamCallback(TrainingCaptureState state, SampleFormat format)
        : state_(std::move(state)), format_(format) {}

    void process(void* data, std::size_t samples, const BlockInstants& /*when*/) noexcept override {
        // `data` is untyped, so the cast is right only if `format_` is the format the stream was
        // opened with; both come from the same config.
        switch (format_) {
            case SampleFormat::f32:
                training_capture_f32(state_, static_cast<const float*>(data), samples);
                break;
            case SampleFormat::i32:
                training_capture_i32(state_, static_cast<const std::int32_t*>(data), samples);
                break;
            case SampleFormat::i16:
                training_capture_i16(state_, static_cast<const std::int16_t*>(data), samples);
                break;
            case SampleFormat::u16:
                training_capture_u16(state_, static_cast<const std::uint16_t*>(data), samples);
                break;
            // Not reached for formats that pass `supported`; others would be dropped without a
            // word.
            default:
                break;
        }
    }
    void error(const StreamError& /*error*/) override {}  // the recording goes on as far as it gets

private:
    TrainingCaptureState state_;
    SampleFormat format_;
};

// Must list the same formats as the switch in `process`: one accepted here but absent there would
// record nothing and report no error.
bool supported(SampleFormat format) {
    return format == SampleFormat::f32 || format == SampleFormat::i32 || format == SampleFormat::i16 ||
           format == SampleFormat::u16;
}

// Pops until the ring is empty. It runs during the recording and once more after the stream is
// closed.
void drain(RingConsumer<float>& ring, std::vector<float>& recording) {
    while (auto sample = ring.pop()) recording.push_back(*sample);
}

// Moved whole into the thread, so every way out of the thread also closes its channel ends. That
// wakes a caller still waiting for a reply or for samples.
struct CaptureArguments {
    base::Sender<Reply> reply;
    base::Receiver<TrainingStop> stop;
    base::Sender<std::vector<float>> result;
    std::optional<std::string> device;
    std::shared_ptr<PeakCell> peak;
    std::uint16_t channel = 0;
    HostLookup hosts;
};

// Finds the device; the sentence to reply when there is none.
base::Result<DevicePtr> find_input(const AudioHost& host, const std::optional<std::string>& name) {
    // The default input is used only when no name is given; a named device that is missing is an
    // error, not a reason to record from another.
    if (!name) {
        DevicePtr device = host.default_input_device();
        if (!device) return base::fail("No audio input found.");
        return device;
    }
    ORTLE_TAKE(devices, host.input_devices());
    for (const DevicePtr& device : devices) {
        // Compares display names, and the first match wins when two devices share one.
        if (device && input_display_name(*device) == *name) return device;
    }
    return base::fail(base::fill("Input \"{}\" isn't connected.", *name));
}

// The capture thread: opens the device, replies, then collects until told to stop (or until the
// stop channel is gone: a vanished caller must not keep the device open) and hands the samples
// over.
void training_capture_main(CaptureArguments args) {
    auto host = args.hosts(0);
    if (!host) {
        (void)args.reply.send(base::fail(std::move(host.error())));
        return;
    }
    auto device = find_input(**host, args.device);
    if (!device) {
        (void)args.reply.send(base::fail(std::move(device.error())));
        return;
    }
    const std::string name = input_display_name(**device);
    auto config = (*device)->default_input_config();
    if (!config) {
        (void)args.reply.send(base::fail(name + ": " + config.error()));
        return;
    }
    // The channel counts from zero and the message from one: channel 2 of a two-channel device is
    // reported as channel 3.
    if (args.channel >= config->channels) {
        (void)args.reply.send(base::fail(base::fill("{} has {} input channels; channel {} doesn't exist.",
                                                               name, config->channels, args.channel + 1)));
        return;
    }
    if (!supported(config->format)) {
        (void)args.reply.send(base::fail("Unsupported input format " + std::string(sample_format_name(config->format))));
        return;
    }
    auto ring = SpscRing<float>::make(std::max<std::uint64_t>(kMinimumRing, kRingSeconds * config->sample_rate));
    if (!ring) {
        (void)args.reply.send(base::fail(std::move(ring.error())));
        return;
    }
    // The consumer stays with this thread while the producer moves into the callback below, one
    // thread on each end of the ring.
    RingConsumer<float> samples = std::move(ring->consumer);
    const StreamConfig stream_config{config->channels, config->sample_rate, config->format, std::nullopt};
    auto stream = (*device)->build_input_stream(
        stream_config, std::make_unique<TrainingStreamCallback>(
                           TrainingCaptureState{std::move(ring->producer), args.peak, config->channels, args.channel},
                           config->format));
    if (!stream) {
        (void)args.reply.send(base::fail("Could not open " + name + ": " + stream.error()));
        return;
    }
    if (auto started = (*stream)->start(); !started) {
        (void)args.reply.send(base::fail(capture_start_error(name, started.error())));
        return;
    }
    if (!args.reply.send(Opened{config->sample_rate, name})) return;  // the start gave up: close and end

    std::vector<float> recording;
    // The timed receive is both the pause between drains and the check for a stop. A timeout goes
    // round again; a message or a disconnected channel ends the loop.
    for (;;) {
        drain(samples, recording);
        auto message = args.stop.receive_for(kStopPoll);
        if (message || message.error() == base::ChannelError::disconnected) break;
    }
    stream->reset();  // the device stops delivering; what it delivered before is still in the ring
    drain(samples, recording);
    (void)args.result.send(std::move(recording));
}

}  // namespace

// Starts the thread and blocks until it has opened the device, refused, or used up the reply
// timeout. The returned handle holds the caller's channel ends, and dropping it makes the thread
// end by itself.
base::Result<TrainingCapture> start_training_capture(const std::optional<std::string>& device, std::uint16_t channel,
                                                     const TrainingCaptureOptions& options) {
    auto [reply_sender, reply_receiver] = base::channel<Reply>();
    auto [stop_sender, stop_receiver] = base::channel<TrainingStop>();
    auto [result_sender, result_receiver] = base::channel<std::vector<float>>();
    auto peak = std::make_shared<PeakCell>();
    CaptureArguments args{std::move(reply_sender), std::move(stop_receiver), std::move(result_sender), device, peak,
                          channel, options.hosts};
    // `mutable` lets the body move the captured arguments on; a plain lambda would see them as
    // const.
    auto thread = base::start_thread("ortle-record", [args = std::move(args)]() mutable {
        training_capture_main(std::move(args));
    });
    if (!thread) return base::fail(std::move(thread.error()));
    // A join could hang for as long as the device takes to open. After a timeout the thread is
    // left behind, and it closes the device when its reply finds no receiver.
    thread->detach();

    auto reply = reply_receiver.receive_for(options.reply_timeout);
    // There are two layers of result: the outer one says whether an answer arrived, the inner one
    // whether the device opened. A disconnect here means that the thread ended without answering.
    if (!reply) {
        if (reply.error() == base::ChannelError::timed_out) return base::fail(kDeviceDidNotAnswer);
        return base::fail("receiving on a closed channel");
    }
    if (!*reply) return base::fail(std::move(reply->error()));
    return TrainingCapture{std::move(stop_sender), std::move(result_receiver), std::move((*reply)->device_name),
                           std::move(peak), (*reply)->sample_rate, channel};
}

// Takes the handle by value, so a capture is stopped once and its channels close on return. It
// blocks until the thread has closed the stream and drained the ring; a thread that ended without
// a result gives an empty vector.
std::vector<float> stop_training_capture(TrainingCapture capture) {
    (void)capture.stop.send(TrainingStop{});
    auto recording = capture.result.receive();
    if (!recording) return {};
    return std::move(*recording);
}

}  // namespace ortle::audio
