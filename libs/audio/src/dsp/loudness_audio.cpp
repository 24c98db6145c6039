// The loudness meter on the audio thread: no allocation (the history keeps to its reserve), lock or I/O.
#include "ortle/audio/dsp/loudness.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace ortle::audio {

namespace {

constexpr double kNoValue = -std::numeric_limits<double>::infinity();
// The mean square of −70 LUFS.
const double kAbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);

double run_section(KWeightingSection& s, double x) {
    const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

double k_weigh(KWeighting& k, double x) { return run_section(k.high_pass, run_section(k.shelf, x)); }

// Loudness of a mean square: 10 log10(e) − 0.691, −∞ when e ≤ 0.
double loudness_of(double e) { return e > 0 ? 10.0 * std::log10(e) - 0.691 : kNoValue; }

double mean_of_last(const std::vector<double>& e, std::size_t count) {
    double sum = 0;
    for (std::size_t i = e.size() - count; i < e.size(); ++i) sum += e[i];
    return sum / static_cast<double>(count);
}

double window_at(const std::vector<double>& e, std::size_t i) { return (e[i] + e[i + 1] + e[i + 2] + e[i + 3]) / 4.0; }

}  // namespace

float true_peak_step(TruePeakDetector& d, float left, float right) {
    constexpr std::size_t n = kTruePeakTaps;
    d.position = d.position == 0 ? n - 1 : d.position - 1;
    d.left[d.position] = d.left[d.position + n] = left;
    d.right[d.position] = d.right[d.position + n] = right;
    float most = 0;
    const auto consider = [&most](float candidate) {
        const float magnitude = std::abs(candidate);
        if (magnitude > most) most = magnitude;
    };
    consider(left);
    consider(right);
    // l[i] is the sample i steps back.
    const float* l = d.left.data() + d.position;
    const float* r = d.right.data() + d.position;
    consider(l[kTruePeakDelay]);
    consider(r[kTruePeakDelay]);
    // The six sums (three phases, two channels) run side by side, each adding its products in
    // the order of the taps: six independent chains of additions instead of one after another,
    // with the same result to the bit as summing each alone.
    const float* h0 = d.taps.data();
    const float* h1 = h0 + n;
    const float* h2 = h1 + n;
    float l0 = 0, l1 = 0, l2 = 0, r0 = 0, r1 = 0, r2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = l[i];
        const float y = r[i];
        l0 += h0[i] * x;
        l1 += h1[i] * x;
        l2 += h2[i] * x;
        r0 += h0[i] * y;
        r1 += h1[i] * y;
        r2 += h2[i] * y;
    }
    consider(l0);
    consider(r0);
    consider(l1);
    consider(r1);
    consider(l2);
    consider(r2);
    return most;
}

namespace {

// The largest magnitude among `count` (at most kTruePeakBatch) frames and their grid points, as
// true_peak_step finds them frame by frame, the detector left as those steps leave it. The
// history and the frames are laid out oldest first in one row per channel, so that the grid
// points of neighbouring frames are summed side by side, each over its taps in their order.
float true_peak_batch(TruePeakDetector& d, const float* left, const float* right, std::size_t count) {
    constexpr std::size_t n = kTruePeakTaps;
    constexpr std::size_t back = n - 1;  // history samples a frame's sums reach past the batch's first
    // x[back + f] is frame f; x[back - 1 - j] the sample j steps back before the batch's first.
    float xl[back + kTruePeakBatch];
    float xr[back + kTruePeakBatch];
    for (std::size_t j = 0; j < back; ++j) {
        xl[back - 1 - j] = d.left[d.position + j];
        xr[back - 1 - j] = d.right[d.position + j];
    }
    for (std::size_t f = 0; f < count; ++f) {
        xl[back + f] = left[f];
        xr[back + f] = right[f];
    }
    float l0[kTruePeakBatch], l1[kTruePeakBatch], l2[kTruePeakBatch];
    float r0[kTruePeakBatch], r1[kTruePeakBatch], r2[kTruePeakBatch];
    const float* h0 = d.taps.data();
    const float* h1 = h0 + n;
    const float* h2 = h1 + n;
    // Tap i of frame f weighs the sample i steps back from it: x[back + f - i]. Each sum starts
    // at 0 and adds a product (rounded on its own, never fused) per tap, as one step does.
    std::size_t at = 0;
#if defined(__SSE__)
    // Four neighbouring frames at a time, one to a lane.
    for (; at + 4 <= count; at += 4) {
        __m128 al0 = _mm_setzero_ps(), al1 = _mm_setzero_ps(), al2 = _mm_setzero_ps();
        __m128 ar0 = _mm_setzero_ps(), ar1 = _mm_setzero_ps(), ar2 = _mm_setzero_ps();
        for (std::size_t i = 0; i < n; ++i) {
            const __m128 x = _mm_loadu_ps(xl + back + at - i);
            const __m128 y = _mm_loadu_ps(xr + back + at - i);
            const __m128 a = _mm_set1_ps(h0[i]);
            const __m128 b = _mm_set1_ps(h1[i]);
            const __m128 c = _mm_set1_ps(h2[i]);
            al0 = _mm_add_ps(al0, _mm_mul_ps(a, x));
            al1 = _mm_add_ps(al1, _mm_mul_ps(b, x));
            al2 = _mm_add_ps(al2, _mm_mul_ps(c, x));
            ar0 = _mm_add_ps(ar0, _mm_mul_ps(a, y));
            ar1 = _mm_add_ps(ar1, _mm_mul_ps(b, y));
            ar2 = _mm_add_ps(ar2, _mm_mul_ps(c, y));
        }
        _mm_storeu_ps(l0 + at, al0);
        _mm_storeu_ps(l1 + at, al1);
        _mm_storeu_ps(l2 + at, al2);
        _mm_storeu_ps(r0 + at, ar0);
        _mm_storeu_ps(r1 + at, ar1);
        _mm_storeu_ps(r2 + at, ar2);
    }
#endif
    for (; at < count; ++at) {
        float sl0 = 0, sl1 = 0, sl2 = 0, sr0 = 0, sr1 = 0, sr2 = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float x = xl[back + at - i];
            const float y = xr[back + at - i];
            sl0 += h0[i] * x;
            sl1 += h1[i] * x;
            sl2 += h2[i] * x;
            sr0 += h0[i] * y;
            sr1 += h1[i] * y;
            sr2 += h2[i] * y;
        }
        l0[at] = sl0;
        l1[at] = sl1;
        l2[at] = sl2;
        r0[at] = sr0;
        r1[at] = sr1;
        r2[at] = sr2;
    }
    float most = 0;
    const auto consider = [&most](float candidate) {
        const float magnitude = std::abs(candidate);
        if (magnitude > most) most = magnitude;
    };
    for (std::size_t f = 0; f < count; ++f) {
        consider(xl[back + f]);
        consider(xr[back + f]);
        consider(xl[back + f - kTruePeakDelay]);
        consider(xr[back + f - kTruePeakDelay]);
        consider(l0[f]);
        consider(r0[f]);
        consider(l1[f]);
        consider(r1[f]);
        consider(l2[f]);
        consider(r2[f]);
    }
    // The history as the steps leave it.
    for (std::size_t f = 0; f < count; ++f) {
        d.position = d.position == 0 ? n - 1 : d.position - 1;
        d.left[d.position] = d.left[d.position + n] = left[f];
        d.right[d.position] = d.right[d.position + n] = right[f];
    }
    return most;
}

}  // namespace

