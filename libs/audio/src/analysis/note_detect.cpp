/*
 * Finds note onsets in a stream of samples and describes the spectrum around each one.
 * detect_notes feeds samples one by one through a high-pass filter into two ring buffers, raw and
 * filtered, held in NoteDetector. Every hop it measures spectral flux; a flux peak is refined to a
 * sample position and queued, and once enough later audio has arrived the queued onset is analysed
 * into a NoteOnset. The remaining functions answer questions about a finished NoteOnset, such as
 * whether a note sounds in it, and need no detector. Sample positions are absolute counts since
 * the detector was built.
 */
#include "ortle/audio/analysis/note_detect.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "ortle/base/saturating.hpp"
#include "spectrum_max.hpp"

namespace ortle::audio {

namespace {

// A third of a semitone either side of a frequency.
constexpr double kBelow = 0.980930087668915;   // 2^(-1/36)
constexpr double kAbove = 1.0194406437021448;  // 2^(1/36)

constexpr std::array<float, 6> kHarmonicWeights{1.0f, 0.8f, 0.64f, 0.512f, 0.4096f, 0.32768f};

// ⌊x⌋ toward zero as an unsigned 64-bit number: negative and NaN give 0, values past the range
// the largest number.
std::uint64_t whole(double x) {
    if (!(x > 0)) return 0;
    // The bound is 2^64; converting a double that large to the integer type would be undefined.
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::uint64_t ceil_whole(double x) { return whole(std::ceil(x)); }

// The smallest power of two not below x, so 1008 gives 1024 and 0 gives 1. Growth stops at 2^62,
// which keeps the shift from overflowing.
std::size_t next_power_of_two(std::uint64_t x) {
    std::uint64_t p = 1;
    while (p < x && p < (std::uint64_t{1} << 62)) p <<= 1;
    return static_cast<std::size_t>(p);
}

using base::saturating_mul;

// The periodic Hann window of length n, computed in double and stored as floats.
std::vector<float> hann(std::size_t n) {
    std::vector<float> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                         static_cast<double>(n)));
    return w;
}

// The larger of a and b where a NaN b leaves a.
using analysis_detail::max_skip_nan;

// The largest value of bins lo..hi (inclusive, hi below the size), at least 0.
float window_max(std::span<const float> spectrum, std::uint64_t lo, std::uint64_t hi) {
    float best = 0;
    for (std::uint64_t k = lo; k <= hi; ++k) best = max_skip_nan(best, spectrum[static_cast<std::size_t>(k)]);
    return best;
}

// Maps an absolute sample index to its ring slot. Indexes already overwritten or not yet received
// read as silence, so callers may ask for ranges that reach outside the history.
float raw_at(const NoteDetector& d, std::uint64_t index) {
    if (index < d.history_start || index >= d.seen) return 0;
    return d.raw[static_cast<std::size_t>(index % d.history_size)];
}

bool in_history(const NoteDetector& d, std::uint64_t index) { return index >= d.history_start && index < d.seen; }

float filtered_at(const NoteDetector& d, std::uint64_t index) {
    if (!in_history(d, index)) return 0;
    return d.filtered[static_cast<std::size_t>(index % d.history_size)];
}

float block_energy(const NoteDetector& d, std::uint64_t first) {
    float sum = 0;
    for (std::uint64_t i = first; i < first + 32; ++i) {
        const float y = filtered_at(d, i);
        sum += y * y;
    }
    return sum;
}

// The onset sample of an attack whose flux window ends at p: the block of 32 filtered samples
// whose energy rose most over the block before it, then its first sample at a third of the
// block's largest magnitude.
std::uint64_t refine(const NoteDetector& d, std::uint64_t p) {
    const std::uint64_t back = p > d.refine_span ? p - d.refine_span : 0;
    // Starting 32 samples into the history gives the first block a complete predecessor to be
    // compared with.
    const std::uint64_t s = std::max(back, d.history_start + 32);
    // If no block gains energy, the earliest one is kept.
    std::uint64_t best = s;
    if (s + 32 <= p) {
        float best_rise = 0;
        bool found = false;
        for (std::uint64_t b = s; b + 32 <= p; b += 32) {
            const float now = block_energy(d, b) + 1e-12f;
            const float before = b < 32 ? 1e-12f : block_energy(d, b - 32) + 1e-12f;
            const float rise = now - before;
            if (rise > 0 && (!found || rise > best_rise)) {
                best_rise = rise;
                best = b;
                found = true;
            }
        }
    }
    float m = 0;
    for (std::uint64_t i = best; i < best + 32; ++i) m = max_skip_nan(m, std::fabs(filtered_at(d, i)));
    // In a silent block m is 0, so the first sample still in the history qualifies.
    for (std::uint64_t i = best; i < best + 32; ++i)
        if (in_history(d, i) && std::fabs(filtered_at(d, i)) >= m / 3.0f) return i;
    return best;
}

// Appends while there is room, then shifts everything down by one so that the oldest value drops
// out and the newest is last.
void push_newest(std::span<float> values, std::size_t& count, float value) {
    if (count < values.size()) {
        values[count++] = value;
        return;
    }
    std::copy(values.begin() + 1, values.end(), values.begin());
    values.back() = value;
}

// Compares the loudest of the last three hops with the quietest hop up to and including the third
// from last. With 8 entries that is the maximum of 5 to 7 against the minimum of 0 to 5. The rise
// must exceed a quarter, and the small constant keeps pure silence from passing.
bool energy_rose(const NoteDetector& d) {
    const std::size_t n = d.energy_count;
    if (n < 4) return false;
    float recent = 0;
    for (std::size_t i = n - 3; i < n; ++i) recent = max_skip_nan(recent, d.energies[i]);
    float base = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i + 2 < n; ++i)
        if (d.energies[i] < base) base = d.energies[i];
    return recent > 1.25f * base + 1e-9f;
}

