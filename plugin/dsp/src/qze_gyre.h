#pragma once
// Pieces the GYRE engine's files share: parameter access, the instance's random numbers and
// random walks, the fast log2 and exp2 of the spectral loops, and the render's stages.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "qze.h"

namespace qze_gyre {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr double kTwoPiD = 6.28318530717958647692;

inline int param_index(int layer, int k) { return QZE_GYRE_GLOBALS + QZE_GYRE_LAYER_PARAMS * layer + k; }
// The effective value of a global parameter and of parameter k of a layer.
inline float global(const qze_gyre_t *g, int index) { return g->effective[index]; }
inline float layer_value(const qze_gyre_t *g, int layer, int k) { return g->effective[param_index(layer, k)]; }
// A switch parameter is on above 0.5.
inline bool switched_on(float v) { return v > 0.5f; }

// The instance's linear congruential generator: the next uniform value in [-1, 1).
inline float draw(uint32_t &rng) {
    rng = rng * 1664525u + 1013904223u;
    return static_cast<float>(rng >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

// One step of a random walk over m samples with time constant tau: its spread stays near 1.
inline void walk(float &x, uint32_t &rng, float m, float tau, float rate) {
    const float a = std::exp(-m / (tau * rate));
    x = a * x + 1.7f * std::sqrt(1.0f - a * a) * draw(rng);
}

// The 0.25 s smoother of a walk, applied right after its step.
inline void smooth(float &s, float x, float m, float rate) { s += (1.0f - std::exp(-4.0f * m / rate)) * (x - s); }

// log2 of a positive float from its exponent and a short atanh series of its significand.
inline float fastlog2(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    int e = static_cast<int>((bits >> 23) & 255u) - 127;
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > 1.4142135f) {
        m *= 0.5f;
        e += 1;
    }
    const float z = (m - 1.0f) / (m + 1.0f);
    const float z2 = z * z;
    return static_cast<float>(e) + z * (2.88539f + z2 * (0.9617967f + z2 * (0.57707804f + z2 * 0.41219857f)));
}

// 2^u for u from -125 up to 125 (callers hold it there): a power of two from the exponent bits
// times a polynomial for the remaining -0.5..0.5.
inline float fastexp2(float u) {
    const float k = std::floor(u + 0.5f);
    const float f = u - k;
    const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(k) + 127) << 23;
    float p;
    std::memcpy(&p, &bits, sizeof p);
    return p * (1.0f + f * (0.6931472f + f * (0.2402265f + f * (0.05550411f + f * (0.00961813f + f * 0.00133336f)))));
}

// Saturating conversions: truncation toward zero held to the int32 range, NaN giving 0.
inline int32_t trunc_i32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// The integer nearest to v, halves away from zero, held to the int32 range.
inline int32_t round_i32(double v) { return trunc_i32(v < 0.0 ? v - 0.5 : v + 0.5); }

// The descriptor table, for code that runs on an instance (whose creation built the table).
const qze_gyre_param_t *descriptors();

// The render's stages, in the order a sub-block runs them.
void update_effective(qze_gyre_t *g, int n);
void puck_motion(qze_gyre_t *g, int m, float weights[4]);
void layer_source(qze_gyre_t *g, int layer, int m);
void layer_chain(qze_gyre_t *g, int layer, int m);

// The sample players. A read looks at one channel of a sample at a fractional position.
struct Region {
    double start, end, length, xfade;
    bool loop;
    bool reverse;
};
float read4(const qze_sample_t &s, int channel, double p, bool reverse);
void play_plain(qze_gyre_voice_t &v, const qze_sample_t &s, const Region &r, double step, float *left, float *right,
                int m);
void play_stretch(qze_gyre_voice_t &v, const qze_sample_t &s, const Region &r, double step, float k, float stretch,
                  float rate, float *left, float *right, int m);
void play_scan(qze_gyre_t *g, int layer, float *out, int m);

// Zeroes all 32 voice records of a layer.
inline void clear_voices(qze_gyre_layer_t &layer) { std::memset(layer.voice, 0, sizeof layer.voice); }

#if defined(QZE_TEST_HOOKS)
// Test builds: called at the end of every render sub-block with its length, after the weights and
// before the frame count move on, so a test sees the grid and the sub-block's layer signals.
extern void (*sub_block_hook)(const qze_gyre_t *g, int m);
#endif

}  // namespace qze_gyre
