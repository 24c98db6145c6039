// Building a keytracked impulse set the way the plug-in does: a 1 s stereo impulse at 48 kHz,
// notes 36 to 96 (61 impulses of at most 1 s), each resampled and partitioned. The time per
// iteration is the build time of one set.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "qze.h"

namespace {

void BM_KeytrackedSet61Notes(benchmark::State &state) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> left(48000), right(48000);
    for (int i = 0; i < 48000; ++i) {
        const float env = std::exp(-6.9f * static_cast<float>(i) / 48000.0f);
        left[i] = d(rng) * env;
        right[i] = d(rng) * env;
    }
    const qze_sample_t sample{left.data(), right.data(), 2, 48000, 48000.0f, 60.0f};
    for (auto _ : state) {
        qze_impulse_set_t *set = qze_impulse_prepare(&sample, 48000.0f, 36, 96, 1.0f, 0.5f);
        benchmark::DoNotOptimize(set);
        qze_impulse_free(set);
    }
}

BENCHMARK(BM_KeytrackedSet61Notes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
