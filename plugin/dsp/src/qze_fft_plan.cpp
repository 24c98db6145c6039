// Real FFT plans: the bit-reversal, twiddle and split tables (angles and their cosines and sines in
// double precision, stored as float) and the work arrays, made once per plan.

#include <cmath>
#include <cstdlib>

#include "qze.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

template <typename T>
T *zeroed(int32_t count) {
    return static_cast<T *>(std::calloc(static_cast<size_t>(count), sizeof(T)));
}

}  // namespace

extern "C" {

qze_fft_t *qze_fft_create(uint32_t n) {
    const auto size = static_cast<int32_t>(n);
    // Accepts powers of two from 4 up. A count of 2^31 or more turns negative in the conversion
    // and is refused by the first test.
    if (size < 4 || (size & (size - 1)) != 0) return nullptr;
    auto *plan = static_cast<qze_fft_t *>(std::calloc(1, sizeof(qze_fft_t)));
    if (plan == nullptr) return nullptr;
    const int32_t half = size / 2;
    plan->n = size;
    plan->half = half;
    plan->bitrev = zeroed<int32_t>(half);
    plan->tw_cos = zeroed<float>(half);
    plan->tw_sin = zeroed<float>(half);
    plan->split_cos = zeroed<float>(half);
    plan->split_sin = zeroed<float>(half);
    plan->work_re = zeroed<float>(half);
    plan->work_im = zeroed<float>(half);
    // The plan came from calloc, so an array that failed is a null pointer, which std::free
    // ignores; a half-built plan can go through the normal release.
    if (plan->bitrev == nullptr || plan->tw_cos == nullptr || plan->tw_sin == nullptr ||
        plan->split_cos == nullptr || plan->split_sin == nullptr || plan->work_re == nullptr ||
        plan->work_im == nullptr) {
        qze_fft_free(plan);
        return nullptr;
    }
    int bits = 0;
    while ((1 << bits) < half) ++bits;
    for (int32_t i = 0; i < half; ++i) {
        int32_t r = 0;
        // Mirrors the low bits of i: with half = 8 there are three bits, so 1 (001) maps to 4
        // (100) and 3 (011) to 6 (110).
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        plan->bitrev[i] = r;
    }
    for (int32_t g = 1; g <= size / 4; g *= 2) {
        for (int32_t j = 0; j < g; ++j) {
            const double angle = -kPi * j / g;
            // The set of half-width g fills entries g - 1 to 2g - 2, the layout the stages index
            // by b - 1. For size 16 the sets 1, 2 and 4 take entries 0, 1 to 2 and 3 to 6.
            plan->tw_cos[g - 1 + j] = static_cast<float>(std::cos(angle));
            plan->tw_sin[g - 1 + j] = static_cast<float>(std::sin(angle));
        }
    }
    for (int32_t k = 0; k < half; ++k) {
        const double angle = -2.0 * kPi * k / size;
        plan->split_cos[k] = static_cast<float>(std::cos(angle));
        plan->split_sin[k] = static_cast<float>(std::sin(angle));
    }
    return plan;
}

// Accepts null and releases the arrays before the plan that points to them.
void qze_fft_free(qze_fft_t *plan) {
    if (plan == nullptr) return;
    std::free(plan->bitrev);
    std::free(plan->tw_cos);
    std::free(plan->tw_sin);
    std::free(plan->split_cos);
    std::free(plan->split_sin);
    std::free(plan->work_re);
    std::free(plan->work_im);
    std::free(plan);
}

}  // extern "C"
