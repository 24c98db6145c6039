// The Kaiser-windowed sinc table, the streaming resampler's set-up, and whole-buffer resampling.
// These allocate; the streaming resampler's push and read are in qze_resampler.cpp.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qze_dsp.h"

namespace qze_dsp {

// Builds a table with one row of filter taps per fractional position and uses it at a fixed ratio.
// A whole buffer is resampled in one call, which makes and frees its own table; the streaming
// set-up instead leaves the table in the resampler until it is freed. Both lower the cutoff when
// the output rate is below the input rate, so that content above the new Nyquist frequency is
// filtered out.
double kaiser_i0(double z) {
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 30; ++k) {
        const double q = z / (2.0 * k);
        term *= q * q;
        sum += term;
    }
    return sum;
}

}  // namespace qze_dsp

namespace {

using namespace qze_dsp;

constexpr double kKaiserBeta = 8.0;
constexpr double kKaiserNorm = 427.56411572180474;  // I0(8)
constexpr double kHalfWidth = 16.0;
constexpr double kPassFraction = 0.92;
constexpr int kTableSize = (QZE_SINC_PHASES + 1) * QZE_SINC_TAPS;

}  // namespace

extern "C" {

float *qze_sinc_table(double cutoff) {
    auto *table = static_cast<float *>(std::malloc(kTableSize * sizeof(float)));
    if (table == nullptr) return nullptr;
    const double x = 2.0 * cutoff;
    // The extra last row stands for fraction 1.
    for (int i = 0; i <= QZE_SINC_PHASES; ++i) {
        for (int j = 0; j < QZE_SINC_TAPS; ++j) {
            // Distance from the read point to tap j; at i = 0, tap 15 lies on it, so s and w are 1
            // and the entry is x.
            const double d = 15.0 + static_cast<double>(i) / double{QZE_SINC_PHASES} - j;
            const double arg = kPi * x * d;
            const double s = std::fabs(x * d) < 1e-9 ? 1.0 : std::sin(arg) / arg;
            const double r = d / kHalfWidth;
            const double w =
                std::fabs(r) >= 1.0 ? 0.0 : kaiser_i0(kKaiserBeta * std::sqrt(1.0 - r * r)) / kKaiserNorm;
            table[i * QZE_SINC_TAPS + j] = static_cast<float>(s * x * w);
        }
    }
    return table;
}

int qze_resampler_init(qze_resampler_t *rs, double src_rate, double dst_rate) {
    std::memset(rs->left, 0, sizeof rs->left);
    std::memset(rs->right, 0, sizeof rs->right);
    // Fifteen zeros of history put the first input sample at tap 15.
    rs->count = 15;
    rs->pos = 15.0;
    rs->table = nullptr;
    // The negated comparisons also reject NaN.
    if (!(src_rate > 0.0) || !(dst_rate > 0.0)) {
        rs->step = 1.0;
        return 0;
    }
    rs->step = src_rate / dst_rate;
    // 0.46 is 0.5 * 0.92; 48000 to 44100 gives about 0.423.
    const double cutoff = dst_rate < src_rate ? dst_rate / src_rate * 0.5 * kPassFraction : 0.46;
    rs->table = qze_sinc_table(cutoff);
    return rs->table != nullptr ? 1 : 0;
}

void qze_resampler_free(qze_resampler_t *rs) {
    if (rs == nullptr) return;
    std::free(rs->table);
    rs->table = nullptr;
}

// The caller releases the result with free; on failure it is null and a given out_count holds 0.
float *qze_resample(const float *samples, int count, double ratio, int *out_count) {
    if (out_count != nullptr) *out_count = 0;
    if (samples == nullptr || count < 1 || !(ratio > 0.0) || out_count == nullptr) return nullptr;
    const double length = static_cast<double>(count) * ratio;
    if (!(length < 2147483647.0)) return nullptr;
    // Truncates but yields at least one sample: 3 at ratio 0.5 is 1.5, so 1.
    const int m = length < 2.0 ? 1 : static_cast<int>(length);
    auto *out = static_cast<float *>(std::malloc(static_cast<size_t>(m) * sizeof(float)));
    float *table = qze_sinc_table((ratio < 1.0 ? ratio : 1.0) * 0.5 * kPassFraction);
    if (out == nullptr || table == nullptr) {
        std::free(out);
        std::free(table);
        return nullptr;
    }
    const double inv = 1.0 / ratio;
    float edge[QZE_SINC_TAPS];
    for (int i = 0; i < m; ++i) {
        // Computed from i, so rounding errors do not build up.
        const double a = i * inv;
        const auto idx = static_cast<int64_t>(a);
        const double frac = a - static_cast<double>(idx);
        const int64_t first = idx - 15;
        if (first >= 0 && first + QZE_SINC_TAPS <= count) {
            out[i] = sinc_interpolate(table, samples + first, frac);
        } else {
            // Taps outside the buffer see silence.
            for (int j = 0; j < QZE_SINC_TAPS; ++j) {
                const int64_t k = first + j;
                edge[j] = k >= 0 && k < count ? samples[k] : 0.0f;
            }
            out[i] = sinc_interpolate(table, edge, frac);
        }
    }
    std::free(table);
    *out_count = m;
    return out;
}

}  // extern "C"
