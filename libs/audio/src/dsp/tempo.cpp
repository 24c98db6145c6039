#include "ortle/audio/dsp/tempo.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <numeric>

namespace ortle::audio {
namespace {

constexpr double kFrameSeconds = 0.01;
constexpr double kMinimumSeconds = 4.0;
constexpr double kLowPassHz = 200.0;
constexpr double kEnergyFloor = 1e-10;
constexpr std::size_t kMeanHalfWidth = 50;
constexpr std::size_t kMaxLag = 960;
constexpr std::size_t kFirstLag = 13;
constexpr double kSlowest = 50.0;
constexpr double kGridStep = 0.25;
constexpr std::size_t kGridPoints = 681;  // 50 … 220 BPM
constexpr double kPeakFloor = 0.3;
constexpr std::size_t kMaxPeaks = 5;
constexpr double kRefineSpan = 0.015;
constexpr double kRefineStep = 0.01;
constexpr double kOffBeatWeight = 0.25;
constexpr double kDuplicate = 0.01;

// Straight-line reads of a sequence at a fractional index: 0 before the start or past `last`,
// the value at `last` itself there.
double read_at(const std::vector<double>& values, std::size_t last, double x) {
    if (x < 0) return 0;
    const double whole = std::floor(x);
    if (whole > static_cast<double>(last)) return 0;
    const auto j = static_cast<std::size_t>(whole);
    if (j == last) return values[j];
    return values[j] + (values[j + 1] - values[j]) * (x - whole);
}

double prior(double bpm) {
    const double octaves = std::log2(bpm / 120.0) / 0.9;
    return std::exp(-0.5 * octaves * octaves);
}

double round_hundredths(double bpm) { return std::round(bpm * 100.0) / 100.0; }

struct Envelope {
    std::vector<double> x;  // the onset envelope after mean removal
    std::vector<double> r;  // its autocorrelation up to max_lag
    std::size_t max_lag = 0;
    double mean = 0;

    double x_at(double at) const { return read_at(x, x.size() - 1, at); }
    double r_at(double lag) const { return read_at(r, max_lag, lag); }
    // The harmonic sum of the autocorrelation at a period of `frames`.
    double harmonics(double frames) const {
        return r_at(frames) + 0.5 * r_at(2 * frames) + 0.25 * r_at(4 * frames) + 0.25 * r_at(frames / 2);
    }
    // The comb's mean onset strength on the beats of the grid `phase` + k · `period`, k any whole
    // number (off-beats weighed 0.25): the same for phases a whole period apart. The first frame
    // has no frame before it to rise from, so a beat less than a frame from the start is not
    // scored (an onset there cannot be seen), rather than scored as silence, which would favour
    // the grid a beat later.
    double comb(double period, double phase) const {
        const auto n = static_cast<double>(x.size());
        phase = std::fmod(phase, period);
        if (phase < 0) phase += period;
        if (phase >= n) return 0;
        double sum = 0;
        std::size_t terms = 0;
        for (std::size_t k = 0;; ++k) {
            const double at = phase + static_cast<double>(k) * period;
            if (at >= n) break;
            sum += kOffBeatWeight * x_at(at + period / 2);
            if (at < 1.0) continue;
            sum += x_at(at);
            ++terms;
        }
        return terms == 0 ? 0 : sum / static_cast<double>(terms);
    }
};

// Steps 2–5: band energies per 10 ms frame, their rises, less the local mean.
std::vector<double> onset_novelty(std::span<const float> samples, double sample_rate) {
    const auto hop = std::max<std::size_t>(static_cast<std::size_t>(std::floor(kFrameSeconds * sample_rate)), 1);
    const std::size_t n = samples.size() / hop;
    const double alpha = std::exp(-2.0 * std::numbers::pi * kLowPassHz / sample_rate);
    std::vector<double> low(n), high(n);
    double y = 0, previous = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double low_sum = 0, high_sum = 0;
        for (std::size_t s = i * hop; s < (i + 1) * hop; ++s) {
            const double v = samples[s];
            y = alpha * y + (1 - alpha) * v;
            const double d = v - previous;
            previous = v;
            low_sum += y * y;
            high_sum += d * d;
        }
        low[i] = std::log(low_sum + kEnergyFloor);
        high[i] = std::log(high_sum + kEnergyFloor);
    }
    std::vector<double> x(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        x[i] = std::max(low[i] - low[i - 1], 0.0) + std::max(high[i] - high[i - 1], 0.0);
    }
    std::vector<double> running(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) running[i + 1] = running[i] + x[i];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t lo = i > kMeanHalfWidth ? i - kMeanHalfWidth : 0;
        const std::size_t hi = std::min(n, i + kMeanHalfWidth + 1);
        const double mean = (running[hi] - running[lo]) / static_cast<double>(hi - lo);
        x[i] = std::max(x[i] - mean, 0.0);
    }
    return x;
}

