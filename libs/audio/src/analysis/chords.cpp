/*
 * Estimates which chords sound in stretches of audio. analyse_chords turns samples into a
 * magnitude spectrogram, uses medians across time and frequency to favour sustained tones over
 * broadband hits, reduces each frame to 24 values (12 pitch class strengths, then 12 for the bass)
 * and adds these up per requested range. match_chord_templates takes such sums, scores them
 * against chord templates on every root, smooths the choice across neighbouring sums and attaches
 * a bass; chord_note_names spells a match. Candidates and matches carry positions in kTemplates,
 * so the order of that table links these steps.
 */
#include "ortle/audio/analysis/chords.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <numeric>

#include "ortle/audio/dsp/fft.hpp"
#include "ortle/core/chords/chords.hpp"
#include "spectrum_max.hpp"

namespace ortle::audio {

namespace {

constexpr std::size_t kHalf = kChordFrameLength / 2;  // 4096
constexpr std::size_t kMaxBins = kHalf;
constexpr std::size_t kMaskedValues = kHalf + 1;    // bins 0 … 4096
// Neighbours taken on either side of a value, so a full median window holds 17 values.
constexpr std::ptrdiff_t kMedianSpan = 8;
// Lowest and highest note that count, as MIDI numbers (69 is 440 Hz, so 96 lies near 2093 Hz).
constexpr int kLowNote = 23;
constexpr int kHighNote = 96;

// Overtone rows: offset in semitones, weight, and the highest fundamental it applies to.
struct OvertoneRow {
    int offset;
    float weight;
    int highest;
};
// Each highest fundamental is 96 minus the offset (84 + 12, 56 + 40), so the overtone's index
// never passes kHighNote. A changed offset needs its limit changed with it.
constexpr std::array<OvertoneRow, 9> kOvertones{{{12, 0.5f, 84},
                                                 {19, 0.4f, 77},
                                                 {24, 0.3f, 72},
                                                 {28, 0.25f, 68},
                                                 {31, 0.2f, 65},
                                                 {34, 0.18f, 62},
                                                 {36, 0.15f, 60},
                                                 {38, 0.12f, 58},
                                                 {40, 0.1f, 56}}};

struct Tone {
    std::uint8_t interval;
    float weight;
};
struct Template {
    const char* suffix;
    std::array<Tone, 4> tones;
    // How many of the four tones are in use; loops stop here so that the zeroed rest of a shorter
    // chord is not taken for another tone at interval 0.
    std::size_t count;
};
constexpr std::array<Template, kChordTemplateCount> kTemplates{{
    {"", {{{0, 1.0f}, {4, 1.0f}, {7, 0.9f}}}, 3},
    {"m", {{{0, 1.0f}, {3, 1.0f}, {7, 0.9f}}}, 3},
    {"7", {{{0, 1.0f}, {4, 0.9f}, {7, 0.8f}, {10, 0.8f}}}, 4},
    {"m7", {{{0, 1.0f}, {3, 0.9f}, {7, 0.8f}, {10, 0.8f}}}, 4},
    {"maj7", {{{0, 1.0f}, {4, 0.9f}, {7, 0.8f}, {11, 0.8f}}}, 4},
    {"5", {{{0, 1.0f}, {7, 1.0f}}}, 2},
    {"sus4", {{{0, 1.0f}, {5, 1.0f}, {7, 0.9f}}}, 3},
    {"sus2", {{{0, 1.0f}, {2, 1.0f}, {7, 0.9f}}}, 3},
    {"dim", {{{0, 1.0f}, {3, 1.0f}, {6, 0.9f}}}, 3},
    {"aug", {{{0, 1.0f}, {4, 1.0f}, {8, 0.9f}}}, 3},
}};

constexpr std::size_t kKeptCandidates = 6;
// Cost of moving to another chord between neighbouring frames, on the scale of the template
// scores, where a perfect fit is 1.
constexpr float kChangePenalty = 0.08f;
constexpr float kSeventhPenalty = 0.08f;
constexpr float kLeastScore = 0.55f;

// The total order of floats: a NaN sorts above every number.
bool float_less(float a, float b) { return std::strong_order(a, b) < 0; }

// The larger of a running maximum and a value, skipping NaN.
using analysis_detail::max_skip_nan;

// The periodic form: it divides by the length, not the length minus one, so the window is 0 at
// index 0 and reaches 1 exactly at 4096.
std::array<float, kChordFrameLength> hann_window() {
    std::array<float, kChordFrameLength> w{};
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / kChordFrameLength));
    return w;
}

