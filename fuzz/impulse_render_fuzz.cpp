// Impulse responses come from files the user picks: any length and any values, NaN and
// infinities included. The bytes are read as 32-bit float samples; the convolver built from
// them must run without fault and, while every value is finite and moderate, give the direct
// convolution of a fixed input of 12000 samples; the convolution reverb built from them as a
// file's impulse must give finite output over 4096 frames. The long run that reaches the tail's
// partitions; impulse_fuzz.cpp builds from the bytes and runs one block, many times faster.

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
    // At most 20000 taps, so that each run stays short and the tail's partitions are reached.
    const std::size_t taps = std::min<std::size_t>(size / sizeof(float), 20000);
    std::vector<float> impulse(taps);
    if (taps > 0) std::memcpy(impulse.data(), data, taps * sizeof(float));
    bool moderate = true;
    double norm = 0;
    for (float h : impulse) {
        moderate = moderate && std::isfinite(h) && std::abs(h) < 1e6f;
        norm += std::abs(static_cast<double>(h));
    }

    ortle::audio::Convolver convolver(impulse);
    // A fixed input: an impulse, then a short ramp, then silence.
    constexpr std::size_t kLength = 12000;
    std::vector<float> x(kLength, 0.0f);
    x[0] = 1.0f;
    for (std::size_t i = 100; i < 400; ++i) x[i] = static_cast<float>(i) / 400.0f;
    for (std::size_t t = 0; t < kLength; ++t) {
        const float y = convolver.process(x[t]);
        if (!moderate || t % 97 != 0) continue;
        double want = 0;
        for (std::size_t k = 0; k < std::min(taps, t + 1); ++k) want += static_cast<double>(impulse[k]) * x[t - k];
        check(std::abs(y - want) <= 1e-5 * (norm + 1.0));
    }
    ortle::audio::convolver_reset(convolver);
    check(convolver.process(0.0f) == 0.0f || !moderate);

    // The reverb: left the impulse, right the impulse reversed, mix and cuts from the first bytes.
    std::vector<float> reversed(impulse.rbegin(), impulse.rend());
    ortle::audio::ConvolutionReverb reverb(44100, impulse, reversed, true);
    if (size > 0) set_param_by_name(reverb, "mix", static_cast<float>(data[0]) / 255.0f);
    if (size > 1) set_param_by_name(reverb, "predelay", static_cast<float>(data[1]));
    if (size > 2) set_param_by_name(reverb, "highcut", static_cast<float>(data[2]) * 100.0f);
    std::vector<float> left(x.begin(), x.begin() + 4096), right = left;
    reverb.process(left, right);
    if (moderate) {
        for (std::size_t i = 0; i < left.size(); ++i) check(std::isfinite(left[i]) && std::isfinite(right[i]));
    }
    return 0;
}
