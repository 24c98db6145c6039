/*
 * Works on recorded hits in three independent ways: grouping loudness levels into layers, finding
 * where hits start, and sorting an attack into one of three classes. The start search puts silence
 * in front of the buffer, takes coarse note starts from analyze_take_notes, and moves each to the
 * first sample whose step stands out from what came before. Starts where the sound is fading are
 * dropped, and the padding is subtracted again, so positions refer to the caller's buffer. No
 * state is kept between calls.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ortle/base/numbers.hpp"
#include "ortle/sampler/analysis/sample_analysis.hpp"

namespace ortle::sampler {

namespace {

// Above this rate the 20 ms of padding before a buffer would outgrow any real take.
constexpr float kHighestHitRate = 4'000'000.0f;

// A NaN v fails the comparison, so a bad sample leaves the running maximum as it was.
inline void raise(float& m, float v) {
    if (v > m) m = v;
}

// The largest |x[j] − x[j − 1]| for j in [from, to), 0 before the buffer.
float largest_step(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float m = 0;
    for (std::size_t j = from; j < to; ++j) raise(m, std::fabs(x[j] - (j == 0 ? 0.0f : x[j - 1])));
    return m;
}

float largest_level(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float m = 0;
    for (std::size_t j = from; j < to; ++j) raise(m, std::fabs(x[j]));
    return m;
}

}  // namespace

// Cuts the sorted levels at their layers − 1 widest gaps in dB; a level's layer is the number of
// cuts below it. Levels 0.1, 0.11 and 1.0 are about −20, −19.2 and 0 dB, so two layers cut near
// −9.6 dB and give 0, 0, 1.
std::vector<std::size_t> assign_layers(std::span<const float> levels, std::size_t layers) {
    std::vector<std::size_t> out(levels.size(), 0);
    if (levels.empty() || layers <= 1) return out;
    std::vector<float> db(levels.size());
    // The floor of 1e-6 (−120 dB) keeps a zero level from becoming minus infinity.
    for (std::size_t i = 0; i < levels.size(); ++i) db[i] = 20.0f * std::log10(std::max(levels[i], 1e-6f));

    std::vector<float> sorted = db;
    std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return base::total_order_less(a, b); });
    struct Pair {
        float gap;
        float midpoint;
    };
    std::vector<Pair> pairs;
    pairs.reserve(sorted.size());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        pairs.push_back({sorted[i] - sorted[i - 1], (sorted[i - 1] + sorted[i]) / 2.0f});
    // Widest gap first; equal gaps keep their ascending order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return base::total_order_less(b.gap, a.gap); });
    std::vector<float> thresholds;
    // With fewer levels than layers there are fewer cuts, and the upper layers stay empty. Equal
    // levels give a zero gap whose midpoint is the level itself; the strict comparison below keeps
    // them together.
    for (std::size_t i = 0; i < pairs.size() && i + 1 < layers; ++i) thresholds.push_back(pairs[i].midpoint);
    std::sort(thresholds.begin(), thresholds.end(), [](float a, float b) { return base::total_order_less(a, b); });

    for (std::size_t i = 0; i < db.size(); ++i)
        out[i] = static_cast<std::size_t>(
            std::count_if(thresholds.begin(), thresholds.end(), [&](float t) { return t < db[i]; }));
    return out;
}

std::vector<DetectedHit> audio_to_notes(std::span<const float> samples, float sample_rate) {
    // Written as a negated range so that a NaN rate is turned away too.
    if (!(sample_rate > 0.0f && sample_rate <= kHighestHitRate)) return {};
    const std::size_t hop = analysis_hop(sample_rate);
    // 20 ms of silence first, so that a sound at the very first sample still rises.
    std::vector<float> padded(4 * hop, 0.0f);
    padded.insert(padded.end(), samples.begin(), samples.end());
    const std::size_t len = padded.size();

    std::vector<DetectedHit> hits;
    for (const TakeNote& note : analyze_take_notes(padded, sample_rate, kHitAnalysis)) {
        std::size_t pos = static_cast<std::size_t>(note.start);
        const float pre = 3.0f * largest_step(padded, pos >= hop ? pos - hop : 0, pos);
        const std::size_t reach = std::min(len, pos + 4 * hop);
        const float post = 0.3f * largest_step(padded, pos, reach);
        // The step must beat the noise just before, a share of the strongest step ahead and a
        // share of the peak. With steps of 0.001 before, 0.2 after and a peak of 0.5, the limit is
        // max(0.003, 0.06, 0.01) = 0.06. If no step reaches it, the coarse start stays.
        const float limit = std::max({pre, post, 0.02f * note.peak});
        for (std::size_t j = pos; j < reach; ++j) {
            if (std::fabs(padded[j] - (j == 0 ? 0.0f : padded[j - 1])) >= limit) {
                pos = j;
                break;
            }
        }
        const float before = 0.8f * largest_level(padded, pos >= 2 * hop ? pos - 2 * hop : 0, pos);
        const float after = largest_level(padded, pos, std::min(len, pos + 2 * hop));
        if (!(after >= before)) continue;  // fading there, not starting
        // A sound at the first sample is found at 4 * hop and comes out as 0; anything earlier is
        // held at 0 instead of wrapping.
        hits.push_back({pos >= 4 * hop ? pos - 4 * hop : 0, note.peak});
    }
    return hits;
}

// Class 0 has much of its energy left after a low-pass, class 2 has little left and crosses zero
// often, and class 1 is the rest.
std::uint8_t classify_attack(std::span<const float> samples, float sample_rate) {
    // Callers hand over the samples from a detected hit on, never none; an empty sound is taken
    // as the middle class.
    if (samples.empty()) return 1;
    const std::size_t n =
        std::max<std::size_t>(1, std::min(samples.size(), base::saturate_cast<std::size_t>(0.04f * sample_rate)));
    // Scaling by the rate keeps the low-pass corner at the same frequency for different sample
    // rates.
    const float a = std::exp(-942.4778f / sample_rate);
    float y = 0, e_all = 0, e_low = 0;
    std::size_t crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = samples[i];
        y = i == 0 ? (1.0f - a) * x : a * y + (1.0f - a) * x;
        e_all += x * x;
        e_low += y * y;
        if (i > 0 && (samples[i - 1] < 0.0f) != (x < 0.0f)) ++crossings;
    }
    const float ratio = e_all > 0.0f ? e_low / e_all : 0.0f;
    if (ratio > 0.35f) return 0;
    // Crossings per second: a steady sine crosses zero twice a cycle, so 6000 matches a 3 kHz
    // tone.
    const float rate = sample_rate * static_cast<float>(crossings) / static_cast<float>(n);
    if (rate > 6000.0f && ratio < 0.05f) return 2;
    return 1;
}

}  // namespace ortle::sampler
