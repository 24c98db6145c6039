// DPF's MVerb at 256 frames, 48 kHz: one block through the host's Vst2Plugin::process (inputs
// copied in, outputs copied out) against processReplacing called directly on a second instance
// with the caller's own buffers. Every iteration runs both, so that both meet the same machine
// load and caches; each benchmark times one of them. Goal: ours at most 1.05 x the direct call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "plugin_noise.hpp"
#include "vst2host/vst2_plugin.hpp"

namespace {

namespace vst2 = ortle::plughost::vst2;
constexpr std::uint32_t frames = 256;
const char* const mverb = "/usr/lib/vst/MVerb-vst.so";

void run_both(benchmark::State& state, bool time_ours) {
    auto loaded = ortle::plughost::load_vst2(mverb, 48000, frames);
    auto created = ortle::plughost::create_vst2_effect(mverb, 48000, frames);
    if (!loaded || !created) {
        state.SkipWithError(loaded ? created.error().c_str() : loaded.error().c_str());
        return;
    }
    auto& plugin = **loaded;
    vst2::Effect* effect = created->effect;
    effect->control(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    effect->control(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->control(effect, vst2::effSetBlockSize, 0, frames, nullptr, 0.0f);
    effect->control(effect, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left = plugin_noise(1, frames), right = plugin_noise(2, frames);
    std::vector<float> ours_l(frames), ours_r(frames), direct_l(frames), direct_r(frames);
    const float* in[2] = {left.data(), right.data()};
    float* ours_out[2] = {ours_l.data(), ours_r.data()};
    float* direct_out[2] = {direct_l.data(), direct_r.data()};
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        plugin.process(in, ours_out, frames, {});
        const auto t1 = Clock::now();
        effect->process_float(effect, in, direct_out, frames);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(ours_l.data());
        benchmark::DoNotOptimize(direct_l.data());
        state.SetIterationTime(std::chrono::duration<double>(time_ours ? t1 - t0 : t2 - t1).count());
    }
    effect->control(effect, vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->control(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}

void BM_Vst2ProcessMVerb(benchmark::State& state) { run_both(state, true); }
void BM_Vst2DirectMVerb(benchmark::State& state) { run_both(state, false); }
BENCHMARK(BM_Vst2ProcessMVerb)->UseManualTime()->Iterations(3000)->Repetitions(5);
BENCHMARK(BM_Vst2DirectMVerb)->UseManualTime()->Iterations(3000)->Repetitions(5);

}  // namespace
