// The GYRE render at 48 kHz in 128-frame blocks, as a share of the real-time budget (the block's
// 2.667 ms), in the light and heavy cases of gyre_cases.hpp (counters described there).

#include "gyre_cases.hpp"

namespace {

using namespace gyre_bench;

// Renders one second per iteration with the live input fed from the case, timing every block.
void run(benchmark::State &state, qze_gyre_t *g, const std::vector<float> &input) {
    std::vector<float> left(kBlock), right(kBlock);
    Timing timing;
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerIteration; ++b) {
            const float *in = input.data() + static_cast<size_t>(b) * kBlock;
            timing.block([&] { qze_gyre_render(g, in, nullptr, left.data(), right.data(), kBlock); });
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    timing.report(state);
    state.counters["voices"] = qze_gyre_active_voices(g);
}

void bench_case(benchmark::State &state, void (*make)(Case &)) {
    Case c;
    make(c);
    qze_gyre_t *g = qze_gyre_create(&c.config);
    c.apply(g, [g](uint32_t index, float value) { qze_gyre_set_param(g, index, value); });
    // Layer 3 of the heavy case: the live input as source and as a captured impulse.
    if (c.heavy) qze_gyre_set_layer_inputs(g, 2, 1, 1, 0, 1.0f);
    run(state, g, c.input);
    qze_gyre_destroy(g);
}

void BM_GyreLight(benchmark::State &state) { bench_case(state, &light_case); }
void BM_GyreHeavy(benchmark::State &state) { bench_case(state, &heavy_case); }

}  // namespace

BENCHMARK(BM_GyreLight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GyreHeavy)->Unit(benchmark::kMillisecond);
