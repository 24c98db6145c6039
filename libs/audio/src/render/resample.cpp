#include "ortle/audio/render/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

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
// straight lines between the steps stay within about 1e-8 of the series.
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

namespace {

// The table form of the kernel for one call: the window over u = 1 − (D/H)², scaled by m ÷ I0(β)
// so that a tap's weight is one product, and the sines and cosines of s i. The taps of a frame
// lie one input frame apart, D = d0 + i, so sin(s D) = sin(s d0) cos(s i) + cos(s d0) sin(s i).
class TableKernel {
public:
    explicit TableKernel(const Plan& p)
        : scale_(p.scale), inv_half_width_(1.0 / p.half_width), window_(kWindowSteps + 2),
          most_taps_(static_cast<std::size_t>(2.0 * p.half_width) + 2), cos_step_(most_taps_), sin_step_(most_taps_) {
        const double factor = p.cutoff / bessel_i0(kBeta);
        for (std::size_t i = 0; i <= kWindowSteps; ++i) {
            const double u = static_cast<double>(i) / static_cast<double>(kWindowSteps);
            window_[i] = bessel_i0(kBeta * std::sqrt(u)) * factor;
        }
        window_[kWindowSteps + 1] = window_[kWindowSteps];
        for (std::size_t i = 0; i < most_taps_; ++i) {
            cos_step_[i] = std::cos(scale_ * static_cast<double>(i));
            sin_step_[i] = std::sin(scale_ * static_cast<double>(i));
        }
    }

    // The most taps a frame can have.
    std::size_t most_taps() const { return most_taps_; }

    // The weights of `count` taps at D = d0, d0 + 1, ….
    void weights(double d0, std::size_t count, double* out) const {
        const double sin0 = std::sin(scale_ * d0);
        const double cos0 = std::cos(scale_ * d0);
        const double steps = static_cast<double>(kWindowSteps);
        for (std::size_t i = 0; i < count; ++i) {
            const double d = d0 + static_cast<double>(i);
            const double q = d * inv_half_width_;
            const double u = 1.0 - q * q;
            if (!(u > 0.0)) {  // |D| ≥ H: outside the window
                out[i] = 0.0;
                continue;
            }
            const double x = u * steps;
            const auto cell = static_cast<std::size_t>(x);
            const double w0 = window_[cell];
            const double win = w0 + (x - static_cast<double>(cell)) * (window_[cell + 1] - w0);
            const double sinc = std::fabs(d) < 1e-12 ? 1.0 : (sin0 * cos_step_[i] + cos0 * sin_step_[i]) / (scale_ * d);
            out[i] = sinc * win;
        }
    }

private:
    double scale_;
    double inv_half_width_;
    std::vector<double> window_;
    std::size_t most_taps_;
    std::vector<double> cos_step_, sin_step_;
};

// With to ÷ from = P ÷ Q in lowest terms, the position of output frame j is k0 + r ÷ P input
// frames, and r runs through at most P values: the weights of each are worked out once, and a
// frame away from the ends is then one dot product. Rates that need too many phases go frame by
// frame.
constexpr std::uint64_t kMostPhases = 4096;

struct Phases {
    std::uint64_t count = 0;         // P; 0: frame by frame
    std::uint64_t step_whole = 0;    // Q ÷ P
    std::uint64_t step_rest = 0;     // Q mod P
    std::size_t stride = 0;          // weights per phase
    std::vector<std::int64_t> first; // the first tap's offset from k0
    std::vector<std::size_t> taps;
    std::vector<double> weights;
};

Phases phases_for(const Plan& p, const TableKernel& kernel, std::uint32_t from_rate, std::uint32_t to_rate) {
    Phases ph;
    const std::uint64_t g = std::gcd(from_rate, to_rate);
    const std::uint64_t count = to_rate / g;
    const std::uint64_t q = from_rate / g;
    if (count > kMostPhases) return ph;
    ph.count = count;
    ph.step_whole = q / count;
    ph.step_rest = q % count;
    ph.stride = kernel.most_taps();
    ph.first.resize(count);
    ph.taps.resize(count);
    ph.weights.assign(count * ph.stride, 0.0);
    for (std::uint64_t r = 0; r < count; ++r) {
        const double fraction = static_cast<double>(r) / static_cast<double>(count);
        const double lo = std::ceil(fraction - p.half_width);
        const double hi = std::floor(fraction + p.half_width);
        ph.first[r] = static_cast<std::int64_t>(lo);
        ph.taps[r] = std::min(static_cast<std::size_t>(hi - lo + 1.0), ph.stride);
        kernel.weights(lo - fraction, ph.taps[r], ph.weights.data() + r * ph.stride);
    }
    return ph;
}

// Σ w × (left, right) over the taps, in two interleaved sums per channel.
void dot(const double* w, const float* in, std::size_t count, double& left, double& right) {
    double l0 = 0.0, r0 = 0.0, l1 = 0.0, r1 = 0.0;
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        l0 += w[i] * in[2 * i];
        r0 += w[i] * in[2 * i + 1];
        l1 += w[i + 1] * in[2 * i + 2];
        r1 += w[i + 1] * in[2 * i + 3];
    }
    if (i < count) {
        l0 += w[i] * in[2 * i];
        r0 += w[i] * in[2 * i + 1];
    }
    left = l0 + l1;
    right = r0 + r1;
}

}  // namespace

std::vector<float> kaiser_resample(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate) {
    if (passes_through(samples, from_rate, to_rate)) return {samples.begin(), samples.end()};
    const Plan p = plan_for(samples.size(), from_rate, to_rate);
    const TableKernel kernel(p);
    const Phases phases = phases_for(p, kernel, from_rate, to_rate);

    std::vector<double> scratch(kernel.most_taps());
    std::vector<float> out(p.out_frames * 2);
    std::uint64_t whole = 0, rest = 0;  // frame j sits at whole + rest ÷ P input frames
    for (std::size_t j = 0; j < p.out_frames; ++j) {
        const Taps taps = taps_of(p, j);
        const std::size_t count = taps.last - taps.first + 1;
        const float* in = samples.data() + 2 * taps.first;
        const bool by_phase = phases.count > 0 && !taps.at_edge && phases.taps[rest] == count &&
                              static_cast<std::int64_t>(whole) + phases.first[rest] == static_cast<std::int64_t>(taps.first);
        if (by_phase) {
            double left = 0.0, right = 0.0;
            dot(phases.weights.data() + rest * phases.stride, in, count, left, right);
            out[2 * j] = static_cast<float>(left);
            out[2 * j + 1] = static_cast<float>(right);
        } else {
            kernel.weights(static_cast<double>(taps.first) - taps.t, std::min(count, scratch.size()), scratch.data());
            double sum = 0.0, left = 0.0, right = 0.0;
            for (std::size_t i = 0; i < count && i < scratch.size(); ++i) sum += scratch[i];
            dot(scratch.data(), in, std::min(count, scratch.size()), left, right);
            store(out, j, taps, sum, left, right);
        }
        if (phases.count > 0) {
            whole += phases.step_whole;
            rest += phases.step_rest;
            if (rest >= phases.count) {
                rest -= phases.count;
                ++whole;
            }
        }
    }
    return out;
}

}  // namespace ortle::audio
