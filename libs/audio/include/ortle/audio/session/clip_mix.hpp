#pragma once
// Mixing a launched audio clip's samples into an output block, on the audio thread. Allocates
// nothing.

#include <cstdint>
#include <span>

namespace ortle::audio {

// What the mixer reads of a playing audio clip.
struct ClipSamples {
    std::span<const float> data;  // interleaved
    std::uint32_t channels = 1;   // 0 counts as 1
    std::uint64_t start = 0;      // frames skipped at the data's start
    std::uint64_t length = 0;     // frames
    float gain = 1.0f;
};

// Adds the clip's frames from `position` on into the block (left and right of equal length);
// with a loop length of at least 1 (rounded) the position wraps, otherwise frames outside the
// clip add nothing. A mono clip sounds on both sides; mixing stops where the data ends.
void mix_clip_samples(const ClipSamples& clip, std::int64_t position, double loop_length, std::span<float> left,
                      std::span<float> right) noexcept;

// A frame position from seconds at the rate: rounded half away from zero, NaN as 0, saturating.
std::int64_t clip_frame_at(double seconds, double sample_rate) noexcept;

// The clip's block at a time in seconds.
void clip_voice_render(const ClipSamples& clip, double sample_rate, double loop_length, double seconds,
                       std::span<float> left, std::span<float> right) noexcept;

}  // namespace ortle::audio