// The values of one median window in ascending order, kept as the window slides: each step
// takes out the value that leaves and puts in the value that enters, so the median is read at
// ⌊n/2⌋ without sorting any window anew.
class SlidingOrder {
public:
    // Shifts larger values up by one and drops the new one into the gap. There is room for 17
    // values, so a caller with a full window must erase before it inserts.
    void insert(float v) {
        std::size_t i = size_;
        while (i > 0 && v < values_[i - 1]) {
            values_[i] = values_[i - 1];
            --i;
        }
        values_[i] = v;
        ++size_;
    }
    // `v` is a value put in before (compared bit for bit as a float, never NaN).
    void erase(float v) {
        // The search stops at the last slot without comparing it, so a value that was never
        // inserted would silently cost the largest one.
        std::size_t i = 0;
        while (i + 1 < size_ && values_[i] != v) ++i;
        for (; i + 1 < size_; ++i) values_[i] = values_[i + 1];
        --size_;
    }
    // Needs at least one value. With an even count it is the upper of the two middle values: index
    // 5 of 10.
    float median() const { return values_[size_ / 2]; }

private:
    std::array<float, 2 * kMedianSpan + 1> values_{};
    std::size_t size_ = 0;
};

float sum_of(std::span<const float> values) {
    float s = 0;
    for (float v : values) s += v;
    return s;
}

}  // namespace

std::size_t chord_bins(float sample_rate) {
    if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate)) return 0;
    // Bin k lies at k × rate ÷ 8192, so the bins reach about 2302 Hz at any rate, past the highest
    // note. At 44100 Hz the quotient is 427.7, giving 428 + 2 = 430 bins.
    const float bins = std::ceil(18860482.0f / sample_rate) + 2.0f;
    // Compared while still a float, because a very low rate gives a count far beyond the
    // transform's bins.
    return bins >= static_cast<float>(kMaxBins) ? kMaxBins : static_cast<std::size_t>(bins);
}

ChordSpectrogram chord_spectrogram(std::span<const float> samples, float sample_rate) {
    ChordSpectrogram out;
    out.bins = chord_bins(sample_rate);
    if (samples.size() < kChordFrameLength || out.bins == 0) return out;
    // Only whole frames count: 16384 samples give (16384 − 8192) ÷ 4096 + 1 = 3, and a shorter
    // remainder at the end is left out.
    out.frames = (samples.size() - kChordFrameLength) / kChordHop + 1;
    out.values.resize(out.frames * out.bins);

    static const std::array<float, kChordFrameLength> window = hann_window();
    const RealFft& fft = RealFft::of_size(kChordFrameLength);
    AlignedFloats in(kChordFrameLength);
    AlignedFloats re(aligned_stride(fft.bins()));
    AlignedFloats im(aligned_stride(fft.bins()));
    for (std::size_t t = 0; t < out.frames; ++t) {
        const float* x = samples.data() + t * kChordHop;
        // One infinite or NaN sample would spread through the transform into every bin of the
        // frame, so it is read as silence.
        for (std::size_t i = 0; i < kChordFrameLength; ++i) in[i] = std::isfinite(x[i]) ? x[i] * window[i] : 0.0f;
        fft.forward(in.data(), re.data(), im.data());
        float* row = out.values.data() + t * out.bins;
        for (std::size_t k = 0; k < out.bins; ++k) {
            // An overflowing transform can leave NaN; it counts as nothing so that every value
            // the medians compare is ordered.
            const float magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
            row[k] = magnitude >= 0.0f ? magnitude : 0.0f;
        }
    }
    return out;
}

