#include "ortle/audio/dsp/inter_sample_peak.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ortle::audio {

namespace {

constexpr std::size_t kTaps = 64;
constexpr std::size_t kPoints = 16;              // points per sample interval
constexpr std::size_t kBefore = kTaps / 2 - 1;   // samples before an interval's first that its sums read
constexpr std::size_t kKept = kTaps - 1;         // samples kept from one scan to the next
constexpr std::size_t kBlock = 1024;             // intervals scanned at a time
constexpr double kBeta = 8.0;
// Quarter points below this share of the largest peak so far cannot lie next to a larger peak.
constexpr float kCandidate = 0.9f;

double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

// Phase p (1..15) of the point p/16 of a sample after sample m: tap i weighs sample m − 31 + i,
// which lies u = 31 + p/16 − i samples before the point. Each phase sums to 1.
std::vector<float> interpolation_taps() {
    std::vector<float> taps((kPoints - 1) * kTaps);
    const double half = static_cast<double>(kTaps) / 2.0;
    for (std::size_t p = 1; p < kPoints; ++p) {
        std::array<double, kTaps> h{};
        double sum = 0;
        for (std::size_t i = 0; i < kTaps; ++i) {
            const double u = static_cast<double>(kBefore) + static_cast<double>(p) / kPoints - static_cast<double>(i);
            const double s = std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
            const double r = u / half;
            h[i] = s * bessel_i0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(kBeta);
            sum += h[i];
        }
        for (std::size_t i = 0; i < kTaps; ++i) taps[(p - 1) * kTaps + i] = static_cast<float>(h[i] / sum);
    }
    return taps;
}

float dot(const float* h, const float* x) {
    float a = 0, b = 0, c = 0, d = 0;
    for (std::size_t i = 0; i < kTaps; i += 4) {
        a += h[i] * x[i];
        b += h[i + 1] * x[i + 1];
        c += h[i + 2] * x[i + 2];
        d += h[i + 3] * x[i + 3];
    }
    return (a + b) + (c + d);
}

}  // namespace

InterSamplePeak::InterSamplePeak() : taps_(interpolation_taps()) {
    for (auto& h : held_) h.assign(kKept + kBlock, 0.0f);
    for (auto& c : coarse_) c.assign(kBlock, 0.0f);
    // The silence before the first sample: its first interval is the one that leads into it.
    filled_ = kBefore + 1;
}

void InterSamplePeak::push(std::span<const float> left, std::span<const float> right) {
    if (finished_) return;
    const std::size_t frames = std::min(left.size(), right.size());
    for (std::size_t from = 0; from < frames;) {
        const std::size_t n = std::min(frames - from, held_[0].size() - filled_);
        std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(from), n, held_[0].begin() + static_cast<std::ptrdiff_t>(filled_));
        std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(from), n, held_[1].begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ += n;
        from += n;
        if (filled_ == held_[0].size()) scan();
    }
}

float InterSamplePeak::finish() {
    if (finished_) return most_;
    // The silence after the last sample, as far as the interval after it reads.
    const std::array<float, kTaps / 2 + 1> zeros{};
    push(zeros, zeros);
    scan();
    finished_ = true;
    return most_;
}

// Scans every interval whose sums the held samples cover, then keeps the samples the next
// intervals still read. Sample k of held_ is the interval count's base + k; interval j lies
// between held samples kBefore + j and kBefore + j + 1.
void InterSamplePeak::scan() {
    if (filled_ < kTaps) return;
    const std::size_t intervals = filled_ - kKept;
    for (auto& x : held_) {
        // The quarter points, summed tap by tap over all intervals (each sum in the order of its
        // taps), which compilers turn into vector code.
        for (std::size_t q = 0; q < 3; ++q) {
            const float* h = taps_.data() + (4 * (q + 1) - 1) * kTaps;
            float* c = coarse_[q].data();
            std::fill_n(c, intervals, 0.0f);
            for (std::size_t i = 0; i < kTaps; ++i) {
                const float w = h[i];
                const float* xi = x.data() + i;
                for (std::size_t j = 0; j < intervals; ++j) c[j] += w * xi[j];
            }
        }
        for (std::size_t j = 0; j < intervals; ++j) {
            const float at = std::abs(x[kBefore + j]);
            const float next = std::abs(x[kBefore + j + 1]);
            const float quarter = std::max({std::abs(coarse_[0][j]), std::abs(coarse_[1][j]), std::abs(coarse_[2][j])});
            const float coarse = std::max({at, next, quarter});
            if (!(coarse >= kCandidate * most_)) continue;  // a NaN is never a peak
            most_ = std::max(most_, coarse);
            // The interval at 16 points, 0 and 16 being its samples.
            std::array<float, kPoints + 1> v{};
            v[0] = x[kBefore + j];
            v[kPoints] = x[kBefore + j + 1];
            for (std::size_t p = 1; p < kPoints; ++p) v[p] = dot(taps_.data() + (p - 1) * kTaps, x.data() + j);
            std::size_t k = 0;
            for (std::size_t p = 1; p <= kPoints; ++p)
                if (std::abs(v[p]) > std::abs(v[k])) k = p;
            float peak = std::abs(v[k]);
            if (k > 0 && k < kPoints) {
                // The vertex of the parabola through the point and its neighbours, turned so that
                // the peak is a maximum.
                const float s = v[k] < 0 ? -1.0f : 1.0f;
                const float a = s * v[k - 1], b = s * v[k], c = s * v[k + 1];
                const float bend = a - 2.0f * b + c;
                if (bend < 0.0f) peak = std::max(peak, b - (a - c) * (a - c) / (8.0f * bend));
            }
            if (std::isfinite(peak)) most_ = std::max(most_, peak);
        }
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(intervals),
                  x.begin() + static_cast<std::ptrdiff_t>(filled_), x.begin());
    }
    filled_ = kKept;
}

float inter_sample_peak(std::span<const float> interleaved) {
    InterSamplePeak scan;
    constexpr std::size_t kChunk = 4096;
    std::array<float, kChunk> left{}, right{};
    const std::size_t frames = interleaved.size() / 2;
    for (std::size_t from = 0; from < frames; from += kChunk) {
        const std::size_t count = std::min(kChunk, frames - from);
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = interleaved[2 * (from + i)];
            right[i] = interleaved[2 * (from + i) + 1];
        }
        scan.push(std::span(left).first(count), std::span(right).first(count));
    }
    return scan.finish();
}

}  // namespace ortle::audio
