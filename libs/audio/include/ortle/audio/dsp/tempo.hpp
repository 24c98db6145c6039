#pragma once
// Tempo detection of a recording: an onset envelope at 100 frames a second, its autocorrelation,
// a scan of tempos from 50 to 220 BPM leaning towards 120, and a comb search over tempo and
// phase around the best few candidates. Pure computation on the calling thread.

#include <optional>
#include <span>
#include <vector>

namespace ortle::audio {

struct TempoEstimate {
    double bpm = 0;                   // rounded to 0.01
    double first_beat = 0;            // seconds from the start to the first beat of the grid
    double confidence = 0;            // 0..1
    std::vector<double> alternatives; // other tempos, rounded to 0.01, best first
};

// The most likely tempo of one channel of samples; none for less than 4 seconds of audio or
// when no steady beat is found (silence, a drone).
std::optional<TempoEstimate> detect_tempo(std::span<const float> samples, double sample_rate);

}  // namespace ortle::audio
