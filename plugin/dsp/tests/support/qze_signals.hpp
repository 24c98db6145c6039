#pragma once
// Signals and handles several of the engine's tests share: seeded noise (from the standard
// generator, or from the engine's own linear congruence), a block's RMS, a settled gyre, the
// effects at their defaults, and owners for impulse responses and convolvers.

#include "qze.h"
#include "qze_gyre.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace qze_test {

// n samples uniform in [-1, 1] from a seeded mt19937, each scaled by exp(-decay * i).
inline std::vector<float> noise(size_t n, unsigned seed, double decay = 0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(d(rng) * std::exp(-decay * static_cast<double>(i)));
    return x;
}

// n samples of the linear congruence (×1664525 + 1013904223) mapped to [-level, level].
inline std::vector<float> lcg_noise(int n, uint32_t seed, float level) {
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

// The RMS of v[from, to).
inline double rms(const std::vector<float>& v, size_t from, size_t to) {
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += static_cast<double>(v[i]) * v[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

// Resets the gyre and renders one silent 64-frame block, so that its smoothed values arrive.
inline void settle(qze_gyre_t* g) {
    qze_gyre_reset(g);
    float out[64];
    qze_gyre_render(g, nullptr, nullptr, out, out, 64);
}

// The effects at their defaults.
inline qze_fx_t quiet() {
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    return fx;
}

struct IrDeleter {
    void operator()(qze_ir_t* p) const { qze_spectrum_free(p); }
};
struct ConvDeleter {
    void operator()(qze_convolver_t* p) const { qze_convolver_free(p); }
};

} // namespace qze_test
