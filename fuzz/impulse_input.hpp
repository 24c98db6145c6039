#pragma once
// What the impulse targets share: the input read as an impulse of 32-bit float samples (at most
// 20000 taps), the check of a convolver built from it against the direct convolution, the
// reverb's settings from the first bytes and the check of its output. impulse_fuzz.cpp runs a
// short input and one block; impulse_render_fuzz.cpp the long runs that reach the tail's
// partitions.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/audio/dsp/convolution_reverb.hpp"
#include "ortle/audio/dsp/convolver.hpp"

namespace ortle::fuzz::impulse {

struct Impulse {
    std::vector<float> taps;
    // Every value finite and below 1e6 in size: only then are outputs compared.
    bool moderate = true;
    // The sum of the taps' sizes, which scales the tolerance of the comparison.
    double norm = 0;
};

// The input's bytes as float samples, at most 20000 of them.
inline Impulse read(const std::uint8_t* data, std::size_t size) {
    Impulse h;
    const std::size_t taps = std::min<std::size_t>(size / sizeof(float), 20000);
    h.taps.resize(taps);
    if (taps > 0) std::memcpy(h.taps.data(), data, taps * sizeof(float));
    for (float t : h.taps) {
        h.moderate = h.moderate && std::isfinite(t) && std::abs(t) < 1e6f;
        h.norm += std::abs(static_cast<double>(t));
    }
    return h;
}

// Runs `x` through a convolver built from the impulse; while the impulse is moderate, each output
// at a time t where compared(t) holds must be the direct convolution. Then a reset convolver must
// give silence.
template <class Compared>
void check_convolver(const Impulse& h, const std::vector<float>& x, Compared compared) {
    ortle::audio::Convolver convolver(h.taps);
    for (std::size_t t = 0; t < x.size(); ++t) {
        const float y = convolver.process(x[t]);
        if (!h.moderate || !compared(t)) continue;
        double want = 0;
        for (std::size_t k = 0; k < std::min(h.taps.size(), t + 1); ++k)
            want += static_cast<double>(h.taps[k]) * x[t - k];
        check(std::abs(y - want) <= 1e-5 * (h.norm + 1.0));
    }
    ortle::audio::convolver_reset(convolver);
    check(convolver.process(0.0f) == 0.0f || !h.moderate);
}

// Mix, predelay and high cut from the input's first three bytes, where there are so many.
inline void set_reverb_params(ortle::audio::ConvolutionReverb& reverb, const std::uint8_t* data, std::size_t size) {
    if (size > 0) set_param_by_name(reverb, "mix", static_cast<float>(data[0]) / 255.0f);
    if (size > 1) set_param_by_name(reverb, "predelay", static_cast<float>(data[1]));
    if (size > 2) set_param_by_name(reverb, "highcut", static_cast<float>(data[2]) * 100.0f);
}

// Runs the block through the reverb; while the impulse is moderate, the output must be finite.
inline void check_reverb_block(ortle::audio::ConvolutionReverb& reverb, const Impulse& h, std::vector<float> left) {
    std::vector<float> right = left;
    reverb.process(left, right);
    if (h.moderate) {
        for (std::size_t i = 0; i < left.size(); ++i) check(std::isfinite(left[i]) && std::isfinite(right[i]));
    }
}

}  // namespace ortle::fuzz::impulse
