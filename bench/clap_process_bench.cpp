// One 256-frame block with 16 MIDI events through the DPF gain effect built as a CLAP plug-in:
// through ClapPlugin::process (ports filled, events built and ordered, outputs copied) and through
// a direct call of the plug-in's process with the block already built. The goal is at most 1.2x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "clap_host/clap_plugin.hpp"

namespace {

using namespace ortle::plughost;

// Times the same plug-in by two routes: the host's process call, which gets raw MIDI each block,
// and a direct call that reuses one prepared clap_process_t. Both take their plug-in from load and
// their events from block_midi, so the difference is the host's own work per block. The block size
// here is also the one given to load_clap.
constexpr std::uint32_t frames = 256;

#ifdef TUNVALE_TEST_CLAP_GAIN
constexpr std::string_view gain_path = TUNVALE_TEST_CLAP_GAIN;
#else
constexpr std::string_view gain_path;
#endif

// Notes and controllers as the desktop program sends them: in frame order, some sharing a frame
// (`shuffled`: in no order at all).
std::vector<MidiEvent> block_midi(bool shuffled) {
    // In order, events pair up as a note-on and a controller on frames 0, 32, up to 224. Shuffled,
    // 53 is odd and so gives sixteen different frames: 0, 53, 106, 159, 212, then 265 % 256 = 9.
    std::vector<MidiEvent> midi;
    for (std::uint32_t i = 0; i < 16; ++i)
        midi.push_back({shuffled ? (i * 53) % frames : i / 2 * 32, static_cast<std::uint8_t>(i % 2 == 0 ? 0x90 : 0xB0),
                        static_cast<std::uint8_t>(40 + i), 100});
    return midi;
}

// Returns null after marking the benchmark as skipped, so callers must return at once on null.
std::unique_ptr<ClapPlugin> load(benchmark::State& state) {
    if (gain_path.empty()) {
        state.SkipWithError("the DPF CLAP fixture is not built (TUNVALE_TESTS)");
        return nullptr;
    }
    auto loaded = load_clap(gain_path, std::nullopt, 48000.0, frames);
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return nullptr;
    }
    return std::move(*loaded);
}

void BM_ClapPluginProcess(benchmark::State& state, bool shuffled) {
    auto plugin = load(state);
    if (!plugin) return;
    std::vector<std::vector<float>> in(2, std::vector<float>(frames, 0.25f)), out(2, std::vector<float>(frames));
    const std::vector<const float*> ins{in[0].data(), in[1].data()};
    const std::vector<float*> outs{out[0].data(), out[1].data()};
    // Built once outside the loop and passed unsorted, so the shuffled case pays for the ordering
    // in every block.
    const auto midi = block_midi(shuffled);
    for (auto _ : state) {
        plugin->process(ins, outs, frames, midi);
        benchmark::DoNotOptimize(out[0][frames - 1]);
    }
}
BENCHMARK_CAPTURE(BM_ClapPluginProcess, ordered, false);
BENCHMARK_CAPTURE(BM_ClapPluginProcess, shuffled, true);

// The list holds pointers to headers inside the two vectors, in playing order across both kinds.
// Those vectors must not reallocate once the list has entries.
struct DirectEvents {
    std::vector<clap_event_note_t> notes;
    std::vector<clap_event_midi_t> others;
    std::vector<const clap_event_header_t*> list;
};
uint32_t direct_size(const clap_input_events_t* events) {
    return static_cast<uint32_t>(static_cast<const DirectEvents*>(events->ctx)->list.size());
}
const clap_event_header_t* direct_get(const clap_input_events_t* events, uint32_t index) {
    return static_cast<const DirectEvents*>(events->ctx)->list[index];
}
// Accepts each output event and drops it, so the plug-in never sees a full queue.
bool direct_push(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// Does the host's preparation once, before the loop: sorts the MIDI, turns it into CLAP events and
// fills the ports. The timed part is then the plug-in's process alone.
void BM_DirectProcess(benchmark::State& state) {
    auto plugin = load(state);
    if (!plugin) return;
    // Start it on this thread, as the host does before the first block.
    plugin->process({}, {}, 0, {});
    std::vector<std::vector<float>> in(4, std::vector<float>(frames, 0.25f)), out(2, std::vector<float>(frames));
    float* in_main[2] = {in[0].data(), in[1].data()};
    float* in_side[2] = {in[2].data(), in[3].data()};
    float* out_main[2] = {out[0].data(), out[1].data()};
    // The effect is given a main and a side input of two channels each. The final 0 is the
    // constant mask: no channel is declared constant, although the samples all are 0.25.
    clap_audio_buffer_t inputs[2] = {{in_main, nullptr, 2, 0, 0}, {in_side, nullptr, 2, 0, 0}};
    clap_audio_buffer_t outputs[1] = {{out_main, nullptr, 2, 0, 0}};
    DirectEvents events;
    auto midi = block_midi(false);
    // A stable sort keeps a note ahead of the controller that shares its frame.
    std::stable_sort(midi.begin(), midi.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
    // Room for all 16 events in either vector, so push_back never moves the headers that the list
    // points to.
    events.notes.reserve(16);
    events.others.reserve(16);
    for (const MidiEvent& event : midi) {
        if ((event.status & 0xF0) == 0x90) {
            clap_event_note_t note{};
            note.header = {sizeof note, event.frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
            // An id of -1 means unspecified in CLAP; port and channel stay 0 from the braces.
            // Velocity runs from 0 to 1, so 100 becomes about 0.79.
            note.note_id = -1;
            note.key = event.data1;
            note.velocity = event.data2 / 127.0;
            events.notes.push_back(note);
            events.list.push_back(&events.notes.back().header);
        } else {
            clap_event_midi_t other{};
            other.header = {sizeof other, event.frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
            other.data[0] = event.status;
            other.data[1] = event.data1;
            other.data[2] = event.data2;
            events.others.push_back(other);
            events.list.push_back(&events.others.back().header);
        }
    }
    const clap_input_events_t in_events{&events, direct_size, direct_get};
    const clap_output_events_t out_events{&events, direct_push};
    // The -1 says that no steady time is available, and the null pointer that there is no
    // transport.
    const clap_process_t call{-1, frames, nullptr, inputs, outputs, 2, 1, &in_events, &out_events};
    for (auto _ : state) {
        benchmark::DoNotOptimize(plugin->instance->process(plugin->instance, &call));
        benchmark::DoNotOptimize(out[0][frames - 1]);
    }
}
BENCHMARK(BM_DirectProcess);

}  // namespace