// The first result holds medians across time, where a steady tone survives and a short hit
// vanishes; the second holds medians across frequency, where a broadband hit survives and a narrow
// tone vanishes. Input values must not be NaN, or the sliding windows lose their order.
std::pair<ChordSpectrogram, ChordSpectrogram> spectral_median(const ChordSpectrogram& m) {
    ChordSpectrogram h{m.frames, m.bins, std::vector<float>(m.values.size())};
    ChordSpectrogram p{m.frames, m.bins, std::vector<float>(m.values.size())};
    const std::size_t frames = m.frames;
    const std::size_t bins = m.bins;
    const std::size_t span = static_cast<std::size_t>(kMedianSpan);
    if (frames == 0 || bins == 0) return {std::move(h), std::move(p)};

    // Across time: one running window per bin, all moved one frame at a time.
    std::vector<SlidingOrder> columns(bins);
    // The window of frame 0 has no past, so it starts with frames 0 to 8 at most; windows at
    // either end are shorter instead of padded.
    for (std::size_t u = 0; u <= std::min(span, frames - 1); ++u)
        for (std::size_t k = 0; k < bins; ++k) columns[k].insert(m.at(u, k));
    for (std::size_t t = 0; t < frames; ++t) {
        if (t > 0) {
            for (std::size_t k = 0; k < bins; ++k) {
                // Frame t covers t − 8 to t + 8. Moving to t = 9 takes out frame 0 and puts in
                // frame 17, in that order, as a full window has no spare slot.
                if (t > span) columns[k].erase(m.at(t - span - 1, k));
                if (t + span < frames) columns[k].insert(m.at(t + span, k));
            }
        }
        for (std::size_t k = 0; k < bins; ++k) h.values[t * bins + k] = columns[k].median();
    }

    // Across frequency: one running window along each frame.
    for (std::size_t t = 0; t < frames; ++t) {
        const float* row = m.values.data() + t * bins;
        SlidingOrder window;
        for (std::size_t j = 0; j <= std::min(span, bins - 1); ++j) window.insert(row[j]);
        for (std::size_t k = 0; k < bins; ++k) {
            if (k > 0) {
                if (k > span) window.erase(row[k - span - 1]);
                if (k + span < bins) window.insert(row[k + span]);
            }
            p.values[t * bins + k] = window.median();
        }
    }
    return {std::move(h), std::move(p)};
}

NoteSaliences note_saliences(std::span<const float> r, float sr) {
    NoteSaliences s{};
    const std::size_t used = std::min(chord_bins(sr), r.size());

    float largest = 0.0f;
    for (float v : r) largest = max_skip_nan(largest, v);
    // Peaks below one hundredth of the strongest value are ignored. In an all-zero spectrum the
    // threshold is 0 and no bin lies above it.
    const float thr = 0.01f * largest;
    for (std::size_t k = 2; k + 2 <= used; ++k) {
        // Strict on the left and loose on the right, so a flat top of two equal bins counts once,
        // at the lower bin. A NaN in any of the three makes the test fail.
        if (!(r[k] > thr && r[k] > r[k - 1] && r[k] >= r[k + 1])) continue;
        const float a = std::log(std::max(r[k - 1], 1e-12f));
        const float b = std::log(std::max(r[k], 1e-12f));
        const float c = std::log(std::max(r[k + 1], 1e-12f));
        // Fits a parabola through the logarithms of the three bins to place the peak between bins.
        // The curvature is kept below zero so that the division is defined, and the shift is held
        // to half a bin.
        const float d = std::min(a - 2.0f * b + c, -1e-12f);
        const float delta = std::clamp(0.5f * (a - c) / d, -0.5f, 0.5f);
        const float f = (static_cast<float>(k) + delta) * sr / static_cast<float>(kChordFrameLength);
        // The frequency as a fractional MIDI number. At 44100 Hz a peak exactly on bin 82 is 441.4
        // Hz, which gives 69.06 and so note 69.
        const float m = 12.0f * std::log2(std::max(f, 1.0f) / 440.0f) + 69.0f;
        const float n = std::round(m);
        // Peaks 0.35 semitones or more from the nearest note are dropped rather than assigned to a
        // doubtful neighbour.
        if (!(std::fabs(m - n) < 0.35f) || n < kLowNote || n > kHighNote) continue;
        float& slot = s[static_cast<std::size_t>(n)];
        // Several peaks can round to the same note; the strongest stands for it instead of their
        // sum.
        slot = std::max(slot, r[k]);
    }
    return s;
}

