// The offline patch print the plug-in makes for an impulse from a patch: note 48, velocity 100,
// released after 0.3 s, 0.35 s long, stereo at 44100 Hz; and a layer's source, 2 s at 48 kHz.
// The time per iteration is the time of one print.

#include <benchmark/benchmark.h>

#include <vector>

#include "qze.h"

namespace {

qze_patch_t voice() {
    qze_patch_t p;
    qze_patch_init(&p);
    p.osc[1].flags = OSC_ON;
    p.osc[1].semis = 7;
    p.fx.ens_mode = QZE_ENS_I;
    p.fx.ens_mix = 16000;
    p.fx.rev_amount = 9000;
    return p;
}

void BM_PrintImpulse(benchmark::State &state) {
    qze_tables_ready();
    const qze_patch_t p = voice();
    std::vector<float> l(15435), r(15435);
    for (auto _ : state) benchmark::DoNotOptimize(qze_print_patch(&p, 48, 100, 0.3f, 0.35f, 44100.0f, l.data(), r.data()));
}

void BM_PrintSource(benchmark::State &state) {
    qze_tables_ready();
    const qze_patch_t p = voice();
    std::vector<float> l(96000), r(96000);
    for (auto _ : state) benchmark::DoNotOptimize(qze_print_patch(&p, 60, 110, 1.2f, 2.0f, 48000.0f, l.data(), r.data()));
}

BENCHMARK(BM_PrintImpulse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintSource)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
