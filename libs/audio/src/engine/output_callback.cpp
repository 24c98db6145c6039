// Audio thread: no allocation (beyond a block longer than any before), no lock, no I/O.
#include "ortle/audio/engine/output_callback.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "ortle/audio/device/realtime.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/engine/block_deadline.hpp"
#include "ortle/audio/engine/device_choice.hpp"

namespace ortle::audio {
namespace {

constexpr std::uint64_t kMostU64 = std::numeric_limits<std::uint64_t>::max();

float clamp_unit(float x) noexcept { return std::clamp(x, -1.0f, 1.0f); }

// Applies the queued commands in order until the queue is empty, so a block renders with all
// changes that arrived before it. Each spent command is moved to the releaser instead of being
// destroyed here on the audio thread.
void drain_commands(OutputState& s) noexcept {
    if (!s.commands) return;
    while (auto command = s.commands.pop()) {
        apply_engine_command(*s.render, *command, *s.rack);
        s.release->release(std::move(*command));
    }
}

void stamp_status(OutputState& s, std::uint64_t frames, std::uint32_t output_latency_us) noexcept {
    DeviceStatus& status = *s.device_status;
    status.last_callback_ms.store(now_millis(), std::memory_order_relaxed);
    status.block_frames.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFu)),
                              std::memory_order_relaxed);
    status.output_channels.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(s.output_channels, 0xFFFFFFFFu)),
                                 std::memory_order_relaxed);
    status.output_latency_us.store(output_latency_us, std::memory_order_relaxed);
}

// Buffers only grow, so allocation stops once the longest block has been seen. The hardware
// outputs are resized along with the mix.
void grow_buffers(OutputState& s, std::uint64_t frames) {
    if (frames <= s.mix_left.size()) return;
    s.mix_left.resize(frames, 0.0f);
    s.mix_right.resize(frames, 0.0f);
    resize_hw_outputs(*s.render, true, frames);
}

// Keeps at most two blocks of input queued and moves up to one block, in whole frames, into the
// graph's input buffer.
void take_input(OutputState& s, std::uint64_t frames) noexcept {
    // With 2 channels, 256 frames and enough scratch space, want is 512. If 1301 samples are
    // queued, the excess is 277 rounded down to 276, which leaves 1025; 512 are taken and 513 stay
    // for the next block.
    const std::uint64_t c = s.input_shared->input_channels.load(std::memory_order_acquire);
    if (c == 0 || !s.input) return;
    const std::uint64_t want = std::min<std::uint64_t>(frames * c, s.input_scratch.size()) / c * c;
    std::uint64_t available = s.input.item_count();
    if (available > 2 * want) {
        // Dropping a part of a frame would swap the channels from then on, hence the rounding to
        // multiples of c.
        const std::uint64_t excess = (available - 2 * want) / c * c;
        available -= s.input.advance(excess);
    }
    // Only whole frames are taken: a frame the input callback is still writing stays queued.
    const std::uint64_t take = std::min(want, available / c * c);
    std::uint64_t got = 0;
    while (got < take) {
        auto sample = s.input.pop();
        if (!sample) break;
        s.input_scratch[got++] = *sample;
    }
    RenderState& r = *s.render;
    // Rounded again, because the graph's buffer may be smaller than what was popped and the pop
    // loop can end early.
    const std::uint64_t copied = std::min<std::uint64_t>(got, r.graph_input.size()) / c * c;
    std::copy_n(s.input_scratch.begin(), copied, r.graph_input.begin());
    r.graph_input_channels = c;
    r.graph_input_frames = copied / c;
}

