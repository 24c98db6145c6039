// The WSOLA stretcher at 48 kHz on ten seconds of noise with a click every quarter second, at
// practice speeds 0.75 and 1.5, per quality: "x_realtime" is seconds of output per second of
// work (the goal is at least 100).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ortle/audio/dsp/pitch_shift.hpp"
#include "ortle/audio/dsp/wsola.hpp"

namespace {

using namespace ortle::audio;

constexpr double kRate = 48000;

struct Material {
    std::vector<float> left, right;
    Material() : left(static_cast<std::size_t>(10 * kRate)), right(left.size()) {
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float click = i % 12000 == 0 ? 0.9f : 0.0f;
            left[i] = dist(rng) + click;
            right[i] = dist(rng) + click;
        }
    }
};

void BM_WsolaStretch(benchmark::State& state) {
    static const Material material;
    const auto quality = static_cast<StretchQuality>(state.range(0));
    const double rate = static_cast<double>(state.range(1)) / 100.0;
    state.SetLabel(quality == StretchQuality::fast ? "fast" : quality == StretchQuality::balanced ? "balanced" : "best");
    WsolaStretcher stretcher = wsola_new(quality, kRate);
    TakeSource source(material.left, material.right, kRate);
    std::vector<float> left(64), right(64);
    constexpr std::size_t kSecond = 48000;
    double x = 0;
    for (auto _ : state) {
        for (std::size_t done = 0; done < kSecond; done += 64) {
            wsola_stretch(stretcher, source, x, rate, kRate, left, right);
            x += 64 * rate / kRate;
            if (x > 9.0) x = 0.0;  // a loop, as the practice transport makes one
        }
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WsolaStretch)
    ->ArgsProduct({{0, 1, 2}, {75, 150}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
