// The delay line on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/delay_line.hpp"

#include <algorithm>
#include <utility>

namespace ortle::audio {

void delay_line_process(DelayLine& line, std::span<float> left, std::span<float> right) {
    const std::size_t n = line.length();
    if (n == 0) return;
    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < frames; ++i) {
        std::swap(left[i], line.left[line.position]);
        std::swap(right[i], line.right[line.position]);
        if (++line.position == n) line.position = 0;
    }
}

}  // namespace ortle::audio