struct Candidate {
    double bpm = 0;
    double phase = 0;
    double comb = 0;
    double score = 0;
};

// Step 12: the best tempo and phase within ±1.5 % of `centre`.
Candidate refine(const Envelope& e, double centre) {
    Candidate best{centre, 0, -std::numeric_limits<double>::infinity(), 0};
    const double first = (1 - kRefineSpan) * centre;
    const double last = (1 + kRefineSpan) * centre;
    for (std::size_t j = 0;; ++j) {
        const double t = first + static_cast<double>(j) * kRefineStep;
        if (t > last) break;
        const double period = (60.0 / t) / kFrameSeconds;
        const auto phases = static_cast<std::size_t>(std::ceil(period));
        for (std::size_t phase = 0; phase < phases; ++phase) {
            const double s = e.comb(period, static_cast<double>(phase));
            if (s > best.comb) best = {t, static_cast<double>(phase), s, 0};
        }
    }
    const double period = (60.0 / best.bpm) / kFrameSeconds;
    best.score = std::sqrt(std::max(best.comb / e.mean, 0.0)) * prior(best.bpm) * e.harmonics(period);
    return best;
}

}  // namespace

std::optional<TempoEstimate> detect_tempo(std::span<const float> samples, double sample_rate) {
    if (!(sample_rate > 0) || static_cast<double>(samples.size()) < kMinimumSeconds * sample_rate) return std::nullopt;
    Envelope e;
    e.x = onset_novelty(samples, sample_rate);
    const std::size_t n = e.x.size();
    if (n == 0) return std::nullopt;
    double energy = 0;
    for (double v : e.x) energy += v * v;
    if (energy < 1e-9) return std::nullopt;
    e.mean = std::accumulate(e.x.begin(), e.x.end(), 0.0) / static_cast<double>(n);

    e.max_lag = std::min(n / 2, kMaxLag);
    e.r.assign(e.max_lag + 1, 0.0);
    for (std::size_t lag = kFirstLag; lag <= e.max_lag; ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < n; ++i) sum += e.x[i] * e.x[i + lag];
        e.r[lag] = sum / energy;
    }

    std::vector<double> scores(kGridPoints);
    double best = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < kGridPoints; ++k) {
        const double bpm = kSlowest + kGridStep * static_cast<double>(k);
        scores[k] = prior(bpm) * e.harmonics((60.0 / bpm) / kFrameSeconds);
        best = std::max(best, scores[k]);
    }
    if (!(best > 0)) return std::nullopt;

    std::vector<std::size_t> peaks;
    for (std::size_t k = 1; k + 1 < kGridPoints; ++k) {
        if (scores[k] >= scores[k - 1] && scores[k] > scores[k + 1] && scores[k] > kPeakFloor * best) peaks.push_back(k);
    }
    std::stable_sort(peaks.begin(), peaks.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    if (peaks.size() > kMaxPeaks) peaks.resize(kMaxPeaks);

    std::vector<Candidate> refined;
    for (std::size_t k : peaks) refined.push_back(refine(e, kSlowest + kGridStep * static_cast<double>(k)));
    std::stable_sort(refined.begin(), refined.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<Candidate> kept;
    for (const Candidate& c : refined) {
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) {
            return std::fabs(k.bpm / c.bpm - 1) < kDuplicate;
        });
        if (!duplicate) kept.push_back(c);
    }
    if (kept.empty()) return std::nullopt;

    Candidate winner = kept.front();
    const double period = (60.0 / winner.bpm) / kFrameSeconds;
    double phase = winner.phase;
    double phase_best = winner.comb;
    for (int j = -10; j <= 10; ++j) {
        const double psi = winner.phase + 0.1 * j;
        const double s = e.comb(period, psi);
        if (s > phase_best) {
            phase = psi;
            phase_best = s;
        }
    }
    // The first beat of the grid at or after the start; one less than a frame before the start
    // (the onset frames' own resolution) is on the start.
    phase = std::fmod(phase, period);
    if (phase < 0) phase += period;
    if (phase > period - 1.0) phase = 0;

    std::vector<double> sorted = scores;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[kGridPoints / 2];

    TempoEstimate estimate;
    estimate.bpm = round_hundredths(winner.bpm);
    estimate.first_beat = phase * kFrameSeconds;
    estimate.confidence = std::clamp(1 - median / best, 0.0, 1.0);
    for (std::size_t i = 1; i < kept.size(); ++i) estimate.alternatives.push_back(round_hundredths(kept[i].bpm));
    return estimate;
}

}  // namespace ortle::audio
