// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Loudness after ITU-R BS.1770 (K-weighting, 100 ms blocks, 400 ms gating windows with absolute
// and relative gates) and a true-peak detector that looks between samples by 4× oversampling.
//
// The live meter on the master bus keeps at most an hour of blocks (it drops the oldest six
// minutes when full) so that pushing never allocates; `measure_loudness` of a whole render keeps
// every block of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ortle::audio {

// The true peak on a quarter-sample grid (4× oversampling, as ITU-R BS.1770-4 asks): each
// sample itself and the three points a quarter, a half and three quarters of a sample after it,
// interpolated by a Kaiser-windowed sinc of 24 taps per phase that stays flat to 20 kHz at
// 48 kHz. The interpolated points lag the input by kTruePeakDelay samples.
inline constexpr std::size_t kTruePeakTaps = 24;
inline constexpr std::size_t kTruePeakDelay = kTruePeakTaps / 2;

struct TruePeakDetector {
    // Phases ¼, ½ and ¾, kTruePeakTaps taps each; tap i weighs the sample i steps back.
    std::array<float, 3 * kTruePeakTaps> taps{};
    // The newest samples of each channel, kept twice over so that they read without wrapping.
    std::array<float, 2 * kTruePeakTaps> left{};
    std::array<float, 2 * kTruePeakTaps> right{};
    std::size_t position = 0;  // where the newest sample is, 0..kTruePeakTaps − 1
};

// The detector with its coefficients and an empty history.
TruePeakDetector new_true_peak_meter();

// Takes one stereo sample; the largest magnitude among both samples as they come and the four
// grid points of both channels kTruePeakDelay samples back (NaN candidates are skipped).
float true_peak_step(TruePeakDetector& detector, float left, float right);

// true_peak_step for each frame of the two slices in turn (as many frames as the shorter one), the
// largest of what the steps return; the detector ends as those steps leave it. Frames are taken
// kTruePeakBatch at a time, each grid point summed in the order of its taps as one step sums it,
// so the result is the same to the bit.
inline constexpr std::size_t kTruePeakBatch = 64;
float true_peak_steps(TruePeakDetector& detector, std::span<const float> left, std::span<const float> right);

// The largest magnitude on the grid still held back by the interpolator's delay: what
// kTruePeakDelay steps of silence after the last sample read.
float true_peak_flush(TruePeakDetector& detector);

// One second-order section in direct form I, in double precision.
struct KWeightingSection {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// The shelf and the high-pass of one channel.
struct KWeighting {
    KWeightingSection shelf;
    KWeightingSection high_pass;
};

// Both K-weighting sections for the sample rate, memory zeroed.
KWeighting k_weighting_coefficients(double sample_rate);

// Momentary, short-term and integrated loudness (LUFS) and true peak (dBTP); −∞ is "no value".
struct LoudnessReadings {
    double momentary;
    double short_term;
    double integrated;
    double true_peak;
};

struct LoudnessMeter {
    std::array<KWeighting, 2> channels{};
    double block_sum = 0;
    std::uint64_t block_count = 0;
    std::uint64_t block_length = 1;  // samples in 100 ms
    // Mean squares of the completed blocks, oldest first.
    std::vector<double> history;
    // Most blocks kept before the oldest are dropped; 0 keeps every block (reserved up front).
    std::size_t history_cap = 0;
    std::uint64_t total_blocks = 0;
    TruePeakDetector peak_detector;
    float peak = 0;
};

// Blocks the live meter keeps (an hour) and drops at a time when full (six minutes).
inline constexpr std::size_t kLiveLoudnessHistory = 36000;
inline constexpr std::size_t kLiveLoudnessTrim = 3600;

// The live meter for the sample rate: an hour of history reserved, capped there.
LoudnessMeter new_loudness_meter(std::uint32_t sample_rate);

// Starts the meter afresh for the sample rate, keeping its reserved history (allocation-free
// for the live meter).
void loudness_meter_restart(LoudnessMeter& meter, std::uint32_t sample_rate);

// Pushes one stereo block (both slices as long as the block).
void loudness_meter_push(LoudnessMeter& meter, std::span<const float> left, std::span<const float> right);

// The readings of what was pushed so far. Allocation-free.
LoudnessReadings loudness_readings(const LoudnessMeter& meter);

// The loudness of a whole render: interleaved stereo samples (an odd last value is ignored),
// every 100 ms block of it kept.
LoudnessReadings measure_loudness(std::span<const float> interleaved, std::uint32_t sample_rate);

// A meter for a whole render fed piece by piece: every block kept, room reserved for about
// `frames_hint` frames.
LoudnessMeter new_render_meter(std::uint32_t sample_rate, std::uint64_t frames_hint);

// The readings of a render meter once everything was pushed, the true peak between the last
// samples included (the detector is flushed).
LoudnessReadings finish_render_meter(LoudnessMeter& meter);

// The four readings as the engine publishes them (momentary, short-term, integrated, true peak),
// widened for the desktop side.
std::array<double, 4> widen_levels_to_f64(const std::array<float, 4>& levels);

}  // namespace ortle::audio
