/*
 * Generates a short logarithmic sine sweep and finds where such a sweep sits inside a longer
 * recording. The search correlates block means of 8 samples over the whole recording first, then
 * correlates full-rate samples only near the coarse winner, so the costly pass stays small. Both
 * passes use the same normalised score, which makes the result independent of the recording's
 * level. A match is returned only when it is strong in itself and stands clear of the coarse
 * scores further away. The peak level helper is separate and shares no state with the search.
 */
#include "ortle/audio/engine/test_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ortle::audio {

// A rate of 0 gives an empty vector, because the loop body never runs.
std::vector<float> test_sweep_samples(std::uint32_t sample_rate) {
    const double rate = static_cast<double>(sample_rate);
    const auto n = static_cast<std::size_t>(0.4 * rate);
    // The ramp lasts 5 ms at each end: at 48000 Hz, 240 of the 19200 samples.
    const auto fade = static_cast<std::size_t>(0.005 * rate);
    const double duration = static_cast<double>(n) / rate;
    const double k = std::log(40.0);
    std::vector<float> sweep(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The distance to the nearer end drives both ramps, so the first and last samples are 0
        // and, with a fade of 240, sample 120 has half gain.
        const double edge = static_cast<double>(std::min(i, n - 1 - i));
        const double gain = fade == 0 ? 1.0 : std::min(edge / static_cast<double>(fade), 1.0);
        // This is the integral of the frequency 150·exp(k·t/duration), which climbs from 150 Hz
        // towards 150·40 = 6000 Hz. Using frequency times time instead would give the wrong pitch.
        const double phase = 2.0 * std::numbers::pi * 150.0 * duration / k * (std::exp(k * t / duration) - 1.0);
        sweep[i] = static_cast<float>(0.25 * gain * std::sin(phase));
    }
    return sweep;
}

namespace {

std::vector<double> decimate8(std::span<const float> samples) {
    std::vector<double> out;
    out.reserve((samples.size() + 7) / 8);
    for (std::size_t i = 0; i < samples.size(); i += 8) {
        // A short last block is divided by its own size: 20 samples give three means, the last
        // over 4 samples.
        const std::size_t end = std::min(i + 8, samples.size());
        double sum = 0.0;
        for (std::size_t j = i; j < end; ++j) sum += samples[j];
        out.push_back(sum / static_cast<double>(end - i));
    }
    return out;
}

// |Σ a[k]·b[at+k]| / (√(Σ b[at+k]²) · root_a), 0 when the window's root energy is below 1e-12.
template <class A, class B>
double normalised(std::span<const A> a, std::span<const B> b, std::size_t at, double root_a) {
    double dot = 0.0;
    double energy = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double x = static_cast<double>(b[at + k]);
        dot += static_cast<double>(a[k]) * x;
        energy += x * x;
    }
    const double root = std::sqrt(energy);
    // Silence has no direction to compare, and dividing by its root would blow up.
    if (root < 1e-12) return 0.0;
    // The absolute value lets a recording with inverted polarity match as well.
    return std::fabs(dot) / (root * root_a);
}

}  // namespace

std::optional<SweepMatch> analyse_test_sweep(std::span<const float> reference, std::span<const float> recording) {
    // A reference no longer than the recording also keeps h - e + 1 below from wrapping.
    if (reference.empty() || reference.size() > recording.size()) return std::nullopt;
    const std::vector<double> ref8 = decimate8(reference);
    const std::vector<double> rec8 = decimate8(recording);
    double g = 0.0;
    for (double x : ref8) g += x * x;
    const double root_g = std::sqrt(g);
    if (root_g < 1e-12) return std::nullopt;

    const std::size_t e = ref8.size();
    const std::size_t h = rec8.size();
    std::vector<double> coarse(h - e + 1);
    for (std::size_t j = 0; j + e <= h; ++j) {
        coarse[j] = normalised<double, double>(ref8, rec8, j, root_g);
    }
    std::size_t w = 0;
    for (std::size_t j = 0; j < coarse.size(); ++j) {
        if (coarse[j] >= coarse[w]) w = j;  // a later equal value wins
    }
    double side = 0.0;
    for (std::size_t j = 0; j < coarse.size(); ++j) {
        // Subtracting the smaller from the larger avoids unsigned wrap. Places within 4 blocks (32
        // samples) of the winner belong to its own peak and do not count as rivals.
        const std::size_t apart = j > w ? j - w : w - j;
        if (apart > 4) side = std::max(side, coarse[j]);
    }

    double reference_energy = 0.0;
    for (float x : reference) reference_energy += static_cast<double>(x) * x;
    const double root_reference = std::sqrt(reference_energy);
    const std::size_t last = recording.size() - reference.size();
    const std::size_t centre = 8 * w;
    const std::size_t low = centre >= 16 ? centre - 16 : 0;
    const std::size_t high = std::min(last, centre + 16);
    if (low > high) return std::nullopt;
    std::size_t best = std::min(last, centre);
    double best_rho = 0.0;
    for (std::size_t k = low; k <= high; ++k) {
        const double rho = normalised<float, float>(reference, recording, k, root_reference);
        if (rho > best_rho) {  // the first of equals wins
            best_rho = rho;
            best = k;
        }
    }
    const double ratio = coarse[w] / std::max(side, 1e-9);
    // The negated test also turns a NaN score into no match.
    if (!(static_cast<float>(ratio) > 1.5f && static_cast<float>(best_rho) > 0.3f)) return std::nullopt;
    return SweepMatch{best, static_cast<float>(best_rho), static_cast<float>(ratio)};
}

double peak_dbfs(std::span<const float> samples) {
    // A peak of 0.5 gives about -6.02 dB, while empty or silent input gives minus infinity.
    float peak = 0.0f;
    for (float x : samples) {
        if (std::fabs(x) > peak) peak = std::fabs(x);  // NaN never wins
    }
    if (peak == 0.0f) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(static_cast<double>(peak));
}

}  // namespace ortle::audio
