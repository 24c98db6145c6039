/*
 * Makes a stereo delay of n silent samples, starting at position 0.
 */
#include "ortle/audio/graph/delay_line.hpp"

namespace ortle::audio {

DelayLine new_delay_line(std::size_t n) { return DelayLine{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f), 0}; }

}  // namespace ortle::audio
