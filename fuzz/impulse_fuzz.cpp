// Impulse responses come from files the user picks: any length and any values, NaN and
// infinities included. The bytes are read as 32-bit float samples (at most 20000 taps) and built
// into a convolver and into the convolution reverb as a file's impulse, with mix, predelay and
// high cut from the first bytes; then 260 samples run through the convolver (its head and the
// first outputs of its first stage) and 64 frames through the reverb. While every value is finite
// and moderate, the convolver's output is the direct convolution of its input and the reverb's is
// finite; a reset convolver gives silence. The long runs that reach the tail's partitions are
// impulse_render_fuzz.cpp's; this target keeps to the building and a block, so it runs many times
// faster.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "impulse_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::fuzz::impulse;
    using ortle::fuzz::check;
    const Impulse impulse = read(data, size);

    // A fixed input: an impulse, then a ramp, just past the first 256-sample block, so that the
    // first stage's partition is transformed once and its first outputs are checked.
    constexpr std::size_t kLength = 260;
    std::vector<float> x(kLength, 0.0f);
    x[0] = 1.0f;
    for (std::size_t i = 100; i < kLength; ++i) x[i] = static_cast<float>(i) / 400.0f;
    check_convolver(impulse, x, [](std::size_t t) { return t % 17 == 0 || t >= 256; });

    // The reverb: left the impulse, right the impulse reversed.
    const std::size_t taps = impulse.taps.size();
    std::vector<float> reversed(impulse.taps.rbegin(), impulse.taps.rend());
    ortle::audio::ConvolutionReverb reverb(44100, impulse.taps, reversed, true);
    check(reverb.impulse_length(0) == taps && reverb.impulse_length(1) == taps);
    set_reverb_params(reverb, data, size);
    // One short block: the reverb's render is the engine's own and tested elsewhere.
    check_reverb_block(reverb, impulse, std::vector<float>(x.begin(), x.begin() + 64));
    return 0;
}