// Runs once per hop: records the hop's mean energy, computes the flux of the newest window and
// decides whether the previous hop was a flux peak. The decision comes one hop late because a peak
// is known only when the next value does not exceed it.
void hop_step(NoteDetector& d) {
    push_newest(d.energies, d.energy_count, d.hop_energy / static_cast<float>(d.hop));
    d.hop_energy = 0;
    d.last_hop = d.seen;
    // Energies are collected from the first hop on, but flux has to wait until the history fills
    // one window.
    if (d.seen - d.history_start < d.flux_size) return;

    const std::size_t n1 = d.flux_size;
    const std::uint64_t first = d.seen - n1;
    for (std::size_t i = 0; i < n1; ++i) d.flux_in[i] = raw_at(d, first + i) * d.flux_window[i];
    d.flux_fft.forward(d.flux_in.data(), d.flux_re.data(), d.flux_im.data());
    float flux = 0;
    for (std::size_t k = 0; k < n1 / 2 + 1; ++k) {
        const float re = d.flux_re[k];
        const float im = d.flux_im[k];
        // The logarithm compresses levels, so a quiet note's rise is not drowned out by loud bins.
        const float g = std::log(1.0f + 100.0f * std::sqrt(re * re + im * im));
        // Only rises count; falling or NaN bins add 0. Bins below flux_start are left out of the
        // sum but still update previous_log.
        if (k >= d.flux_start) flux += max_skip_nan(0.0f, g - d.previous_log[k]);
        d.previous_log[k] = g;
    }

    float threshold = 4.0f;
    if (d.flux_count > 0) {
        float sum = 0;
        for (std::size_t i = 0; i < d.flux_count; ++i) sum += d.fluxes[i];
        // The threshold follows the mean of the stored fluxes, so a mean of 10 demands more than
        // 17. The stored values already include the previous flux being tested but not the current
        // one, which is pushed at the end of this function.
        threshold = 1.3f * (sum / static_cast<float>(d.flux_count)) + 4.0f;
    }
    bool gap = true;
    if (d.last_onset) {
        // An onset later than the previous window's end counts as no time passed, which avoids
        // unsigned wrap-around. Peaks within 50 ms of the last onset are ignored.
        const std::uint64_t since = d.previous_at > *d.last_onset ? d.previous_at - *d.last_onset : 0;
        gap = static_cast<double>(since) >= 0.05 * d.sr;
    }
    if (d.previous_flux > d.earlier_flux && flux <= d.previous_flux && d.previous_at != 0 && gap && energy_rose(d) &&
        d.previous_flux > threshold) {
        // The search ends at previous_at, the end of the window that held the peak, not at the
        // current position.
        const std::uint64_t onset = refine(d, d.previous_at);
        d.last_onset = onset;
        d.pending.push_back(onset);
    }
    // The three flux values move along on every hop, whether or not an onset was found; otherwise
    // the next peak test would compare hops that are not neighbours.
    d.earlier_flux = d.previous_flux;
    d.earlier_at = d.previous_at;
    d.previous_flux = flux;
    d.previous_at = d.seen;
    push_newest(d.fluxes, d.flux_count, flux);
}

