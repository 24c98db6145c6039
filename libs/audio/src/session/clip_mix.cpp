/*
 * Adds a clip's interleaved samples, scaled by its gain, onto a stereo pair. clip_voice_render
 * turns a time in seconds into a frame position through clip_frame_at and passes it to
 * mix_clip_samples, which wraps, bounds-checks and mixes frame by frame. Output is added to what
 * the spans already hold, so several clips can share them.
 */
#include "ortle/audio/session/clip_mix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ortle::audio {

void mix_clip_samples(const ClipSamples& clip, std::int64_t position, double loop_length, std::span<float> left,
                      std::span<float> right) noexcept {
    const std::uint64_t channels = std::max<std::uint32_t>(clip.channels, 1);
    const bool loops = std::isfinite(loop_length) && loop_length >= 1.0;
    const double rounded = loops ? std::round(loop_length) : 0.0;
    // Zero means no loop. The upper bound keeps the cast within the range of int64.
    const std::int64_t loop = loops && rounded < 9.2e18 ? static_cast<std::int64_t>(rounded) : 0;
    const std::size_t frames = std::min(left.size(), right.size());
    const std::uint64_t samples = clip.data.size();
    for (std::size_t i = 0; i < frames; ++i) {
        if (position > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(i)) return;
        std::int64_t p = position + static_cast<std::int64_t>(i);
        if (loop > 0 && p >= loop) p %= loop;
        // A position before the clip's start only skips this frame, since later frames may still
        // reach the clip.
        if (p < 0 || static_cast<std::uint64_t>(p) >= clip.length) continue;
        const std::uint64_t frame = clip.start + static_cast<std::uint64_t>(p);
        // Checked before the multiplication below, so that channels * frame cannot overflow.
        if (frame > samples / channels) return;
        const std::uint64_t index = channels * frame;
        if (index >= samples) return;
        const float l = clip.data[index];
        // Mono clips, and a last frame cut short, repeat the left sample.
        const float r = channels > 1 && index + 1 < samples ? clip.data[index + 1] : l;
        left[i] += l * clip.gain;
        right[i] += r * clip.gain;
    }
}

std::int64_t clip_frame_at(double seconds, double sample_rate) noexcept {
    const double frames = std::round(seconds * sample_rate);
    // NaN and out-of-range values are handled first because casting them to an integer is
    // undefined.
    if (std::isnan(frames)) return 0;
    if (frames >= 9.223372036854775807e18) return std::numeric_limits<std::int64_t>::max();
    if (frames <= -9.223372036854775808e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(frames);
}

void clip_voice_render(const ClipSamples& clip, double sample_rate, double loop_length, double seconds,
                       std::span<float> left, std::span<float> right) noexcept {
    mix_clip_samples(clip, clip_frame_at(seconds, sample_rate), loop_length, left, right);
}

}  // namespace ortle::audio
