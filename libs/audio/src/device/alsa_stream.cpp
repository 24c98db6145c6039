// The ALSA stream's thread, an audio thread: one period at a time, the callback fills (playback) or reads
// (capture) a buffer sized when the stream was built. The loop allocates nothing and takes no
// lock; errors go to the stream's error relay.
#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "device/alsa_pcm.hpp"
#include "device/error_relay.hpp"
#include "ortle/audio/device/realtime.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::audio::device_detail {

namespace {

// How long one wait for the PCM lasts before the loop looks at its stop flag again.
constexpr int kWaitMilliseconds = 100;

// Owns the PCM, the block buffer, the callback and the thread that joins them. start launches play
// or record, which run until stop_ is set or recover reports that the device is lost. Once the
// thread runs, only it touches the buffer and the PCM, until the destructor has joined it.
class AlsaStream final : public AudioStream {
public:
    AlsaStream(PcmHandle pcm, snd_pcm_stream_t direction, const StreamConfig& config, snd_pcm_uframes_t period,
               std::unique_ptr<StreamCallback> callback)
        : pcm_(std::move(pcm)),
          direction_(direction),
          rate_(config.sample_rate),
          channels_(config.channels),
          frame_bytes_(sample_bytes(config.format) * config.channels),
          period_(period),
          buffer_(static_cast<std::size_t>(period) * frame_bytes_),
          callback_(std::move(callback)),
          relay_(*callback_, direction == SND_PCM_STREAM_PLAYBACK ? "ortle-alsa-oerr" : "ortle-alsa-ierr",
                 direction == SND_PCM_STREAM_PLAYBACK ? "buffer underrun" : "buffer overrun") {}

    // The order matters: the thread must have ended before the PCM is dropped, and the members it
    // uses are destroyed only after that. Waits on the PCM time out after 100 ms, so the loop gets
    // to look at the flag even if the device is idle.
    ~AlsaStream() override {
        stop_.store(true, std::memory_order_release);
        if (thread_.joinable()) (void)thread_.join();
        snd_pcm_drop(pcm_.get());
    }

    base::Result<void> start() override {
        // A second start is a no-op that reports success. The thread stays joinable after its loop
        // has ended, so a lost stream is not restarted this way.
        if (thread_.joinable()) return {};
        const bool playback = direction_ == SND_PCM_STREAM_PLAYBACK;
        auto thread = base::start_thread(playback ? "ortle-alsa-out" : "ortle-alsa-in",
                                         [this, playback] { playback ? play() : record(); });
        if (!thread) return base::fail(std::move(thread).error());
        thread_ = std::move(*thread);
        return {};
    }

    std::uint32_t block_frames() const override { return static_cast<std::uint32_t>(period_); }

private:
    std::uint64_t frames_to_ns(snd_pcm_sframes_t frames) const {
        // Multiplies before dividing to keep precision: 512 frames at 48000 Hz give 10666666 ns.
        // Zero and negative counts, which ALSA may report around an xrun, give 0.
        return frames <= 0 ? 0 : static_cast<std::uint64_t>(frames) * 1000000000u / rate_;
    }

    // Handles a negative answer of the PCM; false when the stream cannot go on.
    bool recover(int error) {
        // Nothing is broken, so the caller simply tries again.
        if (error == -EAGAIN || error == -EINTR) return true;
        // An underrun or overrun stops the PCM, and it must be prepared before it can run again.
        if (error == -EPIPE) {
            relay_.xrun();
            if (snd_pcm_prepare(pcm_.get()) < 0) return lose(error);
            // Capture has to be started by hand, because the loop waits for data before it reads.
            // Playback starts by itself once enough frames are written.
            if (direction_ == SND_PCM_STREAM_CAPTURE) snd_pcm_start(pcm_.get());
            return true;
        }
        // The system was suspended. Resume answers EAGAIN while the hardware is still waking, so
        // it is retried until it settles or the stream is told to stop.
        if (error == -ESTRPIPE) {
            int resumed = -EAGAIN;
            while (!stop_.load(std::memory_order_acquire) && (resumed = snd_pcm_resume(pcm_.get())) == -EAGAIN) {
                snd_pcm_wait(pcm_.get(), kWaitMilliseconds);
            }
            // Some drivers cannot resume; preparing the PCM afresh is then the way back.
            if (resumed < 0 && snd_pcm_prepare(pcm_.get()) < 0) return lose(error);
            if (direction_ == SND_PCM_STREAM_CAPTURE) snd_pcm_start(pcm_.get());
            return true;
        }
        // For these codes no recovery is tried and the stream ends.
        if (error == -ENODEV || error == -EBADFD || error == -ENOTTY) return lose(error);
        relay_.other(snd_strerror(error));
        // The last argument keeps ALSA from printing the error itself, since it has already gone
        // to the relay.
        if (snd_pcm_recover(pcm_.get(), error, 1) < 0) return lose(error);
        return true;
    }

