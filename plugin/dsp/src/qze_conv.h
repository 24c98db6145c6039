#pragma once
// Pieces the convolver, the impulse preparation and the progressive loader share: the stage
// extents, the transform of one partition, and the complex multiply-add of two spectra.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qze.h"

namespace qze_conv {

// The tap at which a stage ends for an impulse of `length` samples: 512, 4096, then the end.
inline int32_t stage_end(int s, int32_t length) {
    if (s == 2) return length;
    const int32_t next = qze_partition_size[s + 1];
    return length < next ? length : next;
}

// Partitions of stage s for an impulse of `length` samples (0 when the stage is empty).
inline int32_t stage_count(int s, int32_t length) {
    const int32_t p = qze_partition_size[s];
    const int32_t end = stage_end(s, length);
    return p < end ? (end - 1) / p : 0;
}

// The spectrum of partition `part` of stage s: its P taps (those at or past the stage end as 0)
// times gain / 2P, then P zeros, transformed into re and im at part * (P + 1).
inline void transform_partition(qze_fft_t *plan, float *frame, const float *taps, int s, int32_t part,
                                int32_t length, float gain, float *re, float *im) {
    const int32_t p = qze_partition_size[s];
    const int32_t end = stage_end(s, length);
    const float scale = gain / static_cast<float>(2 * p);
    const int32_t first = p * (part + 1);
    for (int32_t i = 0; i < p; ++i) frame[i] = first + i < end ? taps[first + i] * scale : 0.0f;
    for (int32_t i = p; i < 2 * p; ++i) frame[i] = 0.0f;
    const int32_t at = part * (p + 1);
    qze_fft_forward(plan, frame, re + at, im + at);
}

// acc += x * h over n complex bins, the products (xr hr - xi hi, xr hi + hr xi) in single precision.
inline void multiply_add(float *acc_re, float *acc_im, const float *xr, const float *xi, const float *hr,
                         const float *hi, int32_t n) {
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4) {
        const __m128 ar = _mm_loadu_ps(xr + k), ai = _mm_loadu_ps(xi + k);
        const __m128 br = _mm_loadu_ps(hr + k), bi = _mm_loadu_ps(hi + k);
        const __m128 pr = _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi));
        const __m128 pi = _mm_add_ps(_mm_mul_ps(ar, bi), _mm_mul_ps(br, ai));
        _mm_storeu_ps(acc_re + k, _mm_add_ps(_mm_loadu_ps(acc_re + k), pr));
        _mm_storeu_ps(acc_im + k, _mm_add_ps(_mm_loadu_ps(acc_im + k), pi));
    }
#endif
    for (; k < n; ++k) {
        const float pr = xr[k] * hr[k] - xi[k] * hi[k];
        const float pi = xr[k] * hi[k] + hr[k] * xi[k];
        acc_re[k] += pr;
        acc_im[k] += pi;
    }
}

}  // namespace qze_conv
