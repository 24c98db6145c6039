#pragma once
// The render's final soft limiter: below 0.75 of full scale the signal passes unchanged; above it
// the excess is bent by the saturation curve into at most 8191 more, then clamped.

#include "qze_fixed.h"
#include "qze_tables.h"

namespace qze_limit {

inline int32_t soft_limit(int32_t x) {
    int64_t a = qze_fixed::abs64(x);
    if (a > 24576) {
        const int32_t t = qze_tables::tanh_q15(qze_fixed::clamp32(4 * a - 98304, INT32_MIN, INT32_MAX));
        a = 24576 + ((int64_t{t} * 8191) >> 15);
    }
    return qze_fixed::clamp32(x < 0 ? -a : a, -32768, 32767);
}

}  // namespace qze_limit
