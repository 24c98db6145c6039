// Impulse responses come from files the user picks: any length and any values, NaN and
// infinities included. The bytes are read as 32-bit float samples (at most 20000 taps) and built
// into a convolver and into the convolution reverb as a file's impulse, with mix, predelay and
// high cut from the first bytes; then 260 samples run through the convolver (its head and the
// first outputs of its first stage) and 64 frames through the reverb. While every value is finite
// and moderate, the convolver's output is the direct convolution of its input and the reverb's is
// finite; a reset convolver gives silence. The long runs that reach the tail's partitions are
// impulse_render_fuzz.cpp's; this target keeps to the building and a block, so it runs many times
// faster.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/audio/dsp/convolution_reverb.hpp"
#include "ortle/audio/dsp/convolver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    const std::size_t taps = std::min<std::size_t>(size / sizeof(float), 20000);
    std::vector<float> impulse(taps);
    if (taps > 0) std::memcpy(impulse.data(), data, taps * sizeof(float));
    bool moderate = true;
    double norm = 0;
    for (float h : impulse) {
        moderate = moderate && std::isfinite(h) && std::abs(h) < 1e6f;
        norm += std::abs(static_cast<double>(h));
    }

    // A fixed input: an impulse, then a ramp, just past the first 256-sample block, so that the
    // first stage's partition is transformed once and its first outputs are checked.
    constexpr std::size_t kLength = 260;
    std::vector<float> x(kLength, 0.0f);
    x[0] = 1.0f;
    for (std::size_t i = 100; i < kLength; ++i) x[i] = static_cast<float>(i) / 400.0f;

    ortle::audio::Convolver convolver(impulse);
    for (std::size_t t = 0; t < kLength; ++t) {
        const float y = convolver.process(x[t]);
        if (!moderate || (t % 17 != 0 && t < 256)) continue;
        double want = 0;
        for (std::size_t k = 0; k < std::min(taps, t + 1); ++k) want += static_cast<double>(impulse[k]) * x[t - k];
        check(std::abs(y - want) <= 1e-5 * (norm + 1.0));
    }
    ortle::audio::convolver_reset(convolver);
    check(convolver.process(0.0f) == 0.0f || !moderate);

    // The reverb: left the impulse, right the impulse reversed.
    std::vector<float> reversed(impulse.rbegin(), impulse.rend());
    ortle::audio::ConvolutionReverb reverb(44100, impulse, reversed, true);
    check(reverb.impulse_length(0) == taps && reverb.impulse_length(1) == taps);
    if (size > 0) set_param_by_name(reverb, "mix", static_cast<float>(data[0]) / 255.0f);
    if (size > 1) set_param_by_name(reverb, "predelay", static_cast<float>(data[1]));
    if (size > 2) set_param_by_name(reverb, "highcut", static_cast<float>(data[2]) * 100.0f);
    // One short block: the reverb's render is the engine's own and tested elsewhere.
    std::vector<float> left(x.begin(), x.begin() + 64), right = left;
    reverb.process(left, right);
    if (moderate) {
        for (std::size_t i = 0; i < left.size(); ++i) check(std::isfinite(left[i]) && std::isfinite(right[i]));
    }
    return 0;
}
