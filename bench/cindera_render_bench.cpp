// qze_render with 1, 4 and 16 voices of a dense patch (three warped oscillators with drift, noise,
// a ladder into a four-pole low-pass, the modulation oscillator on all three targets, sixteen
// matrix slots), effects off, all on, and each unit alone. The counter voice_seconds is the
// seconds of voice audio rendered per second of CPU time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "qze.h"

namespace {

// Fills a patch for one effect set, starts an engine on it with held notes, and times qze_render
// block by block. The order of the constants matters: arguments walks from kFuzz to kSpring to run
// each unit alone, so a new unit belongs between those two or the end of that loop must move.
enum FxSet { kNone, kAll, kFuzz, kTape, kEnsemble, kBbd, kOil, kTwin, kSpring };

qze_patch_t dense_patch(int fx_set) {
    qze_patch_t p;
    qze_patch_init(&p);
    for (int n = 0; n < 3; ++n) {
        p.osc[n].flags = OSC_ON;
        p.osc[n].table = static_cast<uint8_t>(n * 2);
        p.osc[n].drift = 30;
        p.osc[n].warp = 6000;
        p.osc[n].amp = 9000;
        p.osc[n].route = 12000;
        p.osc[n].fine = static_cast<int16_t>(n * 7);
    }
    p.noise.amp = 3000;
    p.noise.color = 12000;
    p.filt[0].type = QZE_FILTER_LADDER;
    p.filt[0].res = 18000;
    p.filt[0].drive = 6000;
    p.filt[1].type = QZE_FILTER_LP4;
    p.filt[1].cutoff = 26000;
    p.serpar = 12000;
    p.modosc = {12, 1, 2, 3, 0, 0, 8000, 6000, 9000, 0};
    for (int k = 0; k < 4; ++k) {
        p.lfo[k].wave = static_cast<uint8_t>(k * 2 + 1);
        p.env[k].sustain = 30000;
    }
    const uint8_t sources[16] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 14, 15, 22, 24, 5, 6};
    // The step of 5 shares no factor with 22, so the sixteen destinations all differ and stay
    // within 1 to 22: slot 4 gets 21, slot 5 gets 1 + 25 % 22 = 4.
    for (int i = 0; i < 16; ++i) p.mod[i] = {sources[i], static_cast<uint8_t>(1 + (i * 5) % 22), 2500};
    qze_fx_t &fx = p.fx;
    const bool all = fx_set == kAll;
    if (all || fx_set == kFuzz) fx.fuzz_amount = 12000;
    if (all || fx_set == kTape) {
        fx.tape_drive = 12000;
        fx.tape_wow = 9000;
    }
    if (all || fx_set == kEnsemble) fx.ens_mode = QZE_ENS_I_II, fx.ens_mix = 20000;
    if (all || fx_set == kBbd) fx.bbd_mix = 12000;
    if (all || fx_set == kOil) fx.oil_mix = 12000;
    if (all || fx_set == kTwin) fx.rev_amount = 14000;
    // The spring shares rev_amount with the twin reverb and differs by type, so kAll leaves it out
    // and runs the type set by qze_patch_init.
    if (fx_set == kSpring) fx.rev_amount = 14000, fx.rev_type = QZE_REV_SPRING;
    return p;
}

void render(benchmark::State &state) {
    const int voices = static_cast<int>(state.range(0));
    const int fx_set = static_cast<int>(state.range(1));
    qze_tables_ready();
    // aligned_alloc wants a size that is a multiple of the alignment, so the state size is rounded
    // up to the next 64: 1000 would become 1024.
    std::unique_ptr<void, void (*)(void *)> memory(std::aligned_alloc(64, (qze_state_size() + 63) & ~size_t{63}), std::free);
    auto *e = static_cast<qze_engine_t *>(memory.get());
    qze_init(e);
    const qze_patch_t p = dense_patch(fx_set);
    qze_set_patch(e, &p);
    // Notes rise in steps of 5 from 36, so sixteen voices end at 111, inside the MIDI range and
    // with no key repeated.
    for (int v = 0; v < voices; ++v) qze_note_on(e, 36 + 5 * v, 100);
    int32_t out[256];
    // Runs 50 blocks of 128 stereo frames, about 145 ms, before timing, so the loop doesn't
    // measure the note starts. The check after it catches voices that have already ended, which
    // would make the counters too high.
    for (int b = 0; b < 50; ++b) qze_render(e, out);
    if (qze_active_voices(e) != voices) state.SkipWithError("voices ended early");
    for (auto _ : state) {
        qze_render(e, out);
        benchmark::DoNotOptimize(out);
    }
    // With 16 voices a block counts as 16 * 128 / 44100, about 46 ms of voice audio, and kIsRate
    // divides the sum by the CPU time.
    state.counters["voice_seconds"] =
        benchmark::Counter(voices * 128.0 / 44100 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["audio_seconds"] =
        benchmark::Counter(128.0 / 44100 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Gives 13 runs: three voice counts with effects off and all on, then seven single units at one
// voice.
void arguments(benchmark::internal::Benchmark *b) {
    b->ArgNames({"voices", "fx"});
    for (int voices : {1, 4, 16})
        for (int fx : {kNone, kAll}) b->Args({voices, fx});
    for (int fx = kFuzz; fx <= kSpring; ++fx) b->Args({1, fx});
}

BENCHMARK(render)->Apply(arguments);

}  // namespace
