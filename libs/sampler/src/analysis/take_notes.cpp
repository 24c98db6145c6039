/*
 * Turns a recording into notes with a start, an end, a peak and, where one is found, a pitch. The
 * samples are first reduced to two envelopes, the largest level and the largest step in each hop.
 * Onsets are frames that stand out from the few before them; a note then lasts until its level
 * falls to a release floor or the next onset comes. A stretch after the attack goes to the pitch
 * estimate. Frame numbers become sample positions by multiplying with the hop, so both envelopes
 * must share one hop.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "ortle/base/numbers.hpp"
#include "ortle/sampler/analysis/sample_analysis.hpp"

namespace ortle::sampler {

namespace {

using base::saturate_cast;

// Raises m to v unless v is NaN (a NaN never passes the comparison).
inline void raise(float& m, float v) {
    if (v > m) m = v;
}

float max_over(const std::vector<float>& values, std::size_t from, std::size_t to) {
    float m = 0;
    for (std::size_t i = from; i < to && i < values.size(); ++i) raise(m, values[i]);
    return m;
}

// Sticks at the largest value instead of wrapping, so a huge gap setting ends the onset loop
// rather than sending it back to an earlier frame.
std::size_t add_capped(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

std::size_t mul_capped(std::size_t a, std::size_t b) {
    // Dividing tests for overflow before it happens; a is checked first because it is the divisor.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return std::numeric_limits<std::size_t>::max();
    return a * b;
}

// trunc(seconds × rate / hop): how many frames a stretch of time spans.
std::size_t frames_of(float sample_rate, float seconds, std::size_t hop) {
    return saturate_cast<std::size_t>(seconds * sample_rate / static_cast<float>(hop));
}

}  // namespace

TakeAnalysisSettings audio_to_midi_analysis(std::span<const float> samples) {
    float largest = 0;
    for (float x : samples) raise(largest, std::fabs(x));
    TakeAnalysisSettings s = kInstrumentAnalysis;
    // A peak of 0.5 gives 0.015; for near silence the lower bound of 0.002 takes over, so faint
    // noise does not count as notes.
    s.threshold = std::max(0.03f * largest, 0.002f);
    return s;
}

std::size_t analysis_hop(float sample_rate) {
    // 5 ms, which is 240 samples at 48 kHz. The minimum of 1 matters because the hop is a divisor
    // and a loop step.
    return std::max<std::size_t>(1, saturate_cast<std::size_t>(0.005f * sample_rate));
}

std::vector<float> peak_envelope(std::span<const float> samples, std::size_t hop) {
    hop = std::max<std::size_t>(hop, 1);
    std::vector<float> out;
    out.reserve(samples.size() / hop + 1);
    // Stepping by no more than what is left lands exactly on the size and cannot overflow, even
    // for a huge hop. The last frame may be shorter than the others.
    for (std::size_t at = 0; at < samples.size(); at += std::min(hop, samples.size() - at)) {
        const std::size_t to = at + std::min(hop, samples.size() - at);
        float m = 0;
        for (std::size_t i = at; i < to; ++i) raise(m, std::fabs(samples[i]));
        out.push_back(m);
    }
    return out;
}

// Cuts frames just as peak_envelope does, so the same index means the same stretch in both. The
// first step of a frame reaches back to the last sample of the frame before, so a jump on the
// border is not lost.
std::vector<float> slope_envelope(std::span<const float> samples, std::size_t hop) {
    hop = std::max<std::size_t>(hop, 1);
    std::vector<float> out;
    out.reserve(samples.size() / hop + 1);
    for (std::size_t at = 0; at < samples.size(); at += std::min(hop, samples.size() - at)) {
        const std::size_t to = at + std::min(hop, samples.size() - at);
        float m = 0;
        for (std::size_t i = at; i < to; ++i) raise(m, std::fabs(samples[i] - (i == 0 ? 0.0f : samples[i - 1])));
        out.push_back(m);
    }
    return out;
}

std::vector<TakeNote> analyze_take_notes(std::span<const float> samples, float sample_rate,
                                         const TakeAnalysisSettings& settings) {
    const std::size_t hop = analysis_hop(sample_rate);
    const std::vector<float> P = peak_envelope(samples, hop);
    const std::vector<float> S = slope_envelope(samples, hop);
    const std::size_t N = P.size();
    const float threshold = settings.threshold;

    std::vector<std::size_t> onsets;
    // At least one frame, or the loop below would stand still after an onset.
    const std::size_t skip = std::max<std::size_t>(1, frames_of(sample_rate, settings.min_gap, hop));
    // Starting at 2 leaves at least one earlier frame to compare with, so a sound in the first two
    // frames gives no onset there; a caller that needs it must put silence in front.
    for (std::size_t f = 2; f < N;) {
        // The frame right before f is left out: an attack rising across two frames still counts.
        const std::size_t from = f >= 4 ? f - 4 : 0;
        const float prev_p = max_over(P, from, f - 1);
        const float prev_s = max_over(S, from, f - 1);
        // Either the step or the level has to jump. With a threshold of 0.02, earlier steps of
        // 0.01 and an earlier level of 0.1, it takes a step above 0.03 or a level above 0.4. After
        // silence the level test comes down to passing the threshold.
        const bool onset = P[f] > threshold && (S[f] > 3.0f * std::max(prev_s, 0.05f * threshold) ||
                                                P[f] > 4.0f * std::max(prev_p, 0.25f * threshold));
        if (onset) {
            onsets.push_back(f);
            f = add_capped(f, skip);
        } else {
            ++f;
        }
    }

    const std::size_t peak_frames = frames_of(sample_rate, 0.05f, hop);
    const std::size_t skip_samples = saturate_cast<std::size_t>(0.06f * sample_rate);
    const std::size_t window_samples = saturate_cast<std::size_t>(0.2f * sample_rate);
    const float release = std::pow(10.0f, -settings.release_db / 20.0f);
    std::vector<TakeNote> notes;
    notes.reserve(onsets.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const std::size_t k = onsets[i];
        const std::size_t next = i + 1 < onsets.size() ? onsets[i + 1] : N;
        const std::size_t w = add_capped(k, peak_frames);
        TakeNote note;
        // The peak is taken from the first 50 ms, or less if another onset comes sooner. The k + 1
        // keeps the onset frame itself in the range when peak_frames is 0.
        note.peak = max_over(P, k, std::max(k + 1, std::min(next, w)));
        std::size_t e = next;
        if (w < next) {
            // With a peak of 0.5, a release of 20 dB and a threshold of 0.02, the note ends at the
            // first frame at or below max(0.05, 0.01) = 0.05. The search begins after the peak
            // window, so a slow rise does not end the note.
            const float floor = std::max(note.peak * release, 0.5f * threshold);
            for (std::size_t f = w; f < next; ++f) {
                if (P[f] <= floor) {
                    e = f;
                    break;
                }
            }
        }
        // One frame early, since the attack may have begun in the frame before the one that passed
        // the test.
        const std::size_t start = (k == 0 ? 0 : k - 1) * hop;
        // The last frame can be short, so e * hop may lie past the last sample.
        const std::size_t end = std::min(samples.size(), mul_capped(e, hop));
        note.start = start;
        note.end = end;
        // Pitch is measured from 60 ms after the start, past the noisy attack, over at most 200
        // ms. A note too short for that keeps no pitch.
        const std::size_t from = add_capped(start, skip_samples);
        const std::size_t to = std::min(end, add_capped(from, window_samples));
        if (from < to) {
            // The result is a MIDI key number with fractions: 440 Hz gives 69 and 220 Hz gives 57.
            if (auto f = estimate_pitch(samples.subspan(from, to - from), sample_rate, settings.min_freq,
                                        settings.max_freq))
                note.pitch = 12.0f * std::log2(*f / 440.0f) + 69.0f;
        }
        notes.push_back(note);
    }
    return notes;
}

// Follows the YIN method: it compares the window with itself shifted by tau, takes the first lag
// whose normalised difference drops below 0.12, walks to the bottom of that dip and returns rate /
// lag. Taking the first dip rather than the deepest avoids answering with a multiple of the
// period.
std::optional<float> estimate_pitch(std::span<const float> window, float sample_rate, float min_freq,
                                    float max_freq) {
    // The highest frequency sets the shortest lag: 1000 Hz at 48 kHz is 48 samples. At least 2, so
    // that tau - 1 is still a computed entry.
    const std::size_t tau_min = std::max<std::size_t>(2, saturate_cast<std::size_t>(std::floor(sample_rate / max_freq)));
    const std::size_t tau_max = saturate_cast<std::size_t>(std::ceil(sample_rate / min_freq));
    const std::size_t n = window.size();
    // The first test keeps n - tau_max from wrapping. A tau_max of 800 needs 1200 samples.
    if (n < tau_max || n - tau_max < tau_max / 2) return std::nullopt;
    if (tau_min >= tau_max) return std::nullopt;
    // With i below W and tau up to tau_max, i + tau stays inside the window.
    const std::size_t W = n - tau_max;

    // d′(τ) for τ = 1 … τmax (index 0 unused), computed only as far as the search looks: the
    // result depends on nothing past the minimum found and its right neighbour.
    std::vector<double> norm(tau_max + 1, 1.0);
    std::size_t done = 0;
    double running = 0;
    // Fills norm in order from where it stopped, because running must hold the sum over all the
    // smaller lags.
    const auto ensure = [&](std::size_t upto) {
        for (std::size_t tau = done + 1; tau <= upto; ++tau) {
            // Eight partial sums, so that the additions do not wait on one another.
            double part[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            std::size_t i = 0;
            for (; i + 8 <= W; i += 8)
                for (std::size_t k = 0; k < 8; ++k) {
                    const double diff = static_cast<double>(window[i + k]) - static_cast<double>(window[i + k + tau]);
                    part[k] += diff * diff;
                }
            for (; i < W; ++i) {
                const double diff = static_cast<double>(window[i]) - static_cast<double>(window[i + tau]);
                part[0] += diff * diff;
            }
            const double d = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
            running += d;
            // The difference divided by its mean over the lags so far: near 0 for a repeat, around
            // 1 for none. Silence leaves running at 0 and counts as no match.
            norm[tau] = running > 0 ? d * static_cast<double>(tau) / running : 1.0;
        }
        done = std::max(done, upto);
    };

    std::size_t tau = tau_min;
    ensure(tau);
    while (tau < tau_max && !(norm[tau] < 0.12)) ensure(++tau);
    if (tau >= tau_max) return std::nullopt;
    while (tau + 1 < tau_max) {
        ensure(tau + 1);
        if (!(norm[tau + 1] < norm[tau])) break;
        ++tau;
    }
    // Needed when the walk stopped at its bound before looking at the right neighbour; otherwise
    // it does nothing.
    ensure(tau + 1);

    const double a = norm[tau - 1], b = norm[tau], c = norm[tau + 1];
    // The lowest point of a parabola through the three values gives a fraction of a sample. For
    // 0.10, 0.02 and 0.06 the shift is 0.02 / 0.12, about 0.17. A nearly flat curve gets no shift.
    const double den = a - 2 * b + c;
    double shift = std::fabs(den) > 1e-12 ? (a - c) * 0.5 / den : 0.0;
    shift = std::clamp(shift, -1.0, 1.0);
    return static_cast<float>(static_cast<double>(sample_rate) / (static_cast<double>(tau) + shift));
}

}  // namespace ortle::sampler
