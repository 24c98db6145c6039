// The effect catalogue and curve commands run on the GTK main thread, so each answer should cost
// at most 1 % of a 16.7 ms frame (167 µs): the catalogue built and written, and the equaliser's,
// amp's and compressor's curves for a typical set of parameters, each answer written. The
// catalogue built alone and the curves' points alone show how much of each answer is writing.

#include <benchmark/benchmark.h>

#include "commands/effects/effect_commands.hpp"
#include "effects/effect_catalog.hpp"
#include "effects/effect_curves.hpp"

namespace {

using namespace ortle;

void BM_EffectCatalogAnswer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(json::write_compact(desktop::builtin_effect_catalog()));
}
BENCHMARK(BM_EffectCatalogAnswer)->Unit(benchmark::kMicrosecond);

void BM_EffectCatalogBuild(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(desktop::builtin_effect_catalog());
}
BENCHMARK(BM_EffectCatalogBuild)->Unit(benchmark::kMicrosecond);

void BM_MidiEffectCatalogAnswer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(json::write_compact(desktop::builtin_midi_effect_catalog()));
}
BENCHMARK(BM_MidiEffectCatalogAnswer)->Unit(benchmark::kMicrosecond);

const project::CurveParams kEq = {{"b1on", 1}, {"b1freq", 90}, {"b3gain", -2}, {"b6gain", 1.5}, {"b8on", 1},
                                  {"b8freq", 10000}};
const project::CurveParams kCompressor = {{"threshold", -20}, {"ratio", 4}, {"knee", 6}, {"makeup", 6}};
const project::CurveParams kAmp = {{"gain", 32}, {"bass", 1}, {"mid", 3}, {"treble", 2}, {"presence", 5}};

void BM_EqResponseAnswer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(json::write_compact(desktop::eq_response(kEq)));
}
BENCHMARK(BM_EqResponseAnswer)->Unit(benchmark::kMicrosecond);

void BM_CompressorCurveAnswer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(json::write_compact(desktop::compressor_curve(kCompressor)));
}
BENCHMARK(BM_CompressorCurveAnswer)->Unit(benchmark::kMicrosecond);

void BM_AmpToneAnswer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(json::write_compact(desktop::amp_tone(kAmp)));
}
BENCHMARK(BM_AmpToneAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

void BM_CompressorCurvePoints(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ortle::desktop::compressor_curve(kCompressor));
}
BENCHMARK(BM_CompressorCurvePoints)->Unit(benchmark::kMicrosecond);

void BM_EqResponsePoints(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ortle::desktop::eq_response(kEq));
}
BENCHMARK(BM_EqResponsePoints)->Unit(benchmark::kMicrosecond);

}  // namespace
