#pragma once
// The true peak of a whole render read finer than the meter's quarter-sample grid. A 4× grid can
// miss a peak between its points by up to 0.7 dB (a tone near the Nyquist frequency), and other
// meters interpolate with other filters, so a render that keeps a true-peak ceiling only on that
// grid can pass it as another meter reads it. This scan interpolates with a Kaiser-windowed sinc
// of 64 taps (flat to within a thousandth of a decibel up to 22 kHz at 48 kHz): every sample
// interval is read at its quarter points, and each interval whose reading there comes within
// 0.92 dB of the largest peak so far (the most a peak can stand above the nearest quarter point
// of a signal limited to half the sample rate is 0.70 dB) is read at 16 points, the largest
// refined by a parabola through it and its neighbours. What it reads is the peak of the signal
// the samples describe, within a few thousandths of a decibel.
//
// For renders, files and the export's checks; it allocates its buffers when made.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "ortle/audio/dsp/loudness.hpp"

namespace ortle::audio {

class InterSamplePeak {
public:
    InterSamplePeak();

    // Takes the next stereo frames (as many as the shorter slice).
    void push(std::span<const float> left, std::span<const float> right);
    // The largest magnitude of either channel between and on the samples pushed so far, the
    // interval after the last one (towards the silence that follows) included. Ends the scan:
    // later pushes are ignored.
    float finish();

private:
    void scan();

    std::vector<float> taps_;                  // 15 phases (1/16 … 15/16) × 64 taps
    std::array<std::vector<float>, 2> held_;   // per channel: the kept history, then new samples
    std::array<std::vector<float>, 3> coarse_; // one channel's quarter points of the scanned intervals
    std::size_t filled_ = 0;                   // samples in each of held_
    float most_ = 0;
    bool finished_ = false;
};

// The inter-sample peak of interleaved stereo samples (an odd last value is ignored), linear.
float inter_sample_peak(std::span<const float> interleaved);

// The readings with their true peak raised to `peak` (linear) where that is higher: how a whole
// render's measure (measure_loudness, and the meters of written files) takes this scan's reading
// beside the 4× grid's, so that a render kept under a ceiling by it stays there as any
// oversampling meter reads it.
LoudnessReadings with_inter_sample_peak(LoudnessReadings readings, float peak);

}  // namespace ortle::audio