void push_clock_marks(OutputState& s, std::uint64_t callback_time_ns) noexcept {
    if (s.input_shared->capturing.load(std::memory_order_acquire) == 0 || !s.clock_marks) return;
    for (const ClockTick& tick : s.render->clock_ticks) {
        // A tick at offset 480 and 48000 Hz lies 10,000,000 ns after the callback's instant.
        const double ns = static_cast<double>(tick.offset) * 1e9 / s.sample_rate;
        std::uint64_t offset_ns = 0;
        // The literal rounds to 2^64 as a double. Converting a value that large, a negative one or
        // a NaN to an integer is undefined, so the first is capped and the others leave the offset
        // at 0.
        if (ns >= 18446744073709551615.0) {
            offset_ns = kMostU64;
        } else if (ns > 0.0) {
            offset_ns = static_cast<std::uint64_t>(ns);
        }
        (void)s.clock_marks.push(ClockMark{s.frame_counter + tick.offset, callback_time_ns + offset_ns, tick.seconds});
    }
}

// Whether hardware-output pair k may be written into a block of `frames` on this device.
bool pair_present(const RenderState& r, std::size_t k, std::uint64_t device_pairs, std::uint64_t frames) noexcept {
    // The sample loop indexes the pair's vectors without checks, so the rendered frames must cover
    // the block and fit inside both vectors.
    return k < kHwOutputPairs && k < device_pairs && r.hw_out_routed[k] != 0 && r.hw_out_frames >= frames &&
           r.hw_out_frames <= r.hw_out_left[k].size() && r.hw_out_frames <= r.hw_out_right[k].size();
}

inline void put(std::int16_t* b, std::size_t i, float x) noexcept { b[i] = float_to_i16(x); }
inline void put(std::uint16_t* b, std::size_t i, float x) noexcept { b[i] = float_to_u16(x); }
inline void put(float* b, std::size_t i, float x) noexcept { b[i] = x; }
inline void put(double* b, std::size_t i, float x) noexcept { b[i] = static_cast<double>(x); }
// I24 and I32 both hold an int32_t pointer; separate types let overloading pick the right
// conversion in put.
struct I24 {
    std::int32_t* b;
};
struct I32 {
    std::int32_t* b;
};
inline void put(I24 b, std::size_t i, float x) noexcept { b.b[i] = float_to_i24(x); }
inline void put(I32 b, std::size_t i, float x) noexcept { b.b[i] = float_to_i32(x); }

