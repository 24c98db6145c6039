// One 64-frame chunk of routing and bus mixing at 48 kHz: 16 tracks, each into one of six buses
// with a send into another (one of them pre-fader, two automated), the six buses into two more,
// those into the master, with delay compensation for latencies on the tracks and buses. The
// share of the chunk's 1333 µs of real time is "rt%". A second run puts a parametric equaliser
// on every bus, for scale.

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/graph/bus_mixer.hpp"
#include "ortle/audio/graph/delay_compensation.hpp"
#include "ortle/audio/graph/render_thread.hpp"

namespace {

using namespace ortle::audio;

// Builds one routing graph, delay plan and mixer, then times a loop that renders the same 64-frame
// chunk again and again. In each pass the bus buffers and master are zeroed, all tracks go through
// pdc_process, and only then does buses_process carry the buses to the master. The graph and plan
// stay fixed while the loop runs; the mixer's position and source key change, and pdc_process and
// buses_process both work on that mixer.
constexpr std::size_t kChunk = 64;
constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kTracks = 16;
constexpr std::size_t kBuses = 8;

// A track's send lands two buses past its output, modulo 6, so it never doubles the output: track
// 5 plays into bus 5 and sends to bus 1. Tracks 0 and 8 get the level curves, track 3 the set
// flag. Buses 6 and 7 keep their default output.
BusGraph bench_graph() {
    std::vector<TrackRoute> slots;
    for (std::uint32_t j = 0; j < kTracks; ++j) {
        TrackRoute r;
        r.output = j % 6;
        SendRoute send{{}, (j + 2) % 6, 0.5f, j == 3};
        if (j % 8 == 0) send.level_points = {{0.0, -12.0f, 0}, {60.0, 0.0f, 1}};
        r.sends.push_back(send);
        slots.push_back(r);
    }
    std::vector<BusEntry> buses(kBuses);
    for (std::uint32_t b = 0; b < 6; ++b) buses[b].output = b < 3 ? 6u : 7u;
    buses[0].gain_points = {{0.0, -6.0f, 0}, {60.0, 0.0f, 1}};
    buses[1].pan_points = {{0.0, -0.5f, 0}, {60.0, 0.5f, 1}};
    auto graph = compile_bus_graph(std::move(slots), {}, std::move(buses));
    return std::move(*graph);
}

void BM_BusMixingChunk(benchmark::State& state) {
    // Sets flush-to-zero and denormals-are-zero in this thread's MXCSR, so that very small values
    // don't slow the arithmetic and skew the timing.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    const bool with_eq = state.range(0) != 0;
    state.SetLabel(with_eq ? "16 tracks, 8 buses, an EQ on every bus" : "16 tracks, 8 buses");
    auto thread = new_render_thread_state();
    RenderThreadScope scope(*thread);
    const BusGraph graph = bench_graph();
    std::vector<std::uint32_t> slot_latency(kTracks);
    // Gives the tracks 0, 3, up to 45. With the bus figures below, the longest way by main outputs
    // is track 15 through bus 3, 45 + 32 = 77.
    for (std::size_t j = 0; j < kTracks; ++j) slot_latency[j] = static_cast<std::uint32_t>(3 * j);
    const std::vector<std::uint32_t> bus_latency = {0, 16, 0, 32, 0, 0, 8, 0};
    auto plan = pdc_plan(slot_latency, {}, bus_latency, graph);

    auto holds = std::make_shared<HoldTable>();
    // Bus 2 has no curve in the graph, so the hold adds a third case beside the gain curve of bus
    // 0 and the pan curve of bus 1.
    set_automation_hold(*holds, {HoldKind::Bus, 2, kHoldVolume}, HoldMode::Value, -3.0f);
    BusMixer mixer = new_bus_mixer(holds, std::make_shared<BusMeters>());
    bus_mixer_fit(mixer, kBuses);
    if (with_eq) {
        for (std::size_t b = 0; b < kBuses; ++b) {
            std::vector<std::unique_ptr<Effect>> effects;
            effects.push_back(new_builtin_effect("eq.parametric", kRate));
            Owned<EffectChain> chain(new_effect_chain(std::move(effects)));
            bus_set_chain(mixer, b, chain);
        }
    }
    mixer.automation_on = true;

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
    std::vector<std::array<float, kChunk>> sources(kTracks);
    for (auto& s : sources) {
        for (float& x : s) x = dist(rng);
    }
    std::array<float, kChunk> master_left{}, master_right{};
    PdcScratch scratch;
    double position = 0.0;
    for (auto _ : state) {
        mixer.position = position;
        position += static_cast<double>(kChunk) / kRate;
        // The curves end at 60 s, so going back to 0 after about 45,000 chunks keeps the
        // automation moving however long the run lasts.
        if (position > 60.0) position = 0.0;
        hw_io_begin_chunk(kChunk, {}, 0);
        clear_bus_buffers(mixer, kBuses, kChunk);
        master_left.fill(0.0f);
        master_right.fill(0.0f);
        for (std::size_t j = 0; j < kTracks; ++j) {
            mixer.source_key = {SourceKey::kSlot, static_cast<std::uint32_t>(j)};
            const StereoChunk chunk{sources[j], sources[j]};
            pdc_process(&plan->slots[j], &graph.slot_routes[j], mixer, chunk, chunk, master_left, master_right, scratch,
                        false, 0);
        }
        buses_process(mixer, graph, master_left, master_right, kChunk);
        benchmark::DoNotOptimize(master_left.data());
        benchmark::DoNotOptimize(master_right.data());
    }
    // The inverted rate is time per iteration divided by this value, 1.333 ms / 100. A chunk that
    // takes 13.33 µs therefore shows as 1.
    state.counters["rt%"] = benchmark::Counter(static_cast<double>(kChunk) / kRate / 100.0,
                                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BusMixingChunk)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
