// The block render of a whole song: 512-frame blocks at 48 kHz of 16 tablature tracks (a sine
// source and a parametric EQ and compressor each) playing the large benchmark song, 16 audio
// tracks (a lane clip, a parametric EQ and compressor each, with volume and pan automation), all
// sent into 4 buses with a compressor each, and a master chain of parametric EQ and limiter. The
// label gives the block's share of its 10.67 ms of real time ("rt%").

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "large_song.hpp"
#include "sine_rack.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace {

using namespace ortle::audio;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kTracks = 16;
constexpr std::size_t kBusCount = 4;

void BM_GraphBlock(benchmark::State& bench) {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    auto status = std::make_shared<PlayerStatus>();
    auto state = new_render_state(kRate, status);
    resize_hw_outputs(*state, false, kBlock);
    SourceRack rack([] { return make_owned<Instrument, bench::SineSource>(220.0, kRate); }, std::make_shared<RackMeters>());
    rack.reserve_frames(kBlock);
    for (std::size_t slot = 0; slot < kTracks; ++slot) {
        Owned<Instrument> source = make_owned<Instrument, bench::SineSource>(110.0 * (1.0 + double(slot) * 0.25), kRate);
        rack.rack_set_source(slot, source);
        Owned<EffectChain> chain = bench::chain_of({"eq.parametric", "dyn.compressor"}, kRate);
        rack.rack_set_chain(slot, chain);
    }

    const ortle::core::Song song = bench::large_song();
    (void)install_timeline(state->player, std::make_shared<const TimelinePair>(new_timeline(1, song, {}, {})));

    auto tracks = std::make_shared<AudioTrackSet>();
    auto take = std::make_shared<const std::vector<float>>(std::size_t{kRate} * 60 * 2, 0.1f);
    std::vector<TrackRoute> slot_routes, audio_routes;
    for (std::size_t i = 0; i < kTracks; ++i) {
        AudioTrackEntry track;
        track.volume_points = {RampPoint{0.0, -6.0f, 0}, RampPoint{60.0, -12.0f, 1}};
        track.pan_points = {RampPoint{0.0, -0.5f, 0}, RampPoint{60.0, 0.5f, 1}};
        tracks->tracks.push_back(track);
        tracks->lanes.push_back({AudioLaneClip{take, 0.0, 60.0, 2}});
        state->audio_chains.push_back(bench::chain_of({"eq.parametric", "dyn.compressor"}, kRate));
        slot_routes.push_back(TrackRoute{static_cast<std::uint32_t>(i % kBusCount), {}, std::nullopt});
        audio_routes.push_back(TrackRoute{static_cast<std::uint32_t>(i % kBusCount), {}, std::nullopt});
    }
    state->audio_tracks = tracks;
    auto graph = compile_bus_graph(std::move(slot_routes), std::move(audio_routes), std::vector<BusEntry>(kBusCount));
    if (!graph) {
        bench.SkipWithError(graph.error().c_str());
        return;
    }
    state->buses = std::make_shared<const BusGraph>(std::move(*graph));
    bus_mixer_fit(state->bus_mixer, kBusCount);
    for (std::size_t b = 0; b < kBusCount; ++b) {
        Owned<EffectChain> chain = bench::chain_of({"dyn.compressor"}, kRate);
        bus_set_chain(state->bus_mixer, b, chain);
    }
    state->master_chain = bench::chain_of({"eq.parametric", "master.limiter"}, kRate);
    state->player.transport.metronome_on = true;
    start_playback(state->player, 0.0, {}, rack);

    std::vector<float> left(kBlock), right(kBlock);
    render_graph(*state, rack, left, right);  // builds the compensation plan
    for (auto _ : bench) {
        render_graph(*state, rack, left, right);
        benchmark::DoNotOptimize(left.data());
    }
    // Inverted rates: elapsed time ÷ value, that is microseconds per block and the share of real time.
    const double iterations = double(bench.iterations());
    const auto per_block = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    bench.counters["us_per_block"] = benchmark::Counter(iterations * 1e-6, per_block);
    bench.counters["rt%"] = benchmark::Counter(iterations * double(kBlock) / kRate / 100.0, per_block);
    bench.SetLabel("block of " + std::to_string(kBlock) + " frames = " +
                   std::to_string(1e3 * double(kBlock) / kRate) + " ms of real time");
}
BENCHMARK(BM_GraphBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
