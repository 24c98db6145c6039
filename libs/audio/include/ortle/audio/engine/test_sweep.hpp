#pragma once
// The latency test's sweep and the search for it in a recording.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ortle::audio {

// An exponential sine sweep from 150 Hz to 6000 Hz: 0.4 s at `sample_rate`, peak 0.25, with
// linear 5 ms fades at both ends.
std::vector<float> test_sweep_samples(std::uint32_t sample_rate);

// Where the sweep starts in a recording, and how sure the match is.
struct SweepMatch {
    std::uint64_t offset = 0;  // index in the recording where the sweep starts
    float correlation = 0.0f;  // normalised correlation there, 0..1
    float ratio = 0.0f;        // coarse peak over the highest coarse value away from it
};

// Finds `reference` in `recording`: a coarse search on both signals decimated by 8, then a
// full-rate search within 16 samples of the coarse peak. None when the recording is shorter than
// the reference, the reference is silent, or the match is not clear (ratio ≤ 1.5 or
// correlation ≤ 0.3).
std::optional<SweepMatch> analyse_test_sweep(std::span<const float> reference, std::span<const float> recording);

// 20 · log10 of the largest magnitude (NaN skipped); minus infinity for no samples or silence.
double peak_dbfs(std::span<const float> samples);

}  // namespace ortle::audio