// Before the onset and 10 ms after it: the two spectra, the salience and the levels.
NoteOnset analyse(NoteDetector& d, std::uint64_t z) {
    NoteOnset r;
    // Signed positions let the window before an early onset start below 0, which onset_spectrum
    // reads as silence.
    const auto signed_index = [](std::uint64_t v) {
        return static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max()));
    };
    const std::int64_t zs = signed_index(z);
    // This window ends before_gap samples ahead of the onset, which keeps the attack out of it.
    // The next onset_spectrum call overwrites magnitudes, so the result has to be taken out first.
    onset_spectrum(d, zs - signed_index(d.before_gap) - signed_index(d.window));
    r.before = d.magnitudes;
    const float energy = onset_spectrum(d, zs + signed_index(d.after_gap));
    r.after = d.magnitudes;
    r.bin_hz = d.sr / static_cast<double>(d.analysis_size);

    const double limit = 0.45 * d.sr;
    const std::uint64_t last = r.after.empty() ? 0 : r.after.size() - 1;
    float largest = 0;
    // Reaches one note further on each side than the range 23 to 96 that pitch_class_salience
    // accepts.
    for (int k = 22; k <= 97 && !r.after.empty(); ++k) {
        const double f0 = note_frequency(k);
        if (f0 > limit) continue;
        float sum = 0;
        for (int h = 1; h <= 6; ++h) {
            const double f = h * f0;
            if (f > limit) break;
            // At 48000 Hz a bin is about 0.732 Hz wide, so 440 Hz covers 431.6 to 448.6 Hz, bins
            // 589 to 613.
            const std::uint64_t lo = whole(std::floor(f * kBelow / r.bin_hz));
            // Taking at least lo keeps one bin in the window, but can put hi past the end; the
            // check on lo below catches that case.
            const std::uint64_t hi = std::max(lo, std::min(ceil_whole(f * kAbove / r.bin_hz), last));
            const float v = lo > last ? 0.0f : window_max(r.after, lo, hi);
            sum += kHarmonicWeights[static_cast<std::size_t>(h - 1)] * v;
        }
        r.salience[static_cast<std::size_t>(k)] = sum;
        largest = max_skip_nan(largest, sum);
    }
    // The floor avoids dividing by zero in silence. Otherwise the strongest note ends up at 1.
    const float scale = std::max(largest, 1e-12f);
    for (float& s : r.salience) s /= scale;

    r.rms = d.window == 0 ? 0.0f : std::sqrt(energy / static_cast<float>(d.window));
    float peak = 0;
    for (const float v : r.after) peak = max_skip_nan(peak, v);
    r.peak = std::max(peak, 1e-12f);
    r.onset = z;
    return r;
}

// Needs a peak at the fundamental or the second harmonic, so a note with a weak fundamental still
// counts, and at least three of the harmonics in range, or all of them if fewer than three fit.
// Peaks at harmonics 2, 3 and 4 pass; peaks at 1 and 3 alone out of four do not.
bool note_present(const NoteOnset& r, int note) {
    const HarmonicPeaks p = harmonic_peaks(r, note_frequency(note));
    if (p.count == 0) return false;
    if (!(p.flags[0] || (p.count >= 2 && p.flags[1]))) return false;
    const auto set = static_cast<std::size_t>(std::count(p.flags.begin(), p.flags.begin() + static_cast<long>(p.count), true));
    return set >= std::min<std::size_t>(p.count, 3);
}

// The largest value of a spectrum within a third of a semitone of f, at least 0; 0 when the
// window lies past the spectrum.
float band_level(std::span<const float> spectrum, double f, double bin_hz) {
    if (spectrum.empty()) return 0;
    const std::uint64_t lo = whole(std::floor(f * kBelow / bin_hz));
    const std::uint64_t hi = std::max(lo, std::min<std::uint64_t>(ceil_whole(f * kAbove / bin_hz), spectrum.size() - 1));
    // hi reaches the size only when lo was already past the last bin.
    if (hi >= spectrum.size()) return 0;
    return window_max(spectrum, lo, hi);
}

}  // namespace

