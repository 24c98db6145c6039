// DPF's MVerb at 256 frames, 48 kHz: one block through the host's Vst2Plugin::process (inputs
// copied in, outputs copied out) against processReplacing called directly on a second instance
// with the caller's own buffers, in the same run. Goal: ours at most 1.05 x the direct call.
#include <benchmark/benchmark.h>

#include <vector>

#include "plugin_noise.hpp"
#include "vst2host/vst2_plugin.hpp"

namespace {

constexpr std::uint32_t frames = 256;
const char* const mverb = "/usr/lib/vst/MVerb-vst.so";

std::vector<float> noise(std::uint32_t seed) { return plugin_noise(seed, frames); }

void BM_Vst2ProcessMVerb(benchmark::State& state) {
    auto loaded = ortle::plughost::load_vst2(mverb, 48000, frames);
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    auto& plugin = **loaded;
    std::vector<float> left = noise(1), right = noise(2), out_l(frames), out_r(frames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {out_l.data(), out_r.data()};
    for (auto _ : state) {
        plugin.process(in, out, frames, {});
        benchmark::DoNotOptimize(out_l.data());
    }
}
BENCHMARK(BM_Vst2ProcessMVerb)->Iterations(3000)->Repetitions(5);

void BM_Vst2DirectMVerb(benchmark::State& state) {
    namespace vst2 = ortle::plughost::vst2;
    auto created = ortle::plughost::create_vst2_effect(mverb, 48000, frames);
    if (!created) {
        state.SkipWithError(created.error().c_str());
        return;
    }
    vst2::Effect* effect = created->effect;
    effect->control(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    effect->control(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->control(effect, vst2::effSetBlockSize, 0, frames, nullptr, 0.0f);
    effect->control(effect, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left = noise(1), right = noise(2), out_l(frames), out_r(frames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {out_l.data(), out_r.data()};
    for (auto _ : state) {
        effect->process_float(effect, in, out, frames);
        benchmark::DoNotOptimize(out_l.data());
    }
    effect->control(effect, vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->control(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_Vst2DirectMVerb)->Iterations(3000)->Repetitions(5);

}  // namespace
