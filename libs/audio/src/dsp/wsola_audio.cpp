// The stretcher on the audio thread: no allocation, lock or I/O (the WSOLA_DBG lines of wsola.cpp aside).
#include "ortle/audio/dsp/wsola.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "ortle/base/numbers.hpp"
#include "wsola_sizes.hpp"

namespace ortle::audio {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr std::size_t kScanBlock = 64;
constexpr std::size_t kScanHistory = 11;
constexpr std::size_t kDuckFade = 64;
constexpr std::size_t kShortDuck = 512;

void zero(std::vector<float>& v, std::size_t count) { std::fill_n(v.begin(), count, 0.0f); }

// Σ g[i]·c[i] and Σ c[i]² over n samples, in single precision.
void correlate(const float* g, const float* c, std::size_t n, float& product, float& energy) {
    __m128 p0 = _mm_setzero_ps(), p1 = _mm_setzero_ps(), e0 = _mm_setzero_ps(), e1 = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 c0 = _mm_loadu_ps(c + i), c1 = _mm_loadu_ps(c + i + 4);
        p0 = _mm_add_ps(p0, _mm_mul_ps(_mm_loadu_ps(g + i), c0));
        p1 = _mm_add_ps(p1, _mm_mul_ps(_mm_loadu_ps(g + i + 4), c1));
        e0 = _mm_add_ps(e0, _mm_mul_ps(c0, c0));
        e1 = _mm_add_ps(e1, _mm_mul_ps(c1, c1));
    }
    alignas(16) float lanes_p[4], lanes_e[4];
    _mm_store_ps(lanes_p, _mm_add_ps(p0, p1));
    _mm_store_ps(lanes_e, _mm_add_ps(e0, e1));
    float p = (lanes_p[0] + lanes_p[1]) + (lanes_p[2] + lanes_p[3]);
    float e = (lanes_e[0] + lanes_e[1]) + (lanes_e[2] + lanes_e[3]);
    for (; i < n; ++i) {
        p += g[i] * c[i];
        e += c[i] * c[i];
    }
    product = p;
    energy = e;
}

float score_of(float product, float energy) { return product / std::sqrt(1e-9f + energy); }

}  // namespace

void wsola_set_quality(WsolaStretcher& s, StretchQuality quality) {
    const WsolaSizes z = wsola_sizes(quality, s.sample_rate_);
    s.quality_ = quality;
    s.window_ = z.window;
    s.hop_ = z.hop;
    s.radius_ = z.radius;
    s.coarse_step_ = z.coarse_step;
    s.correlation_step_ = z.correlation_step;
    for (std::size_t i = 0; i < s.window_; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(s.window_));
        s.hann_[i] = static_cast<float>(w);
    }
    for (auto* v : {&s.acc_left_, &s.acc_right_, &s.ready_left_, &s.ready_right_, &s.target_left_, &s.target_right_,
                    &s.candidate_left_, &s.candidate_right_, &s.analysis_left_, &s.analysis_right_}) {
        std::fill(v->begin(), v->end(), 0.0f);
    }
    std::fill(s.envelope_.begin(), s.envelope_.end(), 1.0f);
    wsola_reset(s);
}

void wsola_reset(WsolaStretcher& s) {
    zero(s.acc_left_, s.window_);
    zero(s.acc_right_, s.window_);
    zero(s.ready_left_, s.hop_);
    zero(s.ready_right_, s.hop_);
    s.read_index_ = s.hop_ - s.hop_ * s.stagger_ / 8;
    s.has_previous_ = false;
    s.hold_active_ = false;
    s.played_onset_ = kMinusInfinity;
}

void wsola_set_stagger(WsolaStretcher& s, std::uint8_t stagger) { s.stagger_ = stagger % 8; }

void wsola_stretch(WsolaStretcher& s, StretchSource& source, double start, double rate, double sample_rate,
                   std::span<float> left, std::span<float> right) {
    const std::size_t count = std::min(left.size(), right.size());
    for (std::size_t j = 0; j < count; ++j) {
        if (s.read_index_ >= s.hop_) {
            s.compute_frame(source, start + static_cast<double>(j) * rate / sample_rate, rate, sample_rate);
        }
        left[j] += s.ready_left_[s.read_index_];
        right[j] += s.ready_right_[s.read_index_];
        ++s.read_index_;
        ++s.output_counter_;
    }
}

