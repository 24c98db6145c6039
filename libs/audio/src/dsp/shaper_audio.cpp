// The waveshapers on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/shaper.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ortle::audio {

double shaper_value(ShaperFn fn, double x) {
    switch (fn) {
        case ShaperFn::tanh: return std::tanh(x);
        case ShaperFn::clip: return std::clamp(x, -1.0, 1.0);
        case ShaperFn::sine: return std::sin(x);
        case ShaperFn::algebraic: return x / std::sqrt(1.0 + x * x);
        case ShaperFn::abs: return std::fabs(x);
        case ShaperFn::none: break;
    }
    return x;
}

// Each branch is zero at x = 0 and continuous; clip, for one, gives 0.5 from both formulas at |x|
// = 1. A jump here would show up as a spike in shape().
double shaper_antiderivative(ShaperFn fn, double x) {
    switch (fn) {
        case ShaperFn::tanh: {
            // log cosh x without overflow: |x| + log(1 + e^−2|x|) − ln 2.
            const double ax = std::fabs(x);
            // Past 18 the tail is under 1e-15, too small to change ax in a double.
            const double tail = ax > 18.0 ? 0.0 : std::log1p(std::exp(-2.0 * ax));
            return ax + tail - std::numbers::ln2;
        }
        case ShaperFn::clip: {
            const double ax = std::fabs(x);
            return ax <= 1.0 ? x * x / 2.0 : ax - 0.5;
        }
        case ShaperFn::sine: return 1.0 - std::cos(x);
        case ShaperFn::algebraic: return std::sqrt(1.0 + x * x) - 1.0;
        case ShaperFn::abs: return x * std::fabs(x) / 2.0;
        case ShaperFn::none: break;
    }
    return x * x / 2.0;
}

// Returns the mean of the curve between the previous input and this one, which softens aliasing.
// Clip going from 0.5 to 2 gives (1.5 - 0.125) / 1.5, about 0.917, not 1. Inputs nearly equal
// would divide by almost zero, so they take the curve's value at the midpoint.
float shape(ShaperFn fn, ShaperMemory& memory, float v) {
    const double p = memory.previous;
    const double x = v;
    const double fp = memory.fn == fn ? memory.antiderivative : shaper_antiderivative(fn, p);
    const double fx = shaper_antiderivative(fn, x);
    const double y = std::fabs(x - p) < 1e-5 ? shaper_value(fn, (x + p) / 2.0) : (fx - fp) / (x - p);
    memory = ShaperMemory{fn, v, fx};
    return static_cast<float>(y);
}

}  // namespace ortle::audio
