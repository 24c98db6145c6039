// CINDERA through the engine host at 48 kHz in 128-frame host blocks: sixteen voices of a patch
// with three oscillators, both filters and every effect on. Counters: audio_seconds is the seconds
// of audio one core renders per second (its inverse is the fraction of the real-time budget an
// instance takes), voice_seconds the seconds of voice audio per second, polyphony the voices one
// core keeps in real time (instances × 16).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine_host.hpp"

namespace {

using fernhollow::BlockMidiEvent;
using fernhollow::EngineHost;

qze_patch_t full_patch() {
    qze_patch_t p;
    qze_patch_init(&p);
    p.voice_mode = QZE_POLY;
    p.max_voices = 16;
    for (int n = 0; n < 3; ++n) {
        p.osc[n].flags = OSC_ON;
        p.osc[n].table = static_cast<uint8_t>(n * 2);
        p.osc[n].amp = 9000;
        p.osc[n].route = 12000;
    }
    p.filt[0].type = QZE_FILTER_LADDER;
    p.filt[0].res = 18000;
    p.filt[1].type = QZE_FILTER_LP4;
    p.filt[1].cutoff = 26000;
    for (auto& env : p.env) env.sustain = 30000;
    qze_fx_t& fx = p.fx;
    fx.fuzz_amount = 12000;
    fx.tape_drive = 12000;
    fx.tape_wow = 9000;
    fx.ens_mode = QZE_ENS_I_II;
    fx.ens_mix = 20000;
    fx.bbd_mix = 12000;
    fx.oil_mix = 12000;
    fx.rev_amount = 14000;
    return p;
}

void engine_host(benchmark::State& state) {
    constexpr int voices = 16;
    constexpr int block = 128;
    constexpr double rate = 48000.0;
    auto host = std::make_unique<EngineHost>();
    host->prepare(rate, block);
    host->publishPatch(full_patch());
    std::vector<BlockMidiEvent> notes;
    for (int v = 0; v < voices; ++v) {
        BlockMidiEvent e;
        e.data[0] = 0x90;
        e.data[1] = static_cast<std::uint8_t>(36 + 3 * v);
        e.data[2] = 100;
        e.length = 3;
        notes.push_back(e);
    }
    std::vector<float> left(block), right(block);
    host->process(left.data(), right.data(), block, notes.data(), voices);
    for (int b = 0; b < 100; ++b) host->process(left.data(), right.data(), block, nullptr, 0);
    if (host->activeVoices.load() != voices) state.SkipWithError("voices ended early");
    for (auto _ : state) {
        host->process(left.data(), right.data(), block, nullptr, 0);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    const double seconds = block / rate * static_cast<double>(state.iterations());
    state.counters["audio_seconds"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["voice_seconds"] = benchmark::Counter(seconds * voices, benchmark::Counter::kIsRate);
    state.counters["polyphony"] = benchmark::Counter(seconds * voices, benchmark::Counter::kIsRate);
}

BENCHMARK(engine_host)->Unit(benchmark::kMicrosecond);

}  // namespace