void WsolaStretcher::compute_frame(StretchSource& source, double now, double rate, double R) {
    const double H = static_cast<double>(hop_);
    Frame frame{output_counter_, now, rate, 0.0, false};
    const double nominal = now + H * rate / R - H / R;
    const double expected = previous_start_ + H / R;
    const double drift = std::abs(expected - nominal);
    if (has_previous_ && drift >= 0.25) {
        // The stream jumped (a seek or a loop): nothing held or played carries over.
        hold_active_ = false;
        played_onset_ = kMinusInfinity;
    }
    bool placed = false;
    if (hold_active_) {
        const double remaining = hold_due_ - static_cast<double>(frame.t0);
        const bool over = (rate < 1.0 ? remaining < -H : remaining < 0.0) || remaining >= static_cast<double>(window_);
        if (over) {
            hold_active_ = false;
            played_onset_ = hold_onset_;
        } else {
            frame.hold_frame = true;
            frame.start = hold_onset_ - remaining / R;
            placed = true;
        }
    }
    if (!placed) frame.start = has_previous_ && drift < 0.25 ? search(source, nominal, expected, R) : nominal;

    read_analysis(source, frame.start, R);
    scan_transients(frame, source, R);

    for (std::size_t k = 0; k < window_; ++k) {
        const float gain = hann_[k] * envelope_[k];
        acc_left_[k] += analysis_left_[kWsolaLookBack + k] * gain;
        acc_right_[k] += analysis_right_[kWsolaLookBack + k] * gain;
    }
    std::copy_n(acc_left_.begin(), hop_, ready_left_.begin());
    std::copy_n(acc_right_.begin(), hop_, ready_right_.begin());
    std::copy(acc_left_.begin() + static_cast<std::ptrdiff_t>(hop_), acc_left_.begin() + static_cast<std::ptrdiff_t>(window_),
              acc_left_.begin());
    std::copy(acc_right_.begin() + static_cast<std::ptrdiff_t>(hop_),
              acc_right_.begin() + static_cast<std::ptrdiff_t>(window_), acc_right_.begin());
    std::fill(acc_left_.begin() + static_cast<std::ptrdiff_t>(window_ - hop_),
              acc_left_.begin() + static_cast<std::ptrdiff_t>(window_), 0.0f);
    std::fill(acc_right_.begin() + static_cast<std::ptrdiff_t>(window_ - hop_),
              acc_right_.begin() + static_cast<std::ptrdiff_t>(window_), 0.0f);
    read_index_ = 0;
    has_previous_ = true;
    previous_start_ = frame.start;
}

double WsolaStretcher::search(StretchSource& source, double nominal, double expected, double R) {
    const std::size_t W = window_, H = hop_, S = radius_, A = correlation_step_, B = coarse_step_;
    const std::size_t span = W + 2 * S;
    zero(candidate_left_, span);
    zero(candidate_right_, span);
    source.read(nominal - static_cast<double>(S) / R, std::span(candidate_left_).first(span),
                std::span(candidate_right_).first(span));
    zero(target_left_, H);
    zero(target_right_, H);
    source.read(expected, std::span(target_left_).first(H), std::span(target_right_).first(H));

    float* c = mono_candidate_.data();
    float* g = mono_target_.data();
    for (std::size_t n = 0; n < span; ++n) c[n] = candidate_left_[n] + candidate_right_[n];
    for (std::size_t i = 0; i < H; ++i) g[i] = target_left_[i] + target_right_[i];

    // The coarse pass reads every A-th sample; laid out by phase, each sum runs over adjacent floats.
    const std::size_t steps = (H + A - 1) / A;
    for (std::size_t m = 0; m < steps; ++m) target_steps_[m] = g[m * A];
    const std::size_t phase_length = (span + A - 1) / A;
    for (std::size_t p = 0; p < A; ++p) {
        float* phase = candidate_phases_.data() + p * phase_length;
        for (std::size_t j = 0; j < phase_length; ++j) phase[j] = p + j * A < span ? c[p + j * A] : 0.0f;
    }

    std::size_t best = S;
    float best_score = -std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k <= 2 * S; k += B) {
        float product = 0, energy = 0;
        correlate(target_steps_.data(), candidate_phases_.data() + (k % A) * phase_length + k / A, steps, product,
                  energy);
        const float score = score_of(product, energy);
        if (score > best_score) {
            best_score = score;
            best = k;
        }
    }
    const std::size_t from = best >= B ? best - B : 0;
    const std::size_t to = std::min(best + B, 2 * S);
    best_score = -std::numeric_limits<float>::infinity();
    for (std::size_t k = from; k <= to; ++k) {
        float product = 0, energy = 0;
        correlate(g, c + k, H, product, energy);
        const float score = score_of(product, energy);
        if (score > best_score) {
            best_score = score;
            best = k;
        }
    }
    if (best_score > 0.0f) return nominal - static_cast<double>(S) / R + static_cast<double>(best) / R;
    return nominal;
}

void WsolaStretcher::read_analysis(StretchSource& source, double start, double R) {
    const std::size_t length = window_ + kWsolaLookBack;
    const double from = start - static_cast<double>(kWsolaLookBack) / R;
    zero(analysis_left_, length);
    zero(analysis_right_, length);
    source.read(from, std::span(analysis_left_).first(length), std::span(analysis_right_).first(length));
    analysis_start_ = base::round_to<std::int64_t>(R * from);
    for (std::size_t i = 0; i < length; ++i) mono_analysis_[i] = analysis_left_[i] + analysis_right_[i];
    std::fill_n(envelope_.begin(), window_, 1.0f);
    lowest_onset_offset_ = 0;
}

