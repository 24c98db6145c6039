// The plug-in's GYRE runtime at 48 kHz in 128-frame blocks, as a share of the real-time budget:
// renderBlock (controls, engine, age filter, effects stage with its resamplers, meters) in the
// light and heavy cases of gyre_cases.hpp with three effects on; the effects stage alone with
// all six effects on; and one build of the GYRE page's state document (the editor builds it at
// page load and after every preset change, within its 33 ms tick).
#include <juce_events/juce_events.h>

#include "gyre_cases.hpp"
#include "gyre_params.hpp"
#include "gyre_runtime.hpp"
#include "processor.hpp"

namespace {

using namespace gyre_bench;

void BM_RuntimeRender(benchmark::State &state, void (*make)(Case &)) {
    Case c;
    make(c);
    // Only the special host parameters, so that the case's core values stand.
    std::vector<fernhollow::HostRoute> routes;
    std::vector<int> specials;
    for (const auto &row : fernhollow::gyreHostParams()) {
        if (row.map != fernhollow::gyre_map_special) continue;
        routes.push_back({row.target, row.map});
        specials.push_back(row.target);
    }
    fernhollow::GyreRuntime runtime(fernhollow::AssetBuilders{}, routes);
    runtime.engineConfig = c.config;
    runtime.prepare(kRate, kBlock);
    if (!runtime.createEngine()) {
        state.SkipWithError("no engine");
        return;
    }
    c.apply(runtime.engine, [&runtime](uint32_t index, float value) { runtime.setCoreParam(static_cast<int>(index), value); });
    for (std::size_t i = 0; i < specials.size(); ++i) {
        const int t = specials[i];
        float v = 0.0f;
        if (t == 1000) v = 0.35f;                         // rate
        if (t == 1001) v = 0.7f;                          // spread
        if (t == 1004 || t == 1005 || t == 1008) v = 0.4f;  // tape, ensemble and reverb levels
        if (t == 1013) v = c.heavy ? 1.0f : 0.0f;         // motion
        if (t == 1015) v = 0.5f;                          // input trim 0 dB
        if (c.heavy && (t == 1018 || t == 1021)) v = 1.0f;  // layer 3: live source and impulse
        runtime.hostValues[i] = v;
    }
    runtime.inputWindow[2].store(1.0f);
    fernhollow::GyreFxSettings fx;
    fx.on[1] = fx.on[2] = fx.on[5] = true;
    fx.ensembleMode = 2;
    runtime.publishFx(fx);

    std::vector<float> left(kBlock), right(kBlock);
    Timing timing;
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerIteration; ++b) {
            const float *in = c.input.data() + static_cast<size_t>(b) * kBlock;
            timing.block([&] { runtime.renderBlock(left.data(), right.data(), in, nullptr, kBlock, nullptr, 0); });
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    timing.report(state);
    state.counters["voices"] = runtime.activeVoices.load();
}

void BM_RuntimeLight(benchmark::State &state) { BM_RuntimeRender(state, &light_case); }
void BM_RuntimeHeavy(benchmark::State &state) { BM_RuntimeRender(state, &heavy_case); }

void BM_FxStage(benchmark::State &state) {
    fernhollow::GyreFxStage stage;
    stage.prepare(kRate);
    stage.fx.fuzz_amount = 12000;
    stage.fx.tape_drive = 12000;
    stage.fx.ens_mode = 2;
    stage.fx.ens_mix = 16000;
    stage.fx.bbd_mix = 12000;
    stage.fx.oil_mix = 12000;
    stage.fx.rev_amount = 16000;
    const std::vector<float> input = noise(kBlocksPerIteration * kBlock, 3, 0.3f);
    std::vector<float> left(kBlock), right(kBlock);
    Timing timing;
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerIteration; ++b) {
            std::copy_n(input.data() + static_cast<size_t>(b) * kBlock, kBlock, left.data());
            std::copy_n(input.data() + static_cast<size_t>(b) * kBlock, kBlock, right.data());
            timing.block([&] { stage.process(left.data(), right.data(), kBlock); });
        }
        benchmark::DoNotOptimize(left.data());
    }
    timing.report(state);
}

void BM_BuildGyreState(benchmark::State &state) {
    const juce::ScopedJuceInitialiser_GUI framework;
    fernhollow::GorseboxProcessor processor;
    for (auto _ : state) {
        juce::var document = processor.buildGyreState();
        benchmark::DoNotOptimize(document);
    }
}

}  // namespace

BENCHMARK(BM_RuntimeLight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuntimeHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FxStage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildGyreState)->Unit(benchmark::kMillisecond);
