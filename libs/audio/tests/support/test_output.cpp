/*
 * Renders a predictable tone and any queued preview through a callback object built by a factory,
 * so stream tests can compute the samples to expect. One running frame counter ties the output
 * together: the tone's phase, the song time, the clock marks and the preview's start frame are all
 * worked out from its value at the block's first frame. It therefore advances only after the
 * samples are written, and the count in the log follows it.
 */
#include "test_output.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace ortle::audio::testing {

// The phase comes from the absolute frame number rather than a running sum, so the split into
// blocks cannot change a sample. At 1000 Hz and a rate of 48000, n = 12 is a quarter cycle and
// gives the full amplitude.
float test_tone(const TestOutputOptions& options, std::uint32_t rate, std::uint64_t n) {
    if (options.tone_hz == 0.0) return 0.0f;
    return static_cast<float>(options.amplitude *
                              std::sin(2.0 * std::numbers::pi * options.tone_hz * static_cast<double>(n) / rate));
}

namespace {

class TestOutput final : public OutputCallback {
public:
    TestOutput(OutputSide side, const OutputFormat& format, TestOutputOptions options,
               std::shared_ptr<TestOutputLog> log)
        : side_(std::move(side)), format_(format), options_(std::move(options)), log_(std::move(log)) {}

    void render(void* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                std::uint32_t output_latency_us) noexcept override {
        while (side_.commands && side_.commands.pop()) {
        }
        // A format with no channels counts as one, which keeps the division below defined.
        const std::uint64_t channels = std::max<std::uint64_t>(format_.channels, 1);
        const std::uint64_t frames = samples / channels;
        point_count_ = 1;
        point_[0] = ClockPoint{0, song_seconds(frame_)};
        if (options_.song_start_frame && options_.loop_frames && *options_.loop_frames > 0) {
            // The loop's frame within this block, if the song wraps in it.
            const std::uint64_t start = *options_.song_start_frame;
            // Starts at 1 because a wrap on the first frame is already point 0, at song time 0.
            // With the start at 100, a loop of 1000 and a block beginning at frame 1000, f = 100
            // gets the second point.
            for (std::uint64_t f = 1; f < frames; ++f) {
                if (frame_ + f > start && (frame_ + f - start) % *options_.loop_frames == 0) {
                    point_[1] = ClockPoint{static_cast<std::int64_t>(f), 0.0};
                    point_count_ = 2;
                    break;
                }
            }
        }
        DeviceStatus& status = *side_.device_status;
        status.last_callback_ms.store(now_millis(), std::memory_order_relaxed);
        status.block_frames.store(static_cast<std::uint32_t>(frames), std::memory_order_relaxed);
        status.output_channels.store(format_.channels, std::memory_order_relaxed);
        status.output_latency_us.store(output_latency_us, std::memory_order_relaxed);

        if (const std::uint64_t c = side_.input_shared->input_channels.load(std::memory_order_acquire); c != 0) {
            const std::uint64_t want = frames * c;
            const std::uint64_t queued = side_.input_to_output.item_count();
            // Drops whole frames only, so the channels stay in step. In stereo with want = 512 and
            // 1301 queued, 789 / 2 * 2 = 788 samples go and 513 remain.
            if (queued > want) side_.input_to_output.advance((queued - want) / c * c);
        }

        if (side_.input_shared->capturing.load(std::memory_order_acquire) != 0) {
            for (std::size_t i = 0; i < point_count_; ++i) {
                const auto offset = static_cast<std::uint64_t>(point_[i].frame_offset);
                // Multiplied before dividing to keep the fraction: offset 480 at 48000 is
                // 10,000,000 ns.
                const std::uint64_t offset_ns = offset * 1'000'000'000ull / format_.sample_rate;
                (void)side_.clock_marks.push(
                    ClockMark{frame_ + offset, callback_time_ns + offset_ns, point_[i].song_seconds});
            }
        }
        if (!preview_) {
            if (auto next = side_.previews.pop()) {
                preview_ = std::move(*next);
                preview_position_ = 0;
                side_.preview_start->frame.store(frame_, std::memory_order_release);
            }
        }

        for (std::uint64_t f = 0; f < frames; ++f) {
            const float tone = test_tone(options_, format_.sample_rate, frame_ + f);
            float preview = 0.0f;
            // Past its end a preview is silent: 300 samples in blocks of 256 give 44 in the second
            // block, then zeros, and the reference is let go after that block.
            if (preview_ && preview_position_ + f < preview_->samples.size()) preview = preview_->samples[preview_position_ + f];
            for (std::uint64_t c = 0; c < channels; ++c) {
                const float v = c == 0 || !options_.preview_left_only ? tone + preview : tone;
                write_float_sample(buffer, format_.format, f * channels + c, v);
            }
        }

        frame_ += frames;
        if (log_) log_->frames_rendered.store(frame_, std::memory_order_release);
        if (preview_) {
            preview_position_ += frames;
            if (preview_position_ >= preview_->samples.size()) preview_.reset();
        }
    }

    // The span views the member array, so the next render overwrites what it shows.
    std::span<const ClockPoint> clock_points() const noexcept override {
        return std::span<const ClockPoint>(point_.data(), point_count_);
    }

private:
    // The song time at output frame n: NaN before the song starts, wrapped by the loop.
    double song_seconds(std::uint64_t n) const {
        // Comparing first keeps the unsigned subtraction from wrapping. With start 48000 and a
        // loop of 24000, frame 84000 has 36000 played, 12000 after the modulo, or 0.25 s at 48
        // kHz.
        if (!options_.song_start_frame || n < *options_.song_start_frame) return std::numeric_limits<double>::quiet_NaN();
        std::uint64_t played = n - *options_.song_start_frame;
        if (options_.loop_frames && *options_.loop_frames > 0) played %= *options_.loop_frames;
        return static_cast<double>(played) / format_.sample_rate;
    }

    OutputSide side_;
    OutputFormat format_;
    TestOutputOptions options_;
    std::shared_ptr<TestOutputLog> log_;
    std::uint64_t frame_ = 0;
    PreviewRef preview_;
    std::uint64_t preview_position_ = 0;
    // The clock points of the latest block: offset 0, and the loop's frame when it falls inside.
    std::array<ClockPoint, 2> point_{ClockPoint{0, std::numeric_limits<double>::quiet_NaN()}, ClockPoint{}};
    std::size_t point_count_ = 1;
};

}  // namespace

OutputCallbackFactory test_output_factory(TestOutputOptions options, std::shared_ptr<TestOutputLog> log) {
    return [options = std::move(options), log = std::move(log)](
               OutputSide side, const OutputFormat& format) -> base::Result<std::unique_ptr<OutputCallback>> {
        // Recorded before the refusal, so the log has the format even when the factory fails.
        if (log) log->format = format;
        if (options.refuse) return base::fail(*options.refuse);
        return std::unique_ptr<OutputCallback>(std::make_unique<TestOutput>(std::move(side), format, options, log));
    };
}

}  // namespace ortle::audio::testing
