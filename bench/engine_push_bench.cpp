// Pushing an unchanged song to a running engine: 64 tab tracks with kit sources of eight pads and
// chains of four effects each, so that only the mirror's comparisons run; and the arrangement's
// push of 40 audio tracks and 16 buses with chains, which rebuilds the lanes and the bus graph
// every time and compares the chains. The engine's device body drains its command ring as an
// audio thread would.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "arrange/take_lanes.hpp"
#include "audio/audio_state.hpp"
#include "audio/effect_chains.hpp"
#include "audio/input_plan.hpp"
#include "audio/sound_sources.hpp"
#include "effect_material.hpp"
#include "ortle/audio/engine/engine.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

constexpr std::size_t kTabTracks = 64;

// A device that answers at once and empties the command ring every millisecond.
std::shared_ptr<audio::Engine> draining_engine() {
    audio::DeviceBody body = [](audio::DeviceThreadStart start) {
        if (!start.reply.send(audio::DeviceStarted{"Bench output", 48000, 0, std::string("none")})) return;
        for (;;) {
            while (start.commands.pop()) {
            }
            auto stop = start.control.receive_for(std::chrono::milliseconds(1));
            if (stop || stop.error() == base::ChannelError::disconnected) return;
        }
    };
    auto engine = audio::engine_start(nullptr, {}, std::move(body));
    if (!engine) std::abort();
    return std::move(*engine);
}

using bench::four_effects;

struct Bench {
    Bench() {
        for (std::size_t i = 0; i < kTabTracks; ++i) {
            project::Kit kit;
            for (std::uint8_t p = 0; p < 8; ++p)
                kit.pads.push_back({static_cast<std::uint8_t>(36 + p), "pad.wav", {{"gain", 1.0f}}, -3.0f, 0.0f, 0});
            sources.push_back(kit);
            chains.push_back(four_effects());
        }
        for (int k = 0; k < 40; ++k) {
            project::AudioTrack track;
            track.id = "a-" + std::to_string(k + 1);
            track.name = "Audio " + std::to_string(k + 1);
            track.effects = {four_effects()[0], four_effects()[2]};
            arrangement.audio_tracks.push_back(track);
        }
        for (int m = 0; m < 16; ++m) {
            project::Bus bus;
            bus.id = "b-" + std::to_string(m + 1);
            bus.name = "Bus " + std::to_string(m + 1);
            bus.effects = {four_effects()[2]};
            arrangement.buses.push_back(bus);
        }
        for (std::size_t i = 0; i < kTabTracks; ++i) track_ids.push_back("t-" + std::to_string(i + 1));
        routings.resize(kTabTracks);
        (void)start_engine(audio, draining_engine());
        (void)push_sound_sources(audio, sources);
        (void)push_track_chain(audio, chains);
        (void)input_monitoring_plan(audio, arrangement, track_ids, routings, "/media");
    }
    ~Bench() { audio.core.lock()->engine.reset(); }

    Audio audio{with_take_lanes({})};
    std::vector<project::SoundSource> sources;
    std::vector<project::EffectChain> chains;
    project::Arrangement arrangement;
    std::vector<std::string> track_ids;
    std::vector<project::Routing> routings;
};

void BM_PushUnchangedSourcesAndChains(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(push_sound_sources(b.audio, b.sources));
        benchmark::DoNotOptimize(push_track_chain(b.audio, b.chains));
    }
}
BENCHMARK(BM_PushUnchangedSourcesAndChains)->Unit(benchmark::kMicrosecond);

void BM_PushUnchangedArrangement(benchmark::State& state) {
    Bench b;
    for (auto _ : state)
        benchmark::DoNotOptimize(input_monitoring_plan(b.audio, b.arrangement, b.track_ids, b.routings, "/media"));
}
BENCHMARK(BM_PushUnchangedArrangement)->Unit(benchmark::kMicrosecond);

}  // namespace
