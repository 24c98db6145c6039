// A JACK stream, whose process callback runs on JACK's audio thread: a client of its own whose
// process callback interleaves (input) or de-interleaves (output) the ports' buffers through a
// buffer sized when the stream was built. The process callback allocates nothing and takes no
// lock; errors go to the error relay.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstdio>  // audio thread: snprintf into a stack buffer, on JACK's other threads
#include <vector>

#include "device/error_relay.hpp"
#include "device/jack_client.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio::device_detail {

namespace {

// One JACK client with one port per channel. The order of use is build(), then start(), then
// destruction; open_jack_stream does the first step, so callers never hold an unbuilt stream.
// After start(), JACK's threads enter through the static functions, which get the object back from
// the `self` pointer, so it must stay at one address while the client is open.
class JackStream final : public AudioStream {
public:
    // relay_ takes a reference to *callback_, which works because callback_ is declared, and so
    // initialised, before it. The callback must not be null.
    JackStream(bool playback, std::uint16_t channels, std::unique_ptr<StreamCallback> callback)
        : playback_(playback),
          channels_(channels),
          callback_(std::move(callback)),
          relay_(*callback_, playback ? "ortle-jack-oerr" : "ortle-jack-ierr",
                 playback ? "JACK buffer underrun" : "JACK buffer overrun") {}

    ~JackStream() override {
        if (client_) {
            // Deactivating takes the client out of the process graph before it is closed; the
            // buffers and the callback must outlive both steps.
            if (active_) jack_deactivate(client_.get());
            client_.reset();
        }
    }

    base::Result<void> build(const StreamConfig& config) {
        ORTLE_TAKE(client, open_jack_client(playback_ ? "Tunvale output" : "Tunvale input"));
        client_ = std::move(client);
        jack_client_t* c = client_.get();
        rate_ = jack_get_sample_rate(c);
        // The rate belongs to the server and nothing is resampled here, so any other rate is
        // refused.
        if (rate_ != config.sample_rate) {
            return base::fail(base::fill("the JACK server runs at {} Hz, not {} Hz", rate_, config.sample_rate));
        }
        if (config.format != SampleFormat::f32) {
            return base::fail(base::fill("JACK carries f32 samples, not {}", sample_format_name(config.format)));
        }
        // The buffer size is shared by all clients of the server, so it is touched only when a
        // different one is asked for. This happens before on_buffer_size is registered, so the
        // stream's own request is not taken for a lost configuration.
        if (config.buffer_frames && *config.buffer_frames != jack_get_buffer_size(c)) {
            if (jack_set_buffer_size(c, *config.buffer_frames) != 0) {
                return base::fail(
                    base::fill("the JACK server would not change its buffer size to {} frames", *config.buffer_frames));
            }
        }
        // Read back from the server, because the configuration may leave the size open.
        block_ = jack_get_buffer_size(c);
        // Sized once so that process() never has to grow it: a block of 1024 frames in stereo
        // still gets 8192 * 2 = 16384 floats.
        interleaved_.assign(static_cast<std::size_t>(std::max(block_, kJackMaxBuffer)) * channels_, 0.0f);
        port_buffers_.assign(channels_, nullptr);
        for (std::uint16_t i = 0; i < channels_; ++i) {
            const std::string name = base::fill(playback_ ? "out_{}" : "in_{}", i + 1);
            // The direction is the client's side: a playback stream sends sound out, so its ports
            // are outputs, to be joined to the server's physical inputs.
            jack_port_t* port = jack_port_register(c, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                   playback_ ? JackPortIsOutput : JackPortIsInput, 0);
            if (port == nullptr) return base::fail(base::fill("JACK refused the port {}", name));
            ports_.push_back(port);
        }
        // JACK wants its callbacks registered before the client is activated, so this belongs in
        // build() and not in start().
        jack_set_process_callback(c, &JackStream::process_thunk, this);
        jack_set_buffer_size_callback(c, &JackStream::on_buffer_size, this);
        jack_set_sample_rate_callback(c, &JackStream::on_rate, this);
        jack_set_xrun_callback(c, &JackStream::on_xrun, this);
        jack_on_info_shutdown(c, &JackStream::on_shutdown, this);
        return {};
    }