float true_peak_steps(TruePeakDetector& detector, std::span<const float> left, std::span<const float> right) {
    const std::size_t frames = std::min(left.size(), right.size());
    float most = 0;
    for (std::size_t from = 0; from < frames; from += kTruePeakBatch) {
        const std::size_t count = std::min(kTruePeakBatch, frames - from);
        most = std::max(most, true_peak_batch(detector, left.data() + from, right.data() + from, count));
    }
    return most;
}

void loudness_meter_push(LoudnessMeter& meter, std::span<const float> left, std::span<const float> right) {
    const std::size_t frames = std::min(left.size(), right.size());
    meter.peak = std::max(meter.peak, true_peak_steps(meter.peak_detector, left.first(frames), right.first(frames)));
    for (std::size_t i = 0; i < frames; ++i) {
        const double yl = k_weigh(meter.channels[0], left[i]);
        const double yr = k_weigh(meter.channels[1], right[i]);
        meter.block_sum += yl * yl + yr * yr;
        if (++meter.block_count == meter.block_length) {
            auto& history = meter.history;
            if (meter.history_cap != 0 && history.size() >= meter.history_cap) {
                history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(kLiveLoudnessTrim));
            }
            history.push_back(meter.block_sum / static_cast<double>(meter.block_count));
            ++meter.total_blocks;
            meter.block_sum = 0;
            meter.block_count = 0;
        }
    }
}

LoudnessReadings loudness_readings(const LoudnessMeter& meter) {
    LoudnessReadings readings{kNoValue, kNoValue, kNoValue,
                              20.0 * std::log10(std::max(static_cast<double>(meter.peak), 1e-10))};
    const auto& e = meter.history;
    const std::size_t n = e.size();
    if (n <= 3) return readings;
    readings.momentary = loudness_of(mean_of_last(e, 4));
    if (n >= 30) readings.short_term = loudness_of(mean_of_last(e, 30));

    // Gating windows of 400 ms every 100 ms. A window passes the absolute gate when its loudness
    // is above −70 LUFS, the relative gate when it is above the gated mean's loudness − 10 LU;
    // both compare mean squares, which is the same without a logarithm per window.
    const double absolute_gate = kAbsoluteGate;
    double gated_sum = 0;
    std::size_t gated = 0;
    for (std::size_t i = 0; i + 4 <= n; ++i) {
        const double w = window_at(e, i);
        if (w > absolute_gate) {
            gated_sum += w;
            ++gated;
        }
    }
    if (gated == 0) return readings;
    const double relative_gate = gated_sum / static_cast<double>(gated) / 10.0;
    double sum = 0;
    std::size_t passed = 0;
    for (std::size_t i = 0; i + 4 <= n; ++i) {
        const double w = window_at(e, i);
        if (w > absolute_gate && w > relative_gate) {
            sum += w;
            ++passed;
        }
    }
    if (passed > 0) readings.integrated = loudness_of(sum / static_cast<double>(passed));
    return readings;
}

}  // namespace ortle::audio