// Renders one interleaved block for every sample format, with Out choosing the conversion.
// Commands are applied first, then buffers and input are made ready, the graph runs, and the
// result is mixed with the preview. The frame counter moves on only after the clock marks and the
// preview start have used it as the block's first frame.
template <class Out>
void render_block(OutputState& s, Out out, std::uint64_t samples, std::uint64_t callback_time_ns,
                  std::uint32_t output_latency_us) noexcept {
    const std::uint64_t started = s.stopwatch != nullptr ? s.stopwatch() : monotonic_ns();
    s.render->session_releaser.sink = s.release.get();
    drain_commands(s);
    // At least 1, so that a device with no channels doesn't divide by zero.
    const std::uint64_t channels = std::max<std::uint64_t>(s.output_channels, 1);
    const std::uint64_t frames = samples / channels;
    stamp_status(s, frames, output_latency_us);
    // Must come before the spans below are made: they need the full length, and a resize could
    // move the storage under them.
    grow_buffers(s, frames);
    take_input(s, frames);
    RenderState& r = *s.render;
    if (r.link) r.link_output_time = static_cast<std::uint64_t>(r.link->clock_micros()) + output_latency_us;

    const auto mix_left = std::span(s.mix_left).first(frames);
    const auto mix_right = std::span(s.mix_right).first(frames);
    if (s.graph != nullptr) {
        // The song player times the block's clock messages from the callback's instant.
        begin_player_block(r.player, instant_from_nanos(callback_time_ns));
        // Plug-in bridges wait for their hosts within this share of the period.
        const BlockDeadlineScope deadline(host_wait_deadline(std::chrono::steady_clock::now(), frames, s.sample_rate));
        s.graph(r, *s.rack, mix_left, mix_right);
    } else {
        std::fill(mix_left.begin(), mix_left.end(), 0.0f);
        std::fill(mix_right.begin(), mix_right.end(), 0.0f);
        r.clock_ticks.clear();
        // Without a graph nothing fills the hardware outputs, so clearing the routes keeps an
        // earlier block's samples from being played.
        r.hw_out_routed.fill(0);
    }
    push_clock_marks(s, callback_time_ns);

    // One preview plays at a time, and a queued one waits for the next block after the current one
    // ends. The stored frame is this block's first, which is also where the preview's first sample
    // lands; the latency measurement reads it.
    if (!s.preview && s.previews) {
        if (auto next = s.previews.pop()) {
            s.preview = std::move(*next);
            s.preview_position = 0;
            s.preview_start->frame.store(s.frame_counter, std::memory_order_release);
        }
    }

    // Rounded up so that an odd last channel still counts: 5 channels make 3 pairs, the last using
    // its left side only.
    const std::uint64_t device_pairs = (s.output_channels + 1) / 2;
    std::array<bool, kHwOutputPairs> present{};
    for (std::size_t k = 0; k < kHwOutputPairs; ++k) present[k] = pair_present(r, k, device_pairs, frames);
    const bool mirror = s.input_shared->mirror_main_to_extra.load(std::memory_order_relaxed) != 0;
    const std::vector<float>* preview = s.preview ? &s.preview->samples : nullptr;

    for (std::uint64_t i = 0; i < frames; ++i) {
        float p = 0.0f;
        if (preview != nullptr && s.preview_position + i < preview->size()) p = (*preview)[s.preview_position + i];
        const float pair_left = present[0] ? r.hw_out_left[0][i] : 0.0f;
        const float pair_right = present[0] ? r.hw_out_right[0][i] : 0.0f;
        const float L = clamp_unit(pair_left + mix_left[i] + p);
        const float R = clamp_unit(pair_right + mix_right[i] + p);
        const std::uint64_t base = i * channels;
        const std::uint64_t n = std::min<std::uint64_t>(s.output_channels, samples - base);
        if (n == 1) {
            // A single channel gets the average of both sides, so 1.0 and 0.5 give 0.75 and the
            // result stays within range.
            put(out, base, (L + R) * 0.5f);
            continue;
        }
        if (n == 0) continue;
        put(out, base, L);
        put(out, base + 1, R);
        for (std::uint64_t j = 0; j + 2 < n; ++j) {
            // Pair 0 is already mixed into the first two channels, so extra channels start at pair
            // 1: j = 0 is its left side and j = 3 is the right side of pair 2.
            const std::size_t pair = static_cast<std::size_t>(j / 2) + 1;
            float v = 0.0f;
            // j = 13 is the right side of pair 7; the test comes first so that present isn't
            // indexed for channels beyond it.
            if (j <= 13 && present[pair]) {
                v = clamp_unit(j % 2 == 0 ? r.hw_out_left[pair][i] : r.hw_out_right[pair][i]);
            } else if (mirror) {
                v = j % 2 == 0 ? L : R;
            }
            // A nonzero preview sample replaces the routed or mirrored signal on extra channels,
            // whereas on the first two it is added.
            put(out, base + 2 + j, p != 0.0f ? p : v);
        }
    }

    s.frame_counter += frames;
    if (s.preview) {
        s.preview_position += frames;
        // A preview of 1000 samples in 256-frame blocks reaches 1024 after the fourth block and is
        // let go there, which frees the place for the next one.
        if (s.preview_position >= s.preview->samples.size()) {
            s.release->release(std::move(s.preview));
            s.preview = nullptr;
        }
    }

    const std::uint64_t finished = s.stopwatch != nullptr ? s.stopwatch() : monotonic_ns();
    const std::uint32_t load = block_load_permille(finished - started, s.sample_rate, frames);
    // An empty block has no period to measure against, so it leaves the load reading as it was
    // instead of decaying it.
    if (frames >= 1 && s.sample_rate > 0.0) {
        std::atomic<std::uint32_t>& cpu = s.device_status->cpu_permille;
        cpu.store(decayed_load_permille(cpu.load(std::memory_order_relaxed), load), std::memory_order_relaxed);
    }
}

}  // namespace

