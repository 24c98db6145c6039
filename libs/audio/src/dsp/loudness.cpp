// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/dsp/loudness.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ortle/audio/dsp/inter_sample_peak.hpp"

namespace ortle::audio {

namespace {

// The zeroth-order modified Bessel function of the first kind, by its series.
double series_bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

}  // namespace

TruePeakDetector new_true_peak_meter() {
    // Phase p (a quarter sample each) of the point kTruePeakDelay − p/4 samples back: tap i at
    // u = i − D + p/4 from the point. The sinc has its zeros on the samples, so phase 0 is the
    // sample itself, which needs no filter. Kaiser β = 7 over half a width of D + ½.
    constexpr double beta = 7.0;
    const double half = static_cast<double>(kTruePeakDelay) + 0.5;
    TruePeakDetector detector;
    for (std::size_t p = 1; p < 4; ++p) {
        std::array<double, kTruePeakTaps> h{};
        double sum = 0;
        for (std::size_t i = 0; i < kTruePeakTaps; ++i) {
            const double u = static_cast<double>(i) - static_cast<double>(kTruePeakDelay) + static_cast<double>(p) / 4.0;
            const double s = std::abs(u) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
            const double r = u / half;
            const double w = series_bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / series_bessel_i0(beta);
            h[i] = s * w;
            sum += h[i];
        }
        // Unity gain at DC for each phase.
        for (std::size_t i = 0; i < kTruePeakTaps; ++i)
            detector.taps[(p - 1) * kTruePeakTaps + i] = static_cast<float>(h[i] / sum);
    }
    return detector;
}

float true_peak_flush(TruePeakDetector& detector) {
    float most = 0;
    for (std::size_t i = 0; i < kTruePeakDelay; ++i) most = std::max(most, true_peak_step(detector, 0.0f, 0.0f));
    return most;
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

LoudnessMeter new_render_meter(std::uint32_t sample_rate, std::uint64_t frames_hint) {
    LoudnessMeter meter;
    start_meter(meter, sample_rate);
    // Every block of the render is kept: 8 bytes per 100 ms. The hint is only trusted up to a
    // day of blocks.
    meter.history_cap = 0;
    meter.history.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(frames_hint / meter.block_length + 1, 864000)));
    return meter;
}

LoudnessReadings finish_render_meter(LoudnessMeter& meter) {
    // The grid points between the last samples, which the interpolator still holds back.
    meter.peak = std::max(meter.peak, true_peak_flush(meter.peak_detector));
    return loudness_readings(meter);
}

LoudnessReadings measure_loudness(std::span<const float> interleaved, std::uint32_t sample_rate) {
    const std::size_t frames = interleaved.size() / 2;
    LoudnessMeter meter = new_render_meter(sample_rate, frames);
    InterSamplePeak fine;
    constexpr std::size_t kChunk = 4096;
    std::array<float, kChunk> left{}, right{};
    for (std::size_t from = 0; from < frames; from += kChunk) {
        const std::size_t count = std::min(kChunk, frames - from);
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = interleaved[2 * (from + i)];
            right[i] = interleaved[2 * (from + i) + 1];
        }
        loudness_meter_push(meter, std::span(left).first(count), std::span(right).first(count));
        fine.push(std::span(left).first(count), std::span(right).first(count));
    }
    return with_inter_sample_peak(finish_render_meter(meter), fine.finish());
}

LoudnessReadings with_inter_sample_peak(LoudnessReadings readings, float peak) {
    const double db = 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-10));
    if (db > readings.true_peak) readings.true_peak = db;
    return readings;
}

std::array<double, 4> widen_levels_to_f64(const std::array<float, 4>& levels) {
    return {levels[0], levels[1], levels[2], levels[3]};
}

}  // namespace ortle::audio