DetectorFft::DetectorFft(std::size_t n) : n_(n) {
    // Sizes 1 and 2 leave fft_ unset, and forward then computes them directly.
    if (n >= 4) fft_ = &RealFft::of_size(n);
}

void DetectorFft::forward(const float* in, float* re, float* im) const {
    if (fft_ != nullptr) {
        fft_->forward(in, re, im);
        return;
    }
    // n is 1 or 2: X[0] = Σx, X[1] = x0 − x1.
    for (std::size_t k = 0; k < n_ / 2 + 1; ++k) {
        double sum = 0;
        // For these sizes each twiddle factor is +1 or −1, so the parity of k·i gives the sign and
        // the imaginary part is 0.
        for (std::size_t i = 0; i < n_; ++i) sum += (k * i) % 2 == 0 ? in[i] : -in[i];
        re[k] = static_cast<float>(sum);
        im[k] = 0;
    }
}

// Derives all sizes from the sample rate. At 48000 Hz the hop is 240 samples, the flux window 1024
// (1008 rounded up), the flux starts at bin 6 and the history holds 48000 samples. The analysis
// window of 4800 samples is padded to 65536 for finer bins. analysis_delay is 5280, exactly
// after_gap (480) plus the window, so the later spectrum has all its samples when analyse runs.
NoteDetector::NoteDetector(double sample_rate)
    : sr(sample_rate),
      hop(std::max<std::uint64_t>(32, whole(0.005 * sample_rate))),
      flux_size(next_power_of_two(whole(0.021 * sample_rate))),
      window(static_cast<std::size_t>(whole(0.1 * sample_rate))),
      analysis_size(next_power_of_two(saturating_mul(12, whole(0.1 * sample_rate)))),
      bins(next_power_of_two(saturating_mul(12, whole(0.1 * sample_rate))) / 2 + 1),
      history_size(static_cast<std::size_t>(whole(sample_rate))),
      flux_start(static_cast<std::size_t>(
          std::min<std::uint64_t>(whole(300.0 / (sample_rate / static_cast<double>(flux_size))), SIZE_MAX))),
      refine_span(whole(0.03 * sample_rate) & ~std::uint64_t{31}),
      analysis_delay(whole(0.11 * sample_rate)),
      before_gap(whole(0.005 * sample_rate)),
      after_gap(whole(0.01 * sample_rate)),
      raw(history_size),
      filtered(history_size),
      flux_in(flux_size),
      flux_window(hann(flux_size)),
      flux_re(flux_size / 2 + 1),
      flux_im(flux_size / 2 + 1),
      previous_log(flux_size / 2 + 1),
      flux_fft(flux_size),
      analysis_in(analysis_size),
      analysis_window(hann(window)),
      analysis_re(bins),
      analysis_im(bins),
      magnitudes(bins),
      analysis_fft(analysis_size) {
    // Coefficient of a one-pole high-pass with its corner at 300 Hz; at 48000 Hz it comes to about
    // 0.962.
    const double rc = 1.0 / (2.0 * std::numbers::pi * 300.0);
    hp_a = static_cast<float>(rc / (rc + 1.0 / sample_rate));
}

// Only builds a fresh detector; no samples are examined here.
NoteDetector analyse_frame(double sample_rate) { return NoteDetector(sample_rate); }

// Fills magnitudes with the spectrum of one window beginning at start, and returns the window's
// energy before the Hann weighting. Positions outside the history count as silence. Only the first
// window entries of analysis_in are written; the rest keep their initial values as padding.
float onset_spectrum(NoteDetector& d, std::int64_t start) {
    float energy = 0;
    for (std::size_t i = 0; i < d.window; ++i) {
        const std::int64_t at = start + static_cast<std::int64_t>(i);
        const float x = at < 0 ? 0.0f : raw_at(d, static_cast<std::uint64_t>(at));
        energy += x * x;
        d.analysis_in[i] = x * d.analysis_window[i];
    }
    d.analysis_fft.forward(d.analysis_in.data(), d.analysis_re.data(), d.analysis_im.data());
    for (std::size_t k = 0; k < d.bins; ++k) {
        const float re = d.analysis_re[k];
        const float im = d.analysis_im[k];
        d.magnitudes[k] = std::sqrt(re * re + im * im);
    }
    return energy;
}