// Takes the saliences by value because suppression rewrites them. The bass search must come first:
// it looks for support at 12, 19 and 24 semitones, the very overtones that suppression weakens.
ChromaFrame salience_profile(NoteSaliences s) {
    ChromaFrame profile{};

    // The bass by harmonic support, on the saliences before suppression.
    std::optional<std::pair<int, float>> supported;
    float strongest = 0.0f;
    for (float v : s) strongest = max_skip_nan(strongest, v);
    if (strongest > 0.0f) {
        int n0 = -1;
        // The lowest clearly sounding low note, which may itself be an overtone of a weaker or
        // absent bass below it.
        for (int n = 35; n <= 51; ++n)
            if (s[n] > 0.25f * strongest) {
                n0 = n;
                break;
            }
        if (n0 >= 0) {
            for (int b = std::max(n0 - 12, kLowNote); b <= n0 - 1; ++b) {
                // Keeps the candidate's octave between the note found and five semitones above it:
                // for n0 = 40, b runs from 28 to 33.
                if (b + 24 > kHighNote || b + 12 > n0 + 5) continue;
                // The weakest of the three overtones is the support, so all must sound, and
                // together they must outdo the candidate's own salience. On equal support the
                // higher candidate wins.
                const float g = std::min({s[b + 12], s[b + 19], s[b + 24]});
                if (!(g > 0.0f && g > s[b])) continue;
                if (!supported || g >= supported->second) supported = std::pair{b, g};
            }
        }
    }

    // Overtone suppression, lowest fundamental first.
    for (int f = kLowNote; f <= kHighNote; ++f) {
        if (!(s[f] > 0.0f) || f >= 85) continue;
        for (const OvertoneRow& row : kOvertones) {
            if (f > row.highest) continue;
            float& over = s[f + row.offset];
            // Going upwards means a note has lost what lower notes explain before it acts as a
            // fundamental. With 1.0 at note 40 and 0.6 at 52, note 52 drops to 0.1 and then takes
            // only 0.05 from note 64.
            over = std::max(0.0f, over - row.weight * s[f]);
        }
    }

    // The square root narrows the gap between loud and soft notes before octaves are folded
    // together.
    for (int n = kLowNote; n <= kHighNote; ++n) profile[n % 12] += std::sqrt(s[n]);
    if (supported) {
        profile[12 + supported->first % 12] += std::sqrt(0.8f * supported->second);
    } else {
        float left = 0.0f;
        for (float v : s) left = max_skip_nan(left, v);
        // Without a supported bass, the lowest note up to 54 above a quarter of the strongest
        // remaining salience is taken. If none qualifies, the bass half stays zero and
        // select_frame_chords falls back to the root.
        if (left > 0.0f)
            for (int n = kLowNote; n <= 54; ++n)
                if (s[n] > 0.25f * left) {
                    profile[12 + n % 12] += std::sqrt(s[n]);
                    break;
                }
    }
    return profile;
}

ChromaFrame chord_frame_profile(std::span<const float> masked, float sample_rate) {
    return salience_profile(note_saliences(masked, sample_rate));
}