    base::Result<void> start() override {
        // A second start changes nothing and makes no new connections.
        if (active_) return {};
        // Activation comes before the connections because JACK connects only the ports of an
        // active client.
        if (jack_activate(client_.get()) != 0) return base::fail("the JACK server would not run the client");
        active_ = true;
        // Physical ports in order; a port left over stays unconnected.
        const std::vector<std::string> physical = physical_ports(client_.get(), playback_);
        // Results of jack_connect are not checked: a refused connection leaves that port silent
        // and the stream still counts as started.
        for (std::size_t i = 0; i < ports_.size() && i < physical.size(); ++i) {
            const char* ours = jack_port_name(ports_[i]);
            // jack_connect takes the source first and the destination second, hence the swapped
            // arguments.
            if (playback_) {
                jack_connect(client_.get(), ours, physical[i].c_str());
            } else {
                jack_connect(client_.get(), physical[i].c_str(), ours);
            }
        }
        return {};
    }

    std::uint32_t block_frames() const override { return block_; }

private:
    static int process_thunk(jack_nframes_t frames, void* self) {
        static_cast<JackStream*>(self)->process(frames);
        return 0;
    }

    void process(jack_nframes_t frames) noexcept {
        // Fetched anew in each cycle, since JACK may hand out other buffers next time. It comes
        // before the size check because silence has to be written too.
        for (std::uint16_t i = 0; i < channels_; ++i) {
            port_buffers_[i] = static_cast<float*>(jack_port_get_buffer(ports_[i], frames));
        }
        // A block of another size than the stream's means its configuration is gone: silence
        // until the engine is rebuilt (the buffer-size callback reports it).
        if (frames != block_ || config_lost_.load(std::memory_order_acquire)) {
            // An output buffer must be written in every cycle or it may play stale data. An input
            // stream just skips the callback for this block.
            if (playback_) {
                for (std::uint16_t i = 0; i < channels_; ++i) std::fill_n(port_buffers_[i], frames, 0.0f);
            }
            return;
        }
        jack_nframes_t current_frames = 0;
        jack_time_t current_usecs = 0, next_usecs = 0;
        float period_usecs = 0.0f;
        BlockInstants when;
        // The start of the cycle is steadier than the moment this code happens to run; the current
        // time is the fallback. JACK counts microseconds, the callback gets nanoseconds.
        if (jack_get_cycle_times(client_.get(), &current_frames, &current_usecs, &next_usecs, &period_usecs) == 0) {
            when.callback_ns = static_cast<std::uint64_t>(current_usecs) * 1000u;
        } else {
            when.callback_ns = static_cast<std::uint64_t>(jack_get_time()) * 1000u;
        }
        jack_latency_range_t range{};
        // The first port's latency stands for all channels. Port 0 exists because open_jack_stream
        // refuses zero channels.
        jack_port_get_latency_range(ports_[0], playback_ ? JackPlaybackLatency : JackCaptureLatency, &range);
        const std::uint64_t samples = static_cast<std::uint64_t>(frames) * channels_;
        if (playback_) {
            // Playback is heard after the cycle starts, so the latency is added: 1024 frames at
            // 48000 Hz are 21333333 ns. Multiplying in 64 bits before dividing keeps the
            // precision.
            when.stream_ns = when.callback_ns + static_cast<std::uint64_t>(range.max) * 1000000000u / rate_;
            callback_->process(interleaved_.data(), samples, when);
            for (jack_nframes_t f = 0; f < frames; ++f) {
                // Frame f of channel i sits at f * channels_ + i, so in stereo frame 3 of channel
                // 1 is element 7.
                for (std::uint16_t i = 0; i < channels_; ++i) port_buffers_[i][f] = interleaved_[f * channels_ + i];
            }
        } else {
            // JACK's capture latency already counts the period the buffer took to fill: the
            // block's first frame reached the converter that long before the cycle.
            const std::uint64_t back = static_cast<std::uint64_t>(range.max) * 1000000000u / rate_;
            // The values are unsigned, so a latency longer than the clock's reading gives 0
            // instead of wrapping round.
            when.stream_ns = when.callback_ns > back ? when.callback_ns - back : 0;
            for (jack_nframes_t f = 0; f < frames; ++f) {
                for (std::uint16_t i = 0; i < channels_; ++i) interleaved_[f * channels_ + i] = port_buffers_[i][f];
            }
            callback_->process(interleaved_.data(), samples, when);
        }
    }

