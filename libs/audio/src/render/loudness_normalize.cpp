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
    if (!std::isfinite(result.before.integrated)) return result;

    const double ceiling_db = std::clamp(ceiling_dbtp - 0.1, -12.0, 0.0);
    double gain = target_lufs - result.before.integrated;
    std::vector<float> output;
    for (int pass = 0; pass < kPasses; ++pass) {
        output = scaled(render, gain);
        // The predicted peak stays under the ceiling: scaling alone does it.
        const bool limited = !(ceiling_dbtp >= result.before.true_peak + gain);
        if (limited) limit(output, sample_rate, ceiling_db);
        result.after = measure_loudness(output, sample_rate);
        result.gain_db = gain;
        result.limited = limited;
        const double shortfall = target_lufs - result.after.integrated;
        if (std::fabs(shortfall) <= kTolerance || !limited) break;
        // A limited output that went silent has no loudness left to correct by.
        if (!std::isfinite(shortfall)) break;
        gain += shortfall;
    }
    // An odd last value (not a whole frame) is scaled with the rest and kept.
    render = std::move(output);
    return result;
}

}  // namespace ortle::audio