std::vector<ChromaFrame> analyse_chords(std::span<const float> samples, float sample_rate,
                                        std::span<const SampleRange> ranges) {
    std::vector<ChromaFrame> out(ranges.size(), ChromaFrame{});
    if (ranges.empty()) return out;
    const ChordSpectrogram m = chord_spectrogram(samples, sample_rate);
    if (m.frames == 0) return out;
    const auto [h, p] = spectral_median(m);

    std::vector<ChromaFrame> profiles(m.frames);
    // Reused for every frame; the values past m.bins are never written and stay 0.
    std::vector<float> masked(kMaskedValues, 0.0f);
    for (std::size_t t = 0; t < m.frames; ++t) {
        for (std::size_t k = 0; k < m.bins; ++k) {
            const float hk = h.at(t, k);
            const float pk = p.at(t, k);
            // A soft mask: with medians 3 across time and 1 across frequency, 9 ÷ 10 of the
            // magnitude is kept. The small constant prevents 0 ÷ 0 in silent bins.
            masked[k] = hk * hk / (hk * hk + pk * pk + 1e-12f) * m.at(t, k);
        }
        profiles[t] = chord_frame_profile(masked, sample_rate);
    }

    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [start, end] = ranges[i];
        // The first frame whose centre 4096·(t + 1) is at or after the start.
        std::uint64_t t = start <= kChordHop ? 0 : (start - kChordHop + kChordHop - 1) / kChordHop;
        // The end is exclusive, so ranges that meet share no frame. A range holding no frame
        // centre, such as 4097 to 8192, keeps all zeros and later gets no chord.
        for (; t < m.frames && kChordHop * (t + 1) < end; ++t)
            for (std::size_t v = 0; v < 24; ++v) out[i][v] += profiles[t][v];
    }
    return out;
}

// The cosine between the chroma and the template turned to the root, so loudness cancels out. The
// index must lie within kTemplates.
float chord_template_score(std::size_t index, std::uint8_t root, std::span<const float, 12> c) {
    const Template& t = kTemplates[index];
    float dot = 0.0f;
    float weights = 0.0f;
    for (std::size_t i = 0; i < t.count; ++i) {
        dot += t.tones[i].weight * c[(root + t.tones[i].interval) % 12];
        weights += t.tones[i].weight * t.tones[i].weight;
    }
    float norm = 0.0f;
    for (float v : c) norm += v * v;
    // The floor makes a silent chroma score 0 instead of dividing by zero.
    float score = dot / std::max(std::sqrt(weights) * std::sqrt(norm), 1e-9f);
    for (std::size_t i = 0; i < t.count; ++i) {
        const std::uint8_t interval = t.tones[i].interval;
        // A seventh weaker than 0.45 of the root costs 0.08, so that a faint overtone does not
        // turn a plain triad into a seventh chord.
        if ((interval == 10 || interval == 11) && 0.45f * std::max(c[root], 1e-9f) > c[(root + interval) % 12]) {
            score -= kSeventhPenalty;
            break;
        }
    }
    return score;
}

std::vector<std::vector<ChordCandidate>> chord_candidates(std::span<const ChromaFrame> frames) {
    std::vector<float> sums;
    sums.reserve(frames.size());
    float loudest = 0.0f;
    for (const ChromaFrame& f : frames) {
        sums.push_back(sum_of(std::span(f).first<12>()));
        loudest = max_skip_nan(loudest, sums.back());
    }
    std::vector<std::vector<ChordCandidate>> out(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Frames that are silent, NaN or below a tenth of the loudest get an empty list, which
        // also breaks the smoothing chain.
        if (!(sums[i] > 1e-6f) || sums[i] < 0.1f * loudest) continue;
        const std::span<const float, 12> chroma = std::span(frames[i]).first<12>();
        std::vector<ChordCandidate> all;
        all.reserve(12 * kChordTemplateCount);
        for (std::uint8_t root = 0; root < 12; ++root)
            for (std::size_t t = 0; t < kChordTemplateCount; ++t)
                all.push_back({static_cast<std::uint8_t>(t), chord_template_score(t, root, chroma), root});
        // Best first; equal scores keep the order of insertion, lower root and then earlier
        // template. Equally strong classes 0, 4 and 8 tie "aug" on three roots, and root 0 comes
        // first.
        std::stable_sort(all.begin(), all.end(),
                         [](const ChordCandidate& a, const ChordCandidate& b) { return float_less(b.score, a.score); });
        all.resize(kKeptCandidates);
        out[i] = std::move(all);
    }
    return out;
}

