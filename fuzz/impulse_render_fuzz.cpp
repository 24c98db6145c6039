// Impulse responses come from files the user picks: any length and any values, NaN and
// infinities included. The bytes are read as 32-bit float samples; the convolver built from
// them must run without fault and, while every value is finite and moderate, give the direct
// convolution of a fixed input of 12000 samples; the convolution reverb built from them as a
// file's impulse must give finite output over 4096 frames. The long run that reaches the tail's
// partitions; impulse_fuzz.cpp builds from the bytes and runs one block, many times faster.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "impulse_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::fuzz::impulse;
    // At most 20000 taps, so that each run stays short and the tail's partitions are reached.
    const Impulse impulse = read(data, size);

    // A fixed input: an impulse, then a short ramp, then silence.
    constexpr std::size_t kLength = 12000;
    std::vector<float> x(kLength, 0.0f);
    x[0] = 1.0f;
    for (std::size_t i = 100; i < 400; ++i) x[i] = static_cast<float>(i) / 400.0f;
    check_convolver(impulse, x, [](std::size_t t) { return t % 97 == 0; });

    // The reverb: left the impulse, right the impulse reversed, mix and cuts from the first bytes.
    std::vector<float> reversed(impulse.taps.rbegin(), impulse.taps.rend());
    ortle::audio::ConvolutionReverb reverb(44100, impulse.taps, reversed, true);
    set_reverb_params(reverb, data, size);
    check_reverb_block(reverb, impulse, std::vector<float>(x.begin(), x.begin() + 4096));
    return 0;
}