// Share of the block's period spent rendering, in thousandths: 2 ms for 480 frames at 48000 Hz, a
// 10 ms period, gives 200. The cap of 10000 is ten periods and keeps the cast in range. The
// negated test also turns away a NaN rate.
std::uint32_t block_load_permille(std::uint64_t elapsed_ns, double sample_rate, std::uint64_t frames) noexcept {
    if (frames == 0 || !(sample_rate > 0.0)) return 0;
    const double load =
        std::round(static_cast<double>(elapsed_ns) * 1e-9 * sample_rate / static_cast<double>(frames) * 1000.0);
    return static_cast<std::uint32_t>(std::clamp(load, 0.0, 10000.0));
}

// Rises at once and falls by a sixteenth per block: a peak of 800 drops to 750 when the load is
// 300, but becomes 900 when the load is 900. The step is at least 1, so that small peaks still
// reach 0.
std::uint32_t decayed_load_permille(std::uint32_t peak, std::uint32_t load) noexcept {
    const std::uint32_t step = std::max<std::uint32_t>(peak / 16, 1);
    const std::uint32_t decayed = peak > step ? peak - step : 0;
    return std::max(decayed, load);
}

void render_output_i16(OutputState& state, std::int16_t* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept {
    render_block(state, buffer, samples, callback_time_ns, output_latency_us);
}
void render_output_u16(OutputState& state, std::uint16_t* buffer, std::uint64_t samples,
                       std::uint64_t callback_time_ns, std::uint32_t output_latency_us) noexcept {
    render_block(state, buffer, samples, callback_time_ns, output_latency_us);
}
void render_output_i24(OutputState& state, std::int32_t* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept {
    render_block(state, I24{buffer}, samples, callback_time_ns, output_latency_us);
}
void render_output_i32(OutputState& state, std::int32_t* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept {
    render_block(state, I32{buffer}, samples, callback_time_ns, output_latency_us);
}
void render_output_f32(OutputState& state, float* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept {
    render_block(state, buffer, samples, callback_time_ns, output_latency_us);
}
void render_output_f64(OutputState& state, double* buffer, std::uint64_t samples, std::uint64_t callback_time_ns,
                       std::uint32_t output_latency_us) noexcept {
    render_block(state, buffer, samples, callback_time_ns, output_latency_us);
}

// The buffer must hold the sample type that the format names, because the cast relies on it. The
// sample count covers all channels together, not frames. A format outside the list leaves both
// buffer and state untouched.
void render_output(OutputState& state, SampleFormat format, void* buffer, std::uint64_t samples,
                   std::uint64_t callback_time_ns, std::uint32_t output_latency_us) noexcept {
    switch (format) {
        case SampleFormat::i16:
            render_output_i16(state, static_cast<std::int16_t*>(buffer), samples, callback_time_ns, output_latency_us);
            break;
        case SampleFormat::u16:
            render_output_u16(state, static_cast<std::uint16_t*>(buffer), samples, callback_time_ns, output_latency_us);
            break;
        case SampleFormat::i24:
            render_output_i24(state, static_cast<std::int32_t*>(buffer), samples, callback_time_ns, output_latency_us);
            break;
        case SampleFormat::i32:
            render_output_i32(state, static_cast<std::int32_t*>(buffer), samples, callback_time_ns, output_latency_us);
            break;
        case SampleFormat::f32:
            render_output_f32(state, static_cast<float*>(buffer), samples, callback_time_ns, output_latency_us);
            break;
        case SampleFormat::f64:
            render_output_f64(state, static_cast<double*>(buffer), samples, callback_time_ns, output_latency_us);
            break;
        default: break;
    }
}

}  // namespace ortle::audio
