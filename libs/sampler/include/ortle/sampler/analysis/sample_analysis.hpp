#pragma once
// Analysis of one mono buffer of float samples at a sample rate: the separate notes of a
// recording of single played notes (start, end, peak level, pitch), velocity layers by loudness,
// percussive hits, and the attack class of a drum sound. Pure functions: no state, no files.
//
// The audio is looked at in hops of trunc(0.005 × rate) samples (at least 1); frame f covers
// samples f × hop up to (f + 1) × hop. Every maximum starts at 0 and passes over NaN.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ortle::sampler {

// What steers the note finder.
struct TakeAnalysisSettings {
    float min_freq = 28;     // lowest pitch searched, Hz
    float max_freq = 1400;   // highest pitch searched, Hz
    float threshold = 0.01f;  // level a note must exceed (1.0 = full scale)
    float release_db = 40;   // how far below its peak a note has faded when it ends
    float min_gap = 0.06f;   // shortest time between two note starts, seconds
};

// For the user's instruments (analyze_take, build_instrument).
inline constexpr TakeAnalysisSettings kInstrumentAnalysis{28, 1400, 0.01f, 40, 0.06f};
// For the hit finder (fixed inside audio_to_notes).
inline constexpr TakeAnalysisSettings kHitAnalysis{28, 1400, 0.005f, 40, 0.03f};
// For audio-to-MIDI conversion of pitched notes: the threshold is 3 % of the buffer's largest
// absolute sample, at least 0.002.
TakeAnalysisSettings audio_to_midi_analysis(std::span<const float> samples);

struct TakeNote {
    std::optional<float> pitch;  // fractional MIDI note (69 = 440 Hz); none when no pitch was found
    std::uint64_t start = 0;     // inclusive sample index
    std::uint64_t end = 0;       // exclusive
    float peak = 0;              // peak level, linear
    friend bool operator==(const TakeNote&, const TakeNote&) = default;
};

struct DetectedHit {
    std::uint64_t position = 0;  // sample index into the caller's buffer
    float level = 0;             // the peak of the note it came from
    friend bool operator==(const DetectedHit&, const DetectedHit&) = default;
};

// trunc(0.005 × rate), at least 1 (also for a rate that is not a positive number).
std::size_t analysis_hop(float sample_rate);

// Per frame, the largest absolute sample.
std::vector<float> peak_envelope(std::span<const float> samples, std::size_t hop);
// Per frame, the largest absolute difference between a sample and the one before it (0 before
// the buffer).
std::vector<float> slope_envelope(std::span<const float> samples, std::size_t hop);

// The notes in the order of their starts; none for a buffer of fewer than three frames.
std::vector<TakeNote> analyze_take_notes(std::span<const float> samples, float sample_rate,
                                         const TakeAnalysisSettings& settings);

// The frequency (Hz) the window repeats at, by YIN with cumulative mean normalisation and
// parabolic refinement; none when the window is too short for min_freq or nothing is clear.
std::optional<float> estimate_pitch(std::span<const float> window, float sample_rate, float min_freq,
                                    float max_freq);

// One layer per level, in the input's order, 0 the softest: the decibel values are split at
// the `layers` − 1 widest gaps between them. All 0 for one layer or fewer.
std::vector<std::size_t> assign_layers(std::span<const float> levels, std::size_t layers);

// The percussive hits in time order (a sound at the very first sample included). A rate that
// is not positive or is above 4 MHz gives none.
std::vector<DetectedHit> audio_to_notes(std::span<const float> samples, float sample_rate);

// The attack of a sound from its start, from its first 40 ms: 0 low (more than 35 % of the
// energy passes a 150 Hz low-pass), 2 bright and noisy, 1 between. An empty sound gives 1.
std::uint8_t classify_attack(std::span<const float> samples, float sample_rate);

}  // namespace ortle::sampler