// Keeps all its state in d, so a recording may be passed in pieces of any length. An onset may be
// returned by a later call than the one holding its attack, because analysis waits for
// analysis_delay more samples.
std::vector<NoteOnset> detect_notes(NoteDetector& d, std::span<const float> samples) {
    std::vector<NoteOnset> out;
    for (const float x : samples) {
        const float y = d.hp_a * (d.hp_y + x - d.hp_x);
        d.hp_x = x;
        d.hp_y = y;
        if (d.history_size > 0) {
            const auto slot = static_cast<std::size_t>(d.seen % d.history_size);
            d.raw[slot] = x;
            d.filtered[slot] = y;
            // Once the ring is full, each new sample overwrites the oldest. With 48000 slots, the
            // sample at index 48000 moves the start to 1.
            if (d.seen - d.history_start + 1 > d.history_size) ++d.history_start;
        } else {
            // With no ring at all, the start stays past the newest sample so that every lookup
            // reads silence.
            d.history_start = d.seen + 1;
        }
        d.hop_energy += y * y;
        // Counted before the hop test because seen is the exclusive end of the history, and
        // hop_step takes its window up to that point.
        ++d.seen;
        if (d.seen - d.last_hop >= d.hop) hop_step(d);
        if (!d.pending.empty() && d.seen >= d.pending.front() + d.analysis_delay) {
            const std::uint64_t z = d.pending.front();
            d.pending.pop_front();
            out.push_back(analyse(d, z));
        }
    }
    return out;
}

// Note 69 is 440 Hz and each 12 notes double it, so 81 is 880 Hz.
double note_frequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Looks for a true local peak within a third of a semitone of f. Windows that begin at bin 0, hold
// a single bin or start past the spectrum give false.
bool has_spectral_peak(const NoteOnset& r, double f) {
    const std::uint64_t lo = whole(std::floor(f * kBelow / r.bin_hz));
    const std::uint64_t hi =
        r.after.empty() ? 0 : std::min<std::uint64_t>(r.after.size() - 1, ceil_whole(f * kAbove / r.bin_hz));
    if (lo == 0 || hi <= lo) return false;
    float best = 0;
    std::uint64_t at = lo;
    for (std::uint64_t k = lo; k <= hi; ++k) {
        const float v = r.after[static_cast<std::size_t>(k)];
        if (v > best) {
            best = v;
            at = k;
        }
    }
    // A maximum on the window's edge is probably the slope of a stronger neighbour, so it must lie
    // strictly inside. It must also reach a twentieth of the spectrum's peak.
    return lo < at && at < hi && best >= 0.05f * r.peak;
}

bool fundamental_present(const NoteOnset& r, std::uint8_t note) {
    return !r.after.empty() && has_spectral_peak(r, note_frequency(note));
}

HarmonicPeaks harmonic_peaks(const NoteOnset& r, double f0) {
    HarmonicPeaks out;
    const double size = r.after.empty() ? 0.0 : static_cast<double>(r.after.size() - 1);
    // The last bin lies at half the sample rate, so this is 0.45 of the rate: 21600 Hz at 48000.
    // An empty spectrum gives 0, which leaves no harmonics to test.
    const double limit = 0.45 * 2.0 * size * r.bin_hz;
    for (int h = 1; h <= 4; ++h) {
        if (!(h * f0 <= limit)) continue;
        // Harmonics rise in frequency, so the ones in range come first and flags[h - 1] belongs to
        // harmonic h.
        out.flags[out.count++] = has_spectral_peak(r, h * f0);
    }
    return out;
}

// Decides from spectral peaks and does not read the salience array. With any_octave, note 60 is
// tried as 24, 36 and so on up to 96, and one match is enough.
bool pitch_class_salience(const NoteOnset& r, std::uint8_t note, bool any_octave) {
    if (r.after.empty()) return false;
    if (!any_octave) return note >= 23 && note <= 96 && note_present(r, note);
    for (int c = note % 12; c <= 127; c += 12)
        if (c >= 23 && c <= 96 && note_present(r, c)) return true;
    return false;
}

float note_rise_ratio(const NoteOnset& r, std::uint8_t note) {
    const double f0 = note_frequency(note);
    float after = 0;
    float before = 0;
    for (int h = 1; h <= 3; ++h) {
        after += band_level(r.after, h * f0, r.bin_hz);
        before += band_level(r.before, h * f0, r.bin_hz);
    }
    // The share of the peak keeps silence beforehand from dividing by zero. Levels of 3 after and
    // 0.5 before with a peak of 1 give about 6.
    return after / (before + 0.001f * r.peak);
}

}  // namespace ortle::audio