    bool lose(int error) {
        relay_.lost(snd_strerror(error));
        return false;
    }

    // Waits until the PCM is ready or the wait times out; false when the stream cannot go on.
    bool wait_ready() {
        const int ready = snd_pcm_wait(pcm_.get(), kWaitMilliseconds);
        // A timeout returns 0 and counts as success, so only negative answers go to recover.
        return ready >= 0 || recover(ready);
    }

    void play() {
        std::uint8_t* data = buffer_.data();
        while (!stop_.load(std::memory_order_acquire)) {
            BlockInstants when;
            when.callback_ns = monotonic_ns();
            // Frames still queued ahead of this block. With 1024 queued at 48000 Hz, the block is
            // heard about 21.3 ms after the callback. If the delay is unknown, 0 is assumed.
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm_.get(), &delay) < 0) delay = 0;
            when.stream_ns = when.callback_ns + frames_to_ns(delay);
            callback_->process(data, static_cast<std::size_t>(period_) * channels_, when);
            snd_pcm_uframes_t written = 0;
            // A write may take only part of the block. The count survives a recovery, so the rest
            // is written afterwards instead of the whole block being repeated.
            while (written < period_ && !stop_.load(std::memory_order_acquire)) {
                if (!wait_ready()) return;
                const snd_pcm_sframes_t n =
                    snd_pcm_writei(pcm_.get(), data + written * frame_bytes_, period_ - written);
                if (n >= 0) {
                    written += static_cast<snd_pcm_uframes_t>(n);
                } else if (!recover(static_cast<int>(n))) {
                    return;
                }
            }
        }
    }

    void record() {
        std::uint8_t* data = buffer_.data();
        // Capture must be running before the first wait, or no data would ever become ready.
        if (int error = snd_pcm_start(pcm_.get()); error < 0 && !recover(error)) return;
        while (!stop_.load(std::memory_order_acquire)) {
            snd_pcm_uframes_t read = 0;
            while (read < period_) {
                // Stopping in the middle of a block discards it, so the callback only ever
                // receives full periods.
                if (stop_.load(std::memory_order_acquire) || !wait_ready()) return;
                const snd_pcm_sframes_t n = snd_pcm_readi(pcm_.get(), data + read * frame_bytes_, period_ - read);
                if (n >= 0) {
                    read += static_cast<snd_pcm_uframes_t>(n);
                } else if (!recover(static_cast<int>(n))) {
                    return;
                }
            }
            BlockInstants when;
            when.callback_ns = monotonic_ns();
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm_.get(), &delay) < 0) delay = 0;
            // The block's first frame was captured a full period before its last, plus whatever is
            // still waiting in the device. With no delay, 512 frames at 48000 Hz put it about 10.7
            // ms back.
            const std::uint64_t back = frames_to_ns(delay + static_cast<snd_pcm_sframes_t>(period_));
            // Held at 0 because the unsigned subtraction would otherwise wrap.
            when.stream_ns = when.callback_ns > back ? when.callback_ns - back : 0;
            callback_->process(data, static_cast<std::size_t>(period_) * channels_, when);
        }
    }

    PcmHandle pcm_;
    snd_pcm_stream_t direction_;
    std::uint32_t rate_;
    std::uint16_t channels_;
    // Must stay declared before buffer_, whose size is computed from it during construction.
    std::size_t frame_bytes_;
    snd_pcm_uframes_t period_;
    std::vector<std::uint8_t> buffer_;
    // Must stay declared before relay_, which is constructed from the object it points to and is
    // therefore also destroyed first.
    std::unique_ptr<StreamCallback> callback_;
    ErrorRelay relay_;
    // Set once by the destructor and read by the stream thread; it is not cleared again.
    std::atomic<bool> stop_{false};
    base::Thread thread_;
};

