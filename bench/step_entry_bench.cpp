// One tick of the MIDI step-entry thread with the engine's recorded-event ring full: 65,536
// events taken out under the MidiInput lock, as step notes gathered into the pending chord (128
// keys, each played many times) or, while a recording runs, as timed events kept for it. Goal:
// the tick within 10 % of the 5 ms period (500 µs).

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>

#include "midi_input/midi_input_state.hpp"
#include "midi_input/step_entry.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/midi/midi_in.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

struct FullRing {
    MidiInput input{nullptr};
    audio::RingProducer<audio::RecordedMidiEvent> producer;

    explicit FullRing(bool recording) {
        auto ring = audio::SpscRing<audio::RecordedMidiEvent>::make(audio::kRecordedMidiRingEntries);
        producer = std::move(ring->producer);
        auto flags = std::make_shared<audio::MidiInputFlags>();
        flags->step_entry.store(true);
        flags->record.store(recording);
        MidiInputSelection selection;
        selection.track = 0;
        selection.port = "Keys";
        selection.input = audio::MidiInputDesk{std::move(flags), std::move(ring->consumer)};
        auto lock = input.lock();
        input.core().selection = std::move(selection);
    }

    void fill(bool step_notes) {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::uint64_t i = 0; i < audio::kRecordedMidiRingEntries; ++i) {
            const auto key = static_cast<std::uint8_t>(i % 128);
            const double tick = step_notes ? nan : double(i) * 30.0;
            (void)producer.push(audio::RecordedMidiEvent{tick, tick, key, 100, 0x90});
        }
        auto lock = input.lock();
        input.core().selection->recorded.clear();
        input.core().selection->recorded.shrink_to_fit();
    }
};

void run(benchmark::State& state, bool step_notes) {
    FullRing ring(!step_notes);
    std::int64_t now = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ring.fill(step_notes);
        PendingChord chord;
        state.ResumeTiming();
        StepTick tick = step_tick(ring.input, chord, now += 5'000'000);
        benchmark::DoNotOptimize(tick);
        benchmark::DoNotOptimize(chord);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(audio::kRecordedMidiRingEntries));
}

void BM_StepTickFullRingOfStepNotes(benchmark::State& state) { run(state, true); }
void BM_StepTickFullRingWhileRecording(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_StepTickFullRingOfStepNotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepTickFullRingWhileRecording)->Unit(benchmark::kMicrosecond);

}  // namespace
