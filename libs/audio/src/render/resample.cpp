#include "ortle/audio/render/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/audio/dsp/bessel.hpp"
#include "ortle/audio/dsp/resample_linear.hpp"

namespace ortle::audio {

std::vector<float> resample_to(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate) {
    if (samples.empty()) return {};
    if (from_rate == to_rate) return {samples.begin(), samples.end()};
    const std::uint64_t length = resampled_length(samples.size(), from_rate, to_rate);
    if (length == 0) return {};
    return resample_linear(samples, static_cast<double>(from_rate) / static_cast<double>(to_rate),
                           static_cast<std::size_t>(length));
}

namespace {

constexpr double kBeta = 9.0;
// Window table steps over u = 1 − (D/H)² in [0, 1]: the window is a smooth function of u, so
// straight lines between the steps stay within about 1e-9 of the series.
constexpr std::size_t kWindowSteps = 1 << 16;

// What both forms share: the kernel's shape for the two rates and the output length.
struct Plan {
    double ratio = 1.0;
    std::size_t frames = 0;      // input frames
    std::size_t out_frames = 0;
    double cutoff = 0.0;         // m
    double half_width = 0.0;     // H, input frames
    double scale = 0.0;          // s = π m
};

Plan plan_for(std::size_t samples, std::uint32_t from_rate, std::uint32_t to_rate) {
    Plan p;
    p.ratio = static_cast<double>(to_rate) / static_cast<double>(from_rate);
    p.frames = samples / 2;
    // round(frames × to ÷ from), halves up, worked out in integers so that whole seconds stay
    // whole: frames = q × from + r, and r × to stays below 2⁶⁴.
    const std::uint64_t q = p.frames / from_rate;
    const std::uint64_t part = (p.frames % from_rate) * std::uint64_t{to_rate};
    const std::uint64_t rounded = part / from_rate + (2 * (part % from_rate) >= from_rate ? 1 : 0);
    p.out_frames = static_cast<std::size_t>(q * to_rate + rounded);
    p.cutoff = 0.95 * std::min(p.ratio, 1.0);
    p.half_width = 32.0 / p.cutoff;
    p.scale = std::numbers::pi * p.cutoff;
    return p;
}

// The tap range of output frame j and whether it reaches either end of the input.
struct Taps {
    double t = 0.0;
    std::size_t first = 0;
    std::size_t last = 0;
    bool at_edge = false;
};

Taps taps_of(const Plan& p, std::size_t j) {
    Taps taps;
    taps.t = static_cast<double>(j) / p.ratio;
    const double lo = std::ceil(taps.t - p.half_width);
    const double hi = std::floor(taps.t + p.half_width);
    const double end = static_cast<double>(p.frames - 1);
    taps.first = lo <= 0.0 ? 0 : static_cast<std::size_t>(std::min(lo, end));
    taps.last = hi >= end ? p.frames - 1 : static_cast<std::size_t>(std::max(hi, 0.0));
    taps.at_edge = lo <= 0.0 || hi >= end;
    return taps;
}

void store(std::vector<float>& out, std::size_t j, const Taps& taps, double sum, double left, double right) {
    if (taps.at_edge && std::fabs(sum) > 1e-9) {
        left /= sum;
        right /= sum;
    }
    out[2 * j] = static_cast<float>(left);
    out[2 * j + 1] = static_cast<float>(right);
}

bool passes_through(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate) {
    return from_rate == 0 || to_rate == 0 || from_rate == to_rate || samples.size() <= 1;
}

}  // namespace

std::vector<float> kaiser_resample_exact(std::span<const float> samples, std::uint32_t from_rate,
                                         std::uint32_t to_rate) {
    if (passes_through(samples, from_rate, to_rate)) return {samples.begin(), samples.end()};
    const Plan p = plan_for(samples.size(), from_rate, to_rate);
    const double norm = bessel_i0(kBeta);
    std::vector<float> out(p.out_frames * 2);
    for (std::size_t j = 0; j < p.out_frames; ++j) {
        const Taps taps = taps_of(p, j);
        double sum = 0.0, left = 0.0, right = 0.0;
        for (std::size_t k = taps.first; k <= taps.last; ++k) {
            const double d = static_cast<double>(k) - taps.t;
            const double sinc = std::fabs(d) < 1e-12 ? 1.0 : std::sin(p.scale * d) / (p.scale * d);
            const double q = d / p.half_width;
            const double window = std::fabs(q) < 1.0 ? bessel_i0(kBeta * std::sqrt(1.0 - q * q)) / norm : 0.0;
            const double w = sinc * window * p.cutoff;
            sum += w;
            left += w * samples[2 * k];
            right += w * samples[2 * k + 1];
        }
        store(out, j, taps, sum, left, right);
    }
    return out;
}

std::vector<float> kaiser_resample(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate) {
    if (passes_through(samples, from_rate, to_rate)) return {samples.begin(), samples.end()};
    const Plan p = plan_for(samples.size(), from_rate, to_rate);

    // The window over u = 1 − (D/H)², scaled by m ÷ I0(β) so that a tap's weight is one product.
    std::vector<double> window(kWindowSteps + 2);
    const double factor = p.cutoff / bessel_i0(kBeta);
    for (std::size_t i = 0; i <= kWindowSteps; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(kWindowSteps);
        window[i] = bessel_i0(kBeta * std::sqrt(u)) * factor;
    }
    window[kWindowSteps + 1] = window[kWindowSteps];

    // The taps of a frame lie one input frame apart, D = d0 + i, so sin(s D) = sin(s d0) cos(s i)
    // + cos(s d0) sin(s i) from the sines and cosines of s i, worked out once here.
    const std::size_t most_taps = static_cast<std::size_t>(2.0 * p.half_width) + 2;
    std::vector<double> cos_step(most_taps), sin_step(most_taps);
    for (std::size_t i = 0; i < most_taps; ++i) {
        cos_step[i] = std::cos(p.scale * static_cast<double>(i));
        sin_step[i] = std::sin(p.scale * static_cast<double>(i));
    }

    const double inv_half_width = 1.0 / p.half_width;
    const double steps = static_cast<double>(kWindowSteps);
    std::vector<float> out(p.out_frames * 2);
    for (std::size_t j = 0; j < p.out_frames; ++j) {
        const Taps taps = taps_of(p, j);
        const double d0 = static_cast<double>(taps.first) - taps.t;
        const double sin0 = std::sin(p.scale * d0);
        const double cos0 = std::cos(p.scale * d0);
        const float* in = samples.data() + 2 * taps.first;
        const std::size_t count = taps.last - taps.first + 1;
        double sum = 0.0, left = 0.0, right = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double d = d0 + static_cast<double>(i);
            const double q = d * inv_half_width;
            const double u = 1.0 - q * q;
            if (!(u > 0.0)) continue;  // |D| ≥ H: outside the window
            const double x = u * steps;
            const auto cell = static_cast<std::size_t>(x);
            const double w0 = window[cell];
            const double win = w0 + (x - static_cast<double>(cell)) * (window[cell + 1] - w0);
            const double sd = p.scale * d;
            const double sinc = std::fabs(d) < 1e-12 ? 1.0 : (sin0 * cos_step[i] + cos0 * sin_step[i]) / sd;
            const double w = sinc * win;
            sum += w;
            left += w * in[2 * i];
            right += w * in[2 * i + 1];
        }
        store(out, j, taps, sum, left, right);
    }
    return out;
}

}  // namespace ortle::audio
