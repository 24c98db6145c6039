// One 64-frame block of the engine's output callback at 48 kHz, stereo f32: 16 tablature slots,
// each a sine source with a short chain (equaliser and compressor), routed to two buses with a
// compressor each, and a master chain (equaliser and limiter). The sources, chains, buses and
// master chain arrive as engine commands before the first block. "rt%" is the block's share of
// its 1333 µs of real time (the goal is at most 10). A second run plays 16 SoundFont sources
// (a sustained string patch, one note each) through the same routing, for the record. A third
// runs the sines with the buses' automation on: every parameter of both bus compressors follows
// a ramp, so each block sends twelve parameter values into the chains. A fourth runs the sines
// with one parameter value a block for each of the 19 chains (the slots', the buses' and the
// master's), sent as engine commands the way the desktop sends a knob's moves.

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "sine_rack.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/graph/delay_compensation.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "ortle/audio/player/sources.hpp"

namespace {

using namespace ortle::audio;

constexpr std::size_t kBlock = 64;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint16_t kSlots = 16;

// Each compressor parameter ramps between two values inside its range over ten minutes.
std::vector<EffectLane> compressor_lanes() {
    struct Ramp {
        const char* name;
        float from, to;
    };
    constexpr Ramp kRamps[] = {{"threshold", -30.0f, -10.0f}, {"ratio", 2.0f, 8.0f},   {"attack", 5.0f, 50.0f},
                               {"release", 50.0f, 500.0f},    {"knee", 0.0f, 12.0f},  {"makeup", 0.0f, 6.0f}};
    std::vector<EffectLane> lanes;
    for (const Ramp& r : kRamps) {
        EffectLane lane;
        lane.effect = 0;
        lane.param = r.name;
        lane.param_index = builtin_param_index("dyn.compressor", r.name);
        lane.points = {{0.0, r.from, 0}, {600.0, r.to, 1}};
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

// Slots 0..7 into bus 0, 8..15 into bus 1, both into the master; with automation, lanes on every
// parameter of each bus's compressor.
std::shared_ptr<const BusGraph> two_buses(bool automated) {
    std::vector<TrackRoute> slots(kSlots);
    for (std::uint32_t j = 0; j < kSlots; ++j) slots[j].output = j < 8 ? 0u : 1u;
    std::vector<BusEntry> buses(2);
    if (automated) {
        for (BusEntry& bus : buses) bus.effect_lanes = compressor_lanes();
    }
    auto graph = compile_bus_graph(std::move(slots), {}, std::move(buses));
    return std::make_shared<const BusGraph>(std::move(*graph));
}

// The block's graph: the rack routed into the buses, the buses mixed into the master, the master
// chain. With automation on, the buses' lanes follow a clock that moves one block a call.
PdcScratch scratch;
bool automation_on = false;
double automation_seconds = 0.0;
void render_graph(RenderState& r, SourceRack& rack, std::span<float> left, std::span<float> right) {
    const BusGraph* graph = r.buses.get();
    const std::size_t frames = left.size();
    r.bus_mixer.automation_on = automation_on;
    r.bus_mixer.position = automation_seconds;
    automation_seconds += static_cast<double>(frames) / kRate;
    if (graph != nullptr) clear_bus_buffers(r.bus_mixer, graph->buses.size(), frames);
    RackRouting routing{graph, nullptr, &r.bus_mixer, left, right, &scratch};
    rack.rack_render_with_hook(left, right, route_rack_slot_thunk, &routing);
    if (graph != nullptr) buses_process(r.bus_mixer, *graph, left, right, frames);
    if (r.master_chain) chain_process(*r.master_chain, left, right);
    r.clock_ticks.clear();
}

// One parameter value for each chain, as commands: every slot's compressor threshold (its
// chain's second effect), each bus compressor's threshold, the master limiter's ceiling.
void push_params(RingProducer<EngineCommand>& commands, float value) {
    static const ParamIndex threshold = builtin_param_index("dyn.compressor", "threshold");
    static const ParamIndex ceiling = builtin_param_index("master.limiter", "ceiling");
    for (std::uint16_t slot = 0; slot < kSlots; ++slot) {
        (void)commands.push(cmd::SetEffectParam{cmd::ChainIndex::rack(slot), 1, threshold, value});
    }
    for (std::size_t bus = 0; bus < 2; ++bus) {
        (void)commands.push(cmd::SetEffectParam{cmd::ChainIndex::bus(bus), 0, threshold, value});
    }
    (void)commands.push(cmd::SetEffectParam{cmd::ChainIndex::master(), 1, ceiling, value / 20.0f});
}

void run_blocks(benchmark::State& state, bool soundfont, bool automated = false, bool params = false) {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    automation_on = automated;
    automation_seconds = 0.0;
    std::shared_ptr<const SoundFont> font;
    if (soundfont) {
        auto loaded = load_soundfont("/usr/share/sounds/sf2/TimGM6mb.sf2");
        if (!loaded) {
            state.SkipWithError("TimGM6mb.sf2 is not installed (timgm6mb-soundfont)");
            return;
        }
        font = *loaded;
    }
    auto commands = *SpscRing<EngineCommand>::make(kCommandRingCapacity);
    auto previews = *SpscRing<PreviewRef>::make(kPreviewRingCapacity);
    auto input = *SpscRing<float>::make(kInputRingCapacity);
    auto clock = *SpscRing<ClockMark>::make(64);
    auto released = *SpscRing<Released>::make(kReleaseRingCapacity);
    OutputSide side{font,
                    std::make_shared<PlayerStatus>(),
                    std::make_shared<RackMeters>(),
                    std::make_shared<DeviceStatus>(),
                    std::make_shared<InputShared>(),
                    std::make_shared<PreviewStart>(),
                    std::move(commands.consumer),
                    std::move(previews.consumer),
                    std::move(input.consumer),
                    std::move(clock.producer),
                    std::move(released.producer)};
    auto output = new_output_state(std::move(side), OutputFormat{2, kRate, SampleFormat::f32}, &render_graph);
    if (!output) {
        state.SkipWithError(output.error().c_str());
        return;
    }
    OutputState& out = **output;
    auto thread = new_render_thread_state();
    RenderThreadScope scope(*thread);

    for (std::uint16_t slot = 0; slot < kSlots; ++slot) {
        Owned<Instrument> source = soundfont ? soundfont_or_silence(font, kRate)
                                             : make_owned<Instrument, bench::SineSource>(110.0 * (1.0 + slot * 0.25), kRate);
        (void)commands.producer.push(cmd::SetSource{slot, std::move(source)});
        (void)commands.producer.push(cmd::SetTrackChain{slot, bench::chain_of({"eq.parametric", "dyn.compressor"}, kRate)});
    }
    (void)commands.producer.push(cmd::SetBuses{two_buses(automated)});
    for (std::uint64_t bus = 0; bus < 2; ++bus) (void)commands.producer.push(cmd::SetBusChain{bus, bench::chain_of({"dyn.compressor"}, kRate)});
    (void)commands.producer.push(cmd::SetMasterChain{bench::chain_of({"eq.parametric", "master.limiter"}, kRate)});

    std::vector<float> buffer(kBlock * 2);
    render_output_f32(out, buffer.data(), buffer.size(), 0, 0);  // applies the commands
    if (soundfont) {
        for (std::uint16_t slot = 0; slot < kSlots; ++slot) {
            out.rack->rack_midi(slot, 0, 0xC0, 48, 0);  // string ensemble: the notes hold
            out.rack->rack_note(slot, 0, static_cast<std::uint8_t>(48 + slot), 100);
        }
    }
    while (released.consumer.pop()) {
    }
    std::uint64_t time = 0;
    float value = -20.0f;
    for (auto _ : state) {
        if (params) {
            push_params(commands.producer, value);
            value = value == -20.0f ? -21.0f : -20.0f;
        }
        render_output_f32(out, buffer.data(), buffer.size(), time, 0);
        time += 1333333;
        benchmark::DoNotOptimize(buffer.data());
        while (clock.consumer.pop()) {
        }
        // The desktop side's release thread lets go of the applied records.
        while (params && released.consumer.pop()) {
        }
    }
    state.counters["rt%"] = benchmark::Counter(static_cast<double>(kBlock) / kRate / 100.0,
                                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OutputBlockSines(benchmark::State& state) {
    state.SetLabel("16 sine slots with chains, 2 buses, master chain");
    run_blocks(state, false);
}
BENCHMARK(BM_OutputBlockSines)->Unit(benchmark::kNanosecond);

void BM_OutputBlockSoundFont(benchmark::State& state) {
    state.SetLabel("16 SoundFont slots with chains, 2 buses, master chain");
    run_blocks(state, true);
}
BENCHMARK(BM_OutputBlockSoundFont)->Unit(benchmark::kNanosecond);

void BM_OutputBlockAutomated(benchmark::State& state) {
    state.SetLabel("16 sine slots with chains, 2 buses with 6 automated parameters each, master chain");
    run_blocks(state, false, true);
}
BENCHMARK(BM_OutputBlockAutomated)->Unit(benchmark::kNanosecond);

void BM_OutputBlockParamCommands(benchmark::State& state) {
    state.SetLabel("16 sine slots with chains, 2 buses, master chain, a parameter command for each chain a block");
    run_blocks(state, false, false, true);
}
BENCHMARK(BM_OutputBlockParamCommands)->Unit(benchmark::kNanosecond);

}  // namespace
