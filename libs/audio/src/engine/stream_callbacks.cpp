// The stream callbacks of the engine's streams: what runs on the device layer's audio threads
// before the output callback or a capture callback. No allocation, no lock, no I/O.
#include <algorithm>
#include <limits>

#include "ortle/audio/engine/streams.hpp"
#include "ortle/base/realtime.hpp"

namespace ortle::audio {

namespace {

class OutputStreamCallback final : public StreamCallback {
public:
    OutputStreamCallback(std::unique_ptr<OutputCallback> output, StreamErrorContext context)
        : output_(std::move(output)), context_(std::move(context)) {}

    void process(void* data, std::size_t samples, const BlockInstants& when) noexcept override {
        base::set_pro_audio_priority_once();
        // The playback instant never goes back, so the latency never jumps down with jitter.
        playback_ns_ = std::max(playback_ns_, when.stream_ns);
        std::uint64_t latency_us = 0;
        if (playback_ns_ > when.callback_ns) {
            latency_us = std::min<std::uint64_t>((playback_ns_ - when.callback_ns) / 1000,
                                                 std::numeric_limits<std::uint32_t>::max());
        }
        output_->render(data, samples, when.callback_ns, static_cast<std::uint32_t>(latency_us));
    }

    void error(const StreamError& error) override { stream_error_callback(context_, error); }

private:
    std::unique_ptr<OutputCallback> output_;
    StreamErrorContext context_;
    std::uint64_t playback_ns_ = 0;
};

class InputStreamCallback final : public StreamCallback {
public:
    InputStreamCallback(CaptureState state, SampleFormat format, StreamErrorContext context)
        : state_(std::move(state)), format_(format), context_(std::move(context)) {}

    void process(void* data, std::size_t samples, const BlockInstants& when) noexcept override {
        base::set_pro_audio_priority_once();
        // The capture latency as the device reports it: from the instant the block's first frame
        // reached the converter to the callback (0 when the device puts it after the callback).
        std::uint64_t latency_us = 0;
        if (when.callback_ns > when.stream_ns) {
            latency_us = std::min<std::uint64_t>((when.callback_ns - when.stream_ns) / 1000,
                                                 std::numeric_limits<std::uint32_t>::max());
        }
        if (context_.status) {
            context_.status->input_latency_us.store(static_cast<std::uint32_t>(latency_us), std::memory_order_relaxed);
        }
        capture_input(state_, format_, data, samples, when.callback_ns);
    }

    void error(const StreamError& error) override { stream_error_callback(context_, error); }

private:
    CaptureState state_;
    SampleFormat format_;
    StreamErrorContext context_;
};

}  // namespace

std::unique_ptr<StreamCallback> output_stream_callback(std::unique_ptr<OutputCallback> output,
                                                       StreamErrorContext context) {
    return std::make_unique<OutputStreamCallback>(std::move(output), std::move(context));
}

std::unique_ptr<StreamCallback> input_stream_callback(CaptureState state, SampleFormat format,
                                                      StreamErrorContext context) {
    return std::make_unique<InputStreamCallback>(std::move(state), format, std::move(context));
}

}  // namespace ortle::audio