void WsolaStretcher::scan_transients(Frame& frame, StretchSource& source, double R) {
    const float* m = mono_analysis_.data();
    const std::size_t length = window_ + kWsolaLookBack;

    for (;;) {
        // Blocks are aligned to absolute source sample numbers.
        const std::size_t below = static_cast<std::size_t>(((analysis_start_ % 64) + 64) % 64);
        const std::size_t phase = (kScanBlock - below) % kScanBlock;
        const std::size_t blocks = std::max<std::size_t>((length - phase) / kScanBlock, 12);

        const auto block_energy_flux = [&](std::size_t n, float& energy, float& flux) {
            const std::size_t from = phase + n * kScanBlock;
            float e = 0, f = 0;
            for (std::size_t i = from; i < from + kScanBlock; ++i) {
                e += m[i] * m[i];
                if (i > 0) {
                    const float d = m[i] - m[i - 1];
                    f += d * d;
                }
            }
            energy = e / 64.0f;
            flux = f / 64.0f;
        };

        float energies[kScanHistory], fluxes[kScanHistory];
        for (std::size_t n = 0; n < kScanHistory; ++n) block_energy_flux(n, energies[n], fluxes[n]);
        std::size_t oldest = 0;
        bool relocked = false;

        for (std::size_t n = kScanHistory; n < blocks; ++n) {
            float energy = 0, flux = 0;
            block_energy_flux(n, energy, flux);
            float most_energy = 0, most_flux = 0;
            for (std::size_t h = 0; h < kScanHistory; ++h) {
                most_energy = std::max(most_energy, energies[h]);
                most_flux = std::max(most_flux, fluxes[h]);
            }
            const bool onset_block = (energy > 0.0001f && energy > 2.5f * most_energy) ||
                                     (flux > 0.00001f && flux > 2.5f * most_flux);
            energies[oldest] = energy;
            fluxes[oldest] = flux;
            oldest = (oldest + 1) % kScanHistory;
            if (!onset_block) continue;

            // The attack starts at the block's first sample that reaches half its largest magnitude.
            const std::size_t from = phase + n * kScanBlock;
            float peak = 0;
            for (std::size_t i = from; i < from + kScanBlock; ++i) peak = std::max(peak, std::abs(m[i]));
            std::size_t index = from;
            while (std::abs(m[index]) < 0.5f * peak) ++index;
            if (index < kWsolaLookBack) continue;
            const std::size_t offset = index - kWsolaLookBack;
            if (offset < lowest_onset_offset_) continue;
            lowest_onset_offset_ = offset + kScanBlock;

            const double onset = frame.start + static_cast<double>(offset) / R;
            const double held = hold_onset_;
            const double played = played_onset_;
            if (frame.hold_frame && std::abs(onset - held) < 0.002) continue;  // the held attack itself
            if (hold_active_ && held + 0.002 < onset && onset < held + 0.03) continue;  // the same attack
            if (played + 0.002 < onset && onset < played + 0.03) continue;              // the same attack
            if (onset <= played + 0.002 || (hold_active_ && onset <= held + 0.002)) {
                short_duck(offset);  // played already
                continue;
            }
            const double due = (onset - frame.now) / frame.rate * R;
            if (debug_lines_) write_candidate_line(frame, onset, due);
            const bool free = !hold_active_ && !frame.hold_frame;
            if (free && due >= 0.0 && due < static_cast<double>(window_)) {
                hold_active_ = true;
                hold_onset_ = onset;
                hold_due_ = static_cast<double>(frame.t0) + due;
                if (debug_lines_) write_hit_line(onset);
                frame.start = onset - due / R;
                read_analysis(source, frame.start, R);
                lowest_onset_offset_ = static_cast<std::size_t>(std::floor(due)) + kScanBlock;
                relocked = true;
                break;
            }
            if (free && due < 0.0) {
                short_duck(offset);  // due already: it counts as played
                played_onset_ = onset;
                continue;
            }
            duck_to_end(offset);  // a later frame plays it
            return;
        }
        if (!relocked) return;
    }
}

void WsolaStretcher::short_duck(std::size_t offset) {
    const std::size_t s = offset >= kDuckFade ? offset - kDuckFade : 0;
    const std::size_t end = std::min(offset + kShortDuck, window_);
    const bool rises = offset + kShortDuck < window_;
    for (std::size_t k = s; k < end; ++k) {
        const float fall = k < s + kDuckFade ? 1.0f - static_cast<float>(k - s) / 64.0f : 0.0f;
        const float rise = rises && k >= offset + kShortDuck - kDuckFade
                               ? 1.0f - static_cast<float>(offset + kShortDuck - k) / 64.0f
                               : 0.0f;
        envelope_[k] = std::min(envelope_[k], std::max(fall, rise));
    }
}

void WsolaStretcher::duck_to_end(std::size_t offset) {
    const std::size_t s = offset >= kDuckFade ? offset - kDuckFade : 0;
    for (std::size_t k = s; k < window_; ++k) {
        const float fall = k < s + kDuckFade ? 1.0f - static_cast<float>(k - s) / 64.0f : 0.0f;
        envelope_[k] = std::min(envelope_[k], fall);
    }
}

}  // namespace ortle::audio