    // Reports the configuration as lost, once, with a text made without allocating.
    void lose(const char* what, std::uint32_t from, std::uint32_t to) noexcept {
        // Set first, so that process() falls silent even after a rate change, which leaves the
        // block size as it was. The relay drops repeated reports.
        config_lost_.store(true, std::memory_order_release);
        char text[160];
        std::snprintf(text, sizeof text, "the JACK server changed its %s from %u to %u", what, from, to);
        relay_.lost(text);
    }

    static int on_buffer_size(jack_nframes_t frames, void* self) {
        auto* stream = static_cast<JackStream*>(self);
        // A notice that repeats the current size is ignored. block_ keeps the old value, so
        // process() goes on rejecting blocks of the new size.
        if (stream->block_ != 0 && frames != stream->block_) stream->lose("buffer size (frames)", stream->block_, frames);
        return 0;
    }

    static int on_rate(jack_nframes_t rate, void* self) {
        auto* stream = static_cast<JackStream*>(self);
        if (stream->rate_ != 0 && rate != stream->rate_) stream->lose("sample rate (Hz)", stream->rate_, rate);
        return 0;
    }

    static int on_xrun(void* self) {
        static_cast<JackStream*>(self)->relay_.xrun();
        return 0;
    }

    static void on_shutdown(jack_status_t, const char* reason, void* self) {
        auto* stream = static_cast<JackStream*>(self);
        // Only marks and reports the loss; the client is still closed by the destructor.
        stream->config_lost_.store(true, std::memory_order_release);
        char text[300];
        // The text may live on the stack because the relay copies it, keeping its first 255
        // characters.
        std::snprintf(text, sizeof text, "the JACK server has gone (%s)",
                      reason != nullptr && *reason != '\0' ? reason : "no reason given");
        stream->relay_.lost(text);
    }

    bool playback_;
    std::uint16_t channels_;
    // rate_ and block_ are written in build() before the callbacks are registered and stay fixed
    // from then on, so JACK's threads read them without atomics. Zero means not yet known.
    std::uint32_t rate_ = 0;
    std::uint32_t block_ = 0;
    // Declared before relay_, so it is destroyed after the relay's thread, which calls it, has
    // been joined.
    std::unique_ptr<StreamCallback> callback_;
    ErrorRelay relay_;
    std::vector<float> interleaved_;
    std::vector<float*> port_buffers_;
    std::vector<jack_port_t*> ports_;
    // Never cleared: a stream that lost its configuration has to be replaced by a new one.
    std::atomic<bool> config_lost_{false};
    bool active_ = false;
    JackClient client_;  // declared last: closed first, before the relay and the callback go
};

}  // namespace

base::Result<std::unique_ptr<AudioStream>> open_jack_stream(bool playback, const StreamConfig& config,
                                                            std::unique_ptr<StreamCallback> callback) {
    if (config.channels == 0) return base::fail("a JACK stream needs at least one channel");
    auto stream = std::make_unique<JackStream>(playback, config.channels, std::move(callback));
    // If build() fails halfway, the stream is destroyed here, which closes the client and with it
    // any ports already registered.
    ORTLE_TRY(stream->build(config));
    return std::unique_ptr<AudioStream>(std::move(stream));
}

}  // namespace ortle::audio::device_detail