// Finds the path with the highest total of scores less change penalties, keeping for each
// candidate its best predecessor. If C scores 0.90 then 0.85 and G 0.80 then 0.90, staying on C
// totals 1.75 against 1.72 for changing, so C holds.
std::vector<std::optional<std::size_t>> smooth_chord_choices(std::span<const std::vector<ChordCandidate>> cands) {
    const std::size_t n = cands.size();
    std::vector<std::vector<float>> value(n);
    std::vector<std::vector<std::optional<std::size_t>>> back(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& here = cands[i];
        value[i].resize(here.size());
        back[i].assign(here.size(), std::nullopt);
        // After an empty frame the totals start afresh, with no penalty carried across the gap.
        const bool linked = i > 0 && !cands[i - 1].empty();
        for (std::size_t j = 0; j < here.size(); ++j) {
            if (!linked) {
                value[i][j] = here[j].score;
                continue;
            }
            const auto& prev = cands[i - 1];
            std::size_t best = 0;
            float best_value = 0.0f;
            for (std::size_t l = 0; l < prev.size(); ++l) {
                const bool same = prev[l].template_index == here[j].template_index && prev[l].root == here[j].root;
                const float v = value[i - 1][l] - (same ? 0.0f : kChangePenalty);
                if (l == 0 || float_less(best_value, v)) {
                    best = l;
                    best_value = v;
                }
            }
            value[i][j] = here[j].score + best_value;
            back[i][j] = best;
        }
    }
    // The largest value, the last among equals.
    auto argmax = [&](std::size_t i) -> std::optional<std::size_t> {
        std::optional<std::size_t> best;
        for (std::size_t j = 0; j < value[i].size(); ++j)
            if (!best || !float_less(value[i][j], value[i][*best])) best = j;
        return best;
    };
    std::vector<std::optional<std::size_t>> choice(n);
    for (std::size_t k = n; k-- > 0;) {
        // Walks backwards along the stored predecessors. At the last frame, or where the next
        // frame has no link back, a separate path ends and its best total is chosen; an empty
        // frame yields no choice.
        if (k + 1 < n && choice[k + 1] && back[k + 1][*choice[k + 1]]) choice[k] = back[k + 1][*choice[k + 1]];
        else choice[k] = argmax(k);
    }
    return choice;
}

std::vector<std::optional<ChordMatch>> select_frame_chords(std::span<const ChromaFrame> frames,
                                                           std::span<const std::vector<ChordCandidate>> candidates,
                                                           std::span<const std::optional<std::size_t>> choices) {
    const std::size_t n = std::min({frames.size(), candidates.size(), choices.size()});
    std::vector<std::optional<ChordMatch>> out(frames.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!choices[i] || *choices[i] >= candidates[i].size()) continue;
        const ChordCandidate& c = candidates[i][*choices[i]];
        // Tests the frame's own score, not the path total, so smoothing cannot carry a chord
        // through a frame it fits badly.
        if (!(c.score > kLeastScore)) continue;
        const std::span<const float> bass = std::span(frames[i]).subspan(12, 12);
        std::uint8_t bass_class = c.root;
        // The bass half decides only when it exceeds a twentieth of the chroma sum; otherwise the
        // root is the bass. Among equal bass classes the highest wins.
        if (sum_of(bass) > 0.05f * sum_of(std::span(frames[i]).first(12))) {
            std::size_t best = 0;
            for (std::size_t b = 1; b < 12; ++b)
                if (!float_less(bass[b], bass[best])) best = b;
            bass_class = static_cast<std::uint8_t>(best);
        }
        out[i] = ChordMatch{c.template_index, c.score, c.root, bass_class};
    }
    return out;
}

std::vector<std::optional<ChordMatch>> match_chord_templates(std::span<const ChromaFrame> frames) {
    const auto candidates = chord_candidates(frames);
    const auto choices = smooth_chord_choices(candidates);
    return select_frame_chords(frames, candidates, choices);
}

std::string chord_note_names(const ChordMatch& match) {
    const Template& t = kTemplates[match.template_index % kChordTemplateCount];
    std::string name(core::chord_note_name(match.root));
    name += t.suffix;
    if (match.bass != match.root) {
        // A bass is written only if it belongs to the chord: root 0 as a major triad with bass 4
        // gets a slash and the bass name, while bass 2 is left out.
        for (std::size_t i = 0; i < t.count; ++i)
            if ((match.root + t.tones[i].interval) % 12 == match.bass % 12) {
                name += '/';
                name += core::chord_note_name(match.bass);
                break;
            }
    }
    return name;
}

}  // namespace ortle::audio
