#include "ortle/audio/dsp/loudness.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ortle::audio {

TruePeakDetector new_true_peak_meter() {
    std::array<double, 48> h{};
    for (std::size_t k = 0; k < 48; ++k) {
        const double t = (static_cast<double>(k) - 23.5) / 4.0;
        const double s = std::abs(t) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(k) + 0.5) / 48.0);
        h[k] = s * w;
    }
    TruePeakDetector detector;
    for (std::size_t p = 0; p < 4; ++p) {
        double sum = 0;
        for (std::size_t i = 0; i < 12; ++i) sum += h[4 * i + p];
        for (std::size_t i = 0; i < 12; ++i) detector.taps[p * 12 + i] = static_cast<float>(h[4 * i + p] / sum);
    }
    return detector;
}

KWeighting k_weighting_coefficients(double fs) {
    KWeighting k;
    {
        const double K = std::tan(5284.078578647628 / fs);
        const double Q = 0.7071752369554196;
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;
        k.shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        k.shelf.b1 = 2.0 * (K * K - Vh) / a0;
        k.shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        k.shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        k.shelf.a2 = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = std::tan(119.8061151453059 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        k.high_pass.b0 = 1.0;
        k.high_pass.b1 = -2.0;
        k.high_pass.b2 = 1.0;
        k.high_pass.a1 = 2.0 * (K * K - 1.0) / a0;
        k.high_pass.a2 = (1.0 - K / Q + K * K) / a0;
    }
    return k;
}

namespace {

// Everything but the history's storage and cap, as a fresh meter for the rate has it.
void start_meter(LoudnessMeter& meter, std::uint32_t sample_rate) {
    const KWeighting weighting = k_weighting_coefficients(static_cast<double>(sample_rate));
    meter.channels = {weighting, weighting};
    meter.block_sum = 0;
    meter.block_count = 0;
    meter.block_length = std::max<std::uint64_t>(1, sample_rate / 10);
    meter.history.clear();
    meter.total_blocks = 0;
    meter.peak_detector = new_true_peak_meter();
    meter.peak = 0;
}

}  // namespace

LoudnessMeter new_loudness_meter(std::uint32_t sample_rate) {
    LoudnessMeter meter;
    meter.history.reserve(kLiveLoudnessHistory);
    meter.history_cap = kLiveLoudnessHistory;
    start_meter(meter, sample_rate);
    return meter;
}

void loudness_meter_restart(LoudnessMeter& meter, std::uint32_t sample_rate) { start_meter(meter, sample_rate); }

LoudnessReadings measure_loudness(std::span<const float> interleaved, std::uint32_t sample_rate) {
    LoudnessMeter meter;
    start_meter(meter, sample_rate);
    const std::size_t frames = interleaved.size() / 2;
    // Every block of the render is kept: 8 bytes per 100 ms.
    meter.history_cap = 0;
    meter.history.reserve(frames / meter.block_length + 1);

    constexpr std::size_t kChunk = 4096;
    std::array<float, kChunk> left{}, right{};
    for (std::size_t from = 0; from < frames; from += kChunk) {
        const std::size_t count = std::min(kChunk, frames - from);
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = interleaved[2 * (from + i)];
            right[i] = interleaved[2 * (from + i) + 1];
        }
        loudness_meter_push(meter, std::span(left).first(count), std::span(right).first(count));
    }
    return loudness_readings(meter);
}

std::array<double, 4> widen_levels_to_f64(const std::array<float, 4>& levels) {
    return {levels[0], levels[1], levels[2], levels[3]};
}

}  // namespace ortle::audio