// The period the layer asks for: about 10 ms, a power of two.
snd_pcm_uframes_t wanted_period(std::uint32_t rate) { return rate > 48000 ? 1024 : 512; }

}  // namespace

// Narrows the hardware parameters step by step, commits them, then sets the software parameters
// and prepares the PCM. Nothing plays or records until start is called on the result.
base::Result<std::unique_ptr<AudioStream>> open_alsa_stream(const std::string& name, snd_pcm_stream_t direction,
                                                            const StreamConfig& config,
                                                            std::unique_ptr<StreamCallback> callback) {
    const snd_pcm_format_t format = alsa_format(config.format);
    // Rejected before the device is opened; a zero rate would also make frames_to_ns divide by
    // zero.
    if (!is_stream_format(config.format) || format == SND_PCM_FORMAT_UNKNOWN || config.channels == 0 ||
        config.sample_rate == 0) {
        return base::fail(base::fill("ALSA cannot open a stream of {} channels of {} at {} Hz", config.channels,
                                     sample_format_name(config.format), config.sample_rate));
    }
    // Mode 0 opens in blocking mode, unlike the capability query.
    ORTLE_TAKE(pcm, open_pcm(name, direction, 0));
    snd_pcm_t* handle = pcm.get();
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    // Builds the error for every refusal. Returning it also closes the PCM, because pcm still owns
    // the handle.
    auto refuse = [&](const char* what, int error) -> base::Result<std::unique_ptr<AudioStream>> {
        return base::fail(base::fill("ALSA device \"{}\" refused {}: {}", base::decode_utf8_lossy(name), what,
                                     snd_strerror(error)));
    };
    int error = snd_pcm_hw_params_any(handle, params);
    if (error < 0) return refuse("its configuration", error);
    if ((error = snd_pcm_hw_params_set_access(handle, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
        return refuse("interleaved access", error);
    }
    if ((error = snd_pcm_hw_params_set_format(handle, params, format)) < 0) return refuse("the sample format", error);
    if ((error = snd_pcm_hw_params_set_channels(handle, params, config.channels)) < 0) {
        return refuse("the channel count", error);
    }
    // Asks for the exact rate, so a device that cannot run at it fails here instead of playing at
    // a different speed.
    if ((error = snd_pcm_hw_params_set_rate(handle, params, config.sample_rate, 0)) < 0) {
        return refuse("the sample rate", error);
    }
    snd_pcm_uframes_t period = config.buffer_frames ? *config.buffer_frames : wanted_period(config.sample_rate);
    int dir = 0;
    // The nearest size is accepted, so period may change from what was asked.
    if ((error = snd_pcm_hw_params_set_period_size_near(handle, params, &period, &dir)) < 0) {
        return refuse("the block size", error);
    }
    unsigned periods = 3;
    dir = 0;
    // Three periods are a wish: the result is not checked, and the device may settle on another
    // count.
    snd_pcm_hw_params_set_periods_near(handle, params, &periods, &dir);
    if ((error = snd_pcm_hw_params(handle, params)) < 0) return refuse("the configuration", error);
    // Read back after the commit, because the stream's buffer and block_frames must match the size
    // actually in force.
    snd_pcm_hw_params_get_period_size(params, &period, &dir);
    if (period == 0) return refuse("the block size", -EINVAL);

    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    snd_pcm_sw_params_current(handle, software);
    // Lets a wait return once a whole period can be moved, rather than waking for a few frames.
    snd_pcm_sw_params_set_avail_min(handle, software, period);
    // Playback starts by itself when the first full block has been written, which play relies on
    // because it never calls snd_pcm_start.
    snd_pcm_sw_params_set_start_threshold(handle, software, direction == SND_PCM_STREAM_PLAYBACK ? period : 1);
    if ((error = snd_pcm_sw_params(handle, software)) < 0) return refuse("its start settings", error);
    if ((error = snd_pcm_prepare(handle)) < 0) return refuse("to prepare", error);

    // Ownership of the PCM and the callback passes to the stream, so handle must not be used after
    // this.
    return std::unique_ptr<AudioStream>(
        std::make_unique<AlsaStream>(std::move(pcm), direction, config, period, std::move(callback)));
}

}  // namespace ortle::audio::device_detail
