#pragma once
// Floating-point helpers the impulse tools share: saturating conversions and the windowed-sinc
// interpolation of one output sample.

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qze.h"

namespace qze_dsp {

constexpr double kPi = 3.14159265358979323846;

// Truncation toward zero held to the int32 range; NaN gives 0.
inline int32_t trunc_i32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The Kaiser window's I0: the first thirty terms of its power series, each made from the one
// before by multiplying with (z / 2k)^2.
double kaiser_i0(double z);

// One output of the sinc table: x points at the sample 15 before the read position's integer
// part (32 samples are read) and frac is the position's fractional part.
inline float sinc_interpolate(const float *table, const float *x, double frac) {
    const double f = frac * double{QZE_SINC_PHASES};
    int phase = static_cast<int>(f);
    if (phase > QZE_SINC_PHASES - 1) phase = QZE_SINC_PHASES - 1;
    const float t = static_cast<float>(f - phase);
    const float *r0 = table + phase * QZE_SINC_TAPS;
    const float *r1 = r0 + QZE_SINC_TAPS;
#if defined(__SSE2__)
    __m128 s0 = _mm_setzero_ps();
    __m128 s1 = _mm_setzero_ps();
    for (int j = 0; j < QZE_SINC_TAPS; j += 4) {
        const __m128 v = _mm_loadu_ps(x + j);
        s0 = _mm_add_ps(s0, _mm_mul_ps(v, _mm_loadu_ps(r0 + j)));
        s1 = _mm_add_ps(s1, _mm_mul_ps(v, _mm_loadu_ps(r1 + j)));
    }
    alignas(16) float a0[4];
    alignas(16) float a1[4];
    _mm_store_ps(a0, s0);
    _mm_store_ps(a1, s1);
    const float S0 = (a0[0] + a0[1]) + (a0[2] + a0[3]);
    const float S1 = (a1[0] + a1[1]) + (a1[2] + a1[3]);
#else
    float S0 = 0.0f;
    float S1 = 0.0f;
    for (int j = 0; j < QZE_SINC_TAPS; ++j) {
        S0 += x[j] * r0[j];
        S1 += x[j] * r1[j];
    }
#endif
    return (S1 - S0) * t + S0;
}

}  // namespace qze_dsp
