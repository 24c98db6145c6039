#include "ortle/audio/dsp/resample_linear.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ortle::audio {

std::uint64_t resampled_length(std::uint64_t count, std::uint32_t from_rate, std::uint32_t to_rate) {
    if (from_rate == 0 || to_rate == 0) return 0;
    // count = q × from + r with r < from, so count × to ÷ from = q × to + ⌊r × to ÷ from⌋, and
    // r × to stays below 2⁶⁴.
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t q = count / from_rate;
    const std::uint64_t r = count % from_rate;
    const std::uint64_t tail = r * to_rate / from_rate;
    if (q > (most - tail) / to_rate) return most;
    return q * to_rate + tail;
}

void resample_linear(std::span<const float> input, double step, std::span<float> output) {
    const std::size_t n = input.size();
    if (n == 0) {
        std::fill(output.begin(), output.end(), 0.0f);
        return;
    }
    for (std::size_t i = 0; i < output.size(); ++i) {
        const double position = static_cast<double>(i) * step;
        const double whole = std::floor(position);
        // Positions before the start read the first sample; past the end, the last.
        std::size_t j = 0;
        if (whole > 0.0) {
            j = whole >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(whole);
        }
        const float a = input[j];
        const float b = j + 1 < n ? input[j + 1] : a;
        const float fraction = static_cast<float>(position - (whole > 0.0 ? whole : 0.0));
        output[i] = (b - a) * fraction + a;
    }
}

std::vector<float> resample_linear(std::span<const float> input, double step, std::size_t length) {
    std::vector<float> output(length);
    resample_linear(input, step, output);
    return output;
}

}  // namespace ortle::audio
