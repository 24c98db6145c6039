// The tuner on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/tuner.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ortle::audio {

namespace {

constexpr std::size_t kTrimTo = 1024;
constexpr std::size_t kTrimAbove = 2048;

// Keeps only the newest `keep` entries of the window, moved to its front.
void keep_newest(std::vector<float>& window, std::size_t keep) {
    std::copy(window.end() - static_cast<std::ptrdiff_t>(keep), window.end(), window.begin());
    window.resize(keep);
}

}  // namespace

void Tuner::set_param(std::size_t index, float value) { params_.store(index, value); }

void Tuner::append(float sample) {
    if (window_.size() == kCapacity) keep_newest(window_, kTrimTo);
    window_.push_back(sample);
}

void Tuner::process(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        decimation_sum_ += (left[i] + right[i]) / 2.0f;
        if (++decimation_count_ == 4) {
            append(decimation_sum_ * 0.25f);
            decimation_sum_ = 0.0f;
            decimation_count_ = 0;
            ++since_analysis_;
        }
    }
    if (window_.size() > kTrimAbove) keep_newest(window_, kTrimTo);
    if (window_.size() >= kWindow && since_analysis_ >= 256) {
        since_analysis_ = 0;
        analyse();
    }
    if (mute()) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }
}

void Tuner::analyse() {
    const float* x = window_.data() + (window_.size() - kWindow);
    float peak = 0.0f;
    for (std::size_t j = 0; j < kWindow; ++j) peak = std::max(peak, std::fabs(x[j]));
    if (!(peak >= 0.003f)) {
        reading_->store(0.0f);
        return;
    }
    const std::size_t tau_max = max_lag_;
    const std::size_t tau_min = min_lag_;
    // The search needs lags from tau_min to tau_max − 1 and one past tau_max for the parabola.
    if (tau_max < tau_min + 1) {
        reading_->store(0.0f);
        return;
    }
    std::vector<float>& d = difference_;
    std::vector<float>& dn = normalised_;
    const std::size_t terms = kWindow - tau_max;
    d[0] = 0.0f;
    for (std::size_t tau = 1; tau <= tau_max + 1; ++tau) {
        const std::size_t count = std::min(kWindow - std::min(tau, kWindow), terms);
        // Eight running sums side by side, so that the loop runs on vector lanes.
        std::array<float, 8> lanes{};
        std::size_t j = 0;
        for (; j + 8 <= count; j += 8) {
            for (std::size_t k = 0; k < 8; ++k) {
                const float diff = x[j + k] - x[j + k + tau];
                lanes[k] += diff * diff;
            }
        }
        float sum = 0.0f;
        for (; j < count; ++j) {
            const float diff = x[j] - x[j + tau];
            sum += diff * diff;
        }
        for (const float lane : lanes) sum += lane;
        d[tau] = sum;
    }
    dn[0] = 1.0f;
    float running = 0.0f;
    for (std::size_t tau = 1; tau <= tau_max + 1; ++tau) {
        running += d[tau];
        dn[tau] = running > 0.0f ? d[tau] * static_cast<float>(tau) / running : 1.0f;
    }

    std::size_t tau = tau_min;
    while (tau < tau_max && !(dn[tau] < 0.15f)) ++tau;
    if (tau >= tau_max) {
        reading_->store(0.0f);
        return;
    }
    while (tau + 1 < tau_max && dn[tau + 1] < dn[tau]) ++tau;

    // An octave guard: a lag at a whole fraction of the found one that dips nearly as deep is
    // the true period.
    for (const std::size_t k : {5u, 4u, 3u, 2u}) {
        const std::size_t c = tau / k;
        if (c < tau_min) continue;
        const std::size_t lo = std::max(c >= 2 ? c - 2 : 0, tau_min);
        const std::size_t hi = std::min(c + 2, tau_max);
        std::size_t best = lo;
        for (std::size_t t = lo + 1; t <= hi; ++t) {
            if (dn[t] < dn[best]) best = t;
        }
        if (dn[best] < std::max(2.0f * dn[tau], 0.2f)) {
            tau = best;
            break;
        }
    }

    const float den = d[tau - 1] - 2.0f * d[tau] + d[tau + 1];
    float delta = 0.0f;
    if (std::fabs(den) > 1e-12f) delta = std::clamp((d[tau - 1] - d[tau + 1]) * 0.5f / den, -1.0f, 1.0f);
    reading_->store(decimated_rate_ / (static_cast<float>(tau) + delta));
}

void Tuner::reset() {
    window_.clear();
    reading_->store(0.0f);
}

}  // namespace ortle::audio
