// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// A stereo delay of a fixed number of samples: each sample put in comes out that many samples
// later. Length 0 passes the signal unchanged. Sized when made; processing never allocates.

#include <cstddef>
#include <span>
#include <vector>

namespace ortle::audio {

struct DelayLine {
    std::vector<float> left;
    std::vector<float> right;
    std::size_t position = 0;

    std::size_t length() const { return left.size(); }
};

// A delay of n samples holding silence.
DelayLine new_delay_line(std::size_t n);

// Delays the samples in place (both slices; the shorter length counts).
void delay_line_process(DelayLine& line, std::span<float> left, std::span<float> right);

}  // namespace ortle::audio
