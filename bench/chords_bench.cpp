// The chord analysis of a 3-minute clip at 44.1 kHz (a plucked triad every 2 s, cycling through
// C, Am, F and G, over faint noise), cut into 2-second bar ranges as audio_clip_chords cuts it:
// the magnitude frames, the separation, the note profiles and the range sums. The goal is at most
// 2 % of the clip's duration ("share_of_audio" at most 0.02).
//
// The separation's medians as spectral_median finds them (each window's values kept in order as
// it slides) beside the same medians found by fully sorting each 17-value window, on the clip's
// magnitude frames in the same run: the goal is at most half the sort's time. The sorting case
// also checks that both give the same values.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "ortle/audio/analysis/chords.hpp"

namespace {

using namespace ortle;

constexpr double kRate = 44100;
constexpr double kSeconds = 180;
constexpr double kChordSeconds = 2;

std::vector<float> chord_clip() {
    const int chords[4][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    std::vector<float> out(static_cast<std::size_t>(kSeconds * kRate), 0.0f);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const auto step = static_cast<std::size_t>(kChordSeconds * kRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t n = i / step;
        const double t = static_cast<double>(i % step) / kRate;
        double v = 0;
        for (int key : chords[n % 4]) {
            const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * 3.141592653589793 * h * hz * t) / h;
        }
        out[i] = static_cast<float>(0.2 * std::exp(-t / 0.8) * v) + noise(rng);
    }
    return out;
}

const std::vector<float>& clip() {
    static const std::vector<float> samples = chord_clip();
    return samples;
}

void BM_AnalyseChordsThreeMinutes(benchmark::State& state) {
    const std::vector<float>& samples = clip();
    std::vector<audio::SampleRange> bars;
    const auto step = static_cast<std::uint64_t>(kChordSeconds * kRate);
    for (std::uint64_t s = 0; s < samples.size(); s += step) bars.emplace_back(s, std::min<std::uint64_t>(s + step, samples.size()));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto frames = audio::analyse_chords(samples, static_cast<float>(kRate), bars);
        benchmark::DoNotOptimize(frames.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["share_of_audio"] = total / static_cast<double>(state.iterations()) / kSeconds;
}
BENCHMARK(BM_AnalyseChordsThreeMinutes)->Unit(benchmark::kMillisecond)->Iterations(5);

const audio::ChordSpectrogram& clip_frames() {
    static const audio::ChordSpectrogram m = audio::chord_spectrogram(clip(), static_cast<float>(kRate));
    return m;
}

void BM_MediansBySelection(benchmark::State& state) {
    const audio::ChordSpectrogram& m = clip_frames();
    for (auto _ : state) {
        auto medians = audio::spectral_median(m);
        benchmark::DoNotOptimize(medians.first.values.data());
    }
    state.counters["frames"] = static_cast<double>(m.frames);
}
BENCHMARK(BM_MediansBySelection)->Unit(benchmark::kMillisecond);

// The same two medians, each window copied and sorted in full.
std::pair<audio::ChordSpectrogram, audio::ChordSpectrogram> medians_by_sorting(const audio::ChordSpectrogram& m) {
    audio::ChordSpectrogram h{m.frames, m.bins, std::vector<float>(m.values.size())};
    audio::ChordSpectrogram p{m.frames, m.bins, std::vector<float>(m.values.size())};
    std::array<float, 17> window{};
    const auto frames = static_cast<std::ptrdiff_t>(m.frames);
    const auto bins = static_cast<std::ptrdiff_t>(m.bins);
    for (std::ptrdiff_t t = 0; t < frames; ++t) {
        for (std::ptrdiff_t k = 0; k < bins; ++k) {
            float* end = window.data();
            for (std::ptrdiff_t u = std::max<std::ptrdiff_t>(0, t - 8); u <= std::min(frames - 1, t + 8); ++u)
                *end++ = m.values[static_cast<std::size_t>(u * bins + k)];
            std::sort(window.data(), end);
            h.values[static_cast<std::size_t>(t * bins + k)] = window[static_cast<std::size_t>(end - window.data()) / 2];
        }
        for (std::ptrdiff_t k = 0; k < bins; ++k) {
            const float* row = m.values.data() + t * bins;
            float* end = std::copy(row + std::max<std::ptrdiff_t>(0, k - 8), row + std::min(bins - 1, k + 8) + 1, window.data());
            std::sort(window.data(), end);
            p.values[static_cast<std::size_t>(t * bins + k)] = window[static_cast<std::size_t>(end - window.data()) / 2];
        }
    }
    return {std::move(h), std::move(p)};
}

void BM_MediansBySorting(benchmark::State& state) {
    const audio::ChordSpectrogram& m = clip_frames();
    for (auto _ : state) {
        auto medians = medians_by_sorting(m);
        benchmark::DoNotOptimize(medians.first.values.data());
    }
    if (medians_by_sorting(m).first.values != audio::spectral_median(m).first.values)
        state.SkipWithError("the sorted medians differ from the selected ones");
}
BENCHMARK(BM_MediansBySorting)->Unit(benchmark::kMillisecond);

}  // namespace
