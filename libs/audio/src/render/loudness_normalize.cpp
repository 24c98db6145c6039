#include "ortle/audio/render/loudness_normalize.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "ortle/audio/dsp/master_limiter.hpp"

namespace ortle::audio {

namespace {

constexpr std::size_t kLimiterBlock = 1024;
constexpr int kPasses = 4;
constexpr double kTolerance = 0.2;  // LU
// How much lower than the measured excess a pass limits, dB.
constexpr double kOverMargin = 0.01;

// The input scaled by the gain (the factor in single precision).
std::vector<float> scaled(const std::vector<float>& input, double gain_db) {
    const auto factor = static_cast<float>(std::pow(10.0, gain_db / 20.0));
    std::vector<float> out(input.size());
    std::transform(input.begin(), input.end(), out.begin(), [factor](float x) { return x * factor; });
    return out;
}

// The interleaved samples through a fresh master limiter with the ceiling (dB): both channels
// padded by the look-ahead with zeros and that many samples dropped from their start again, so
// the output lines up with the input.
void limit(std::vector<float>& samples, std::uint32_t sample_rate, double ceiling_db) {
    MasterLimiter limiter(sample_rate);
    limiter.set_param(MasterLimiter::kCeiling, static_cast<float>(ceiling_db));
    const std::size_t look_ahead = limiter.latency();
    const std::size_t frames = samples.size() / 2;
    std::vector<float> left(frames + look_ahead, 0.0f), right(frames + look_ahead, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
    }
    for (std::size_t at = 0; at < left.size(); at += kLimiterBlock) {
        const std::size_t n = std::min(kLimiterBlock, left.size() - at);
        limiter.process(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    for (std::size_t i = 0; i < frames; ++i) {
        samples[2 * i] = left[i + look_ahead];
        samples[2 * i + 1] = right[i + look_ahead];
    }
}

}  // namespace

NormalizeResult normalize_loudness(std::vector<float>& render, std::uint32_t sample_rate, double target_lufs,
                                   double ceiling_dbtp) {
    NormalizeResult result;
    result.before = measure_loudness(render, sample_rate);
    result.after = result.before;
    if (!std::isfinite(result.before.integrated)) {
        result.reached = false;
        return result;
    }

    // The peaks are kept a little under the ceiling: other meters interpolate between the samples
    // with other filters, and a file's quantising moves them by a few thousandths of a decibel.
    const double peak_limit = ceiling_dbtp - kCeilingRoom;
    double limiter_ceiling = std::clamp(ceiling_dbtp - 0.1, -12.0, 0.0);
    double gain = target_lufs - result.before.integrated;
    std::vector<float> output;
    for (int pass = 0; pass < kPasses; ++pass) {
        output = scaled(render, gain);
        // The predicted peak stays under the ceiling: scaling alone does it.
        const bool limited = !(peak_limit >= result.before.true_peak + gain);
        if (limited) limit(output, sample_rate, limiter_ceiling);
        result.after = measure_loudness(output, sample_rate);
        result.gain_db = gain;
        result.limited = limited;
        if (!limited) break;
        // The limiter's gain moves between samples, so its output can still pass the ceiling
        // between them by a little: the next pass limits lower by as much.
        const double over = result.after.true_peak - peak_limit;
        const double shortfall = target_lufs - result.after.integrated;
        // A limited output that went silent has no loudness left to correct by.
        if (!std::isfinite(shortfall)) break;
        if (over <= 0.0 && std::fabs(shortfall) <= kTolerance) break;
        if (over > 0.0) limiter_ceiling = std::max(limiter_ceiling - over - kOverMargin, -12.0);
        if (std::fabs(shortfall) > kTolerance) gain += shortfall;
    }
    // Whatever still passes the ceiling after the last pass: the whole output is lowered by the
    // excess, which a true peak follows exactly.
    const double over = result.after.true_peak - peak_limit;
    if (over > 0.0 && std::isfinite(over)) {
        const double lower = -(over + kOverMargin);
        const auto factor = static_cast<float>(std::pow(10.0, lower / 20.0));
        for (float& x : output) x *= factor;
        result.gain_db += lower;
        result.after = measure_loudness(output, sample_rate);
    }
    result.reached = std::fabs(target_lufs - result.after.integrated) <= kTolerance;
    // An odd last value (not a whole frame) is scaled with the rest and kept.
    render = std::move(output);
    return result;
}

}  // namespace ortle::audio
