#pragma once
// Per-frame steps of the voice filters, inline for the render's frame loop.

#include "qze.h"
#include "qze_fixed.h"
#include "qze_tables.h"

namespace qze_filter {

constexpr int32_t kStateLimit = 131072;

inline int32_t clamp_state(int64_t v) { return qze_fixed::clamp32(v, -kStateLimit, kStateLimit); }

inline int32_t svf(qze_svf_t &s, const qze_svf_coef_t &c, int32_t x) {
    const int64_t e = int64_t{x} - s.ic2;
    const int64_t band = (int64_t{c.a1} * s.ic1 + int64_t{c.a2} * e) >> 30;
    const int64_t low = s.ic2 + ((int64_t{c.a2} * s.ic1 + int64_t{c.a3} * e) >> 30);
    s.ic1 = clamp_state(2 * band - s.ic1);
    s.ic2 = clamp_state(2 * low - s.ic2);
    switch (c.mode) {
        case QZE_FILTER_BP: return qze_fixed::low32(band);
        case QZE_FILTER_HP: return qze_fixed::low32(x - low - ((int64_t{c.k} * band) >> 16));
        case QZE_FILTER_NOTCH: return qze_fixed::low32(x - ((int64_t{c.k} * band) >> 16));
        default: return qze_fixed::low32(low);
    }
}

// One stage of the ladder: a trapezoidal one-pole with state s and coefficient c (Q30).
inline int64_t ladder_stage(int32_t &s, int64_t in, int32_t c) {
    const int64_t d = ((in - s) * c) >> 30;
    const int64_t out = s + d;
    s = clamp_state(out + d);
    return out;
}

inline int32_t ladder(qze_ladder_t &s, const qze_ladder_coef_t &c, int32_t x) {
    int64_t y = s.y;
    int64_t in = x;
    if (c.acid) {
        const int64_t d = ((y - s.fb) * c.g_fb) >> 30;
        const int64_t v = s.fb + d;
        s.fb = clamp_state(v + d);
        y = y - v;
        in = in + (in >> 1);
    }
    const int64_t u = qze_tables::tanh_q15(qze_fixed::clamp32(in - ((y * c.k) >> 15), INT32_MIN, INT32_MAX));
    int64_t out = ladder_stage(s.s1, u, c.g);
    out = ladder_stage(s.s2, out, c.g);
    out = ladder_stage(s.s3, out, c.g);
    out = ladder_stage(s.s4, out, c.g4);
    s.y = qze_fixed::low32(out);
    return qze_fixed::low32(out + ((out * c.k) >> 17));
}

// Input drive before a filter: gain 1 up to almost 8, then the saturation curve.
inline int32_t drive(int32_t x, int32_t amount) {
    if (amount <= 0) return x;
    const int64_t v = x + ((int64_t{amount} * x * 7) >> 15);
    return qze_tables::tanh_q15(qze_fixed::clamp32(v, INT32_MIN, INT32_MAX));
}

}  // namespace qze_filter
