// Rebuilding a track's chain of 16 effects through push_track_chain on a running engine: 16 hosted
// plug-in effects (the host's test plug-in, each running in its own ortle-plughost, so every
// rebuild syncs each slot and makes a new bridge on its running host) beside 16 built-in
// parametric equalisers, timed in the same run. A parameter alternates between rebuilds so that
// the chain differs from the engine's every time. "ratio" is the plug-in rebuild's time over the
// built-in one's; the goal is at most 2.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arrange/take_lanes.hpp"
#include "audio/audio_state.hpp"
#include "audio/effect_chains.hpp"
#include "effect_material.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "plugins/slots/slot_table.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;
using Clock = std::chrono::steady_clock;

constexpr int kEffects = 16;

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

project::EffectChain plugin_chain(float x) {
    project::EffectChain chain;
    for (int i = 0; i < kEffects; ++i) {
        project::EffectSpec spec = bench::effect("fx-" + std::to_string(i + 1), "plugin", {{"x", x}});
        spec.plugin = project::PluginRef{"fake", "", "", "Fake", "Tunvale", "t-1.fx-" + std::to_string(i + 1)};
        chain.push_back(std::move(spec));
    }
    return chain;
}

project::EffectChain eq_chain(float x) {
    project::EffectChain chain;
    for (int i = 0; i < kEffects; ++i)
        chain.push_back(bench::effect("fx-" + std::to_string(i + 1), "eq.parametric", {{"b2gain", x}, {"output", -1.0f}}));
    return chain;
}

std::shared_ptr<PluginSlotTable> bench_table(const std::filesystem::path& temp) {
    SlotTableOptions options;
    options.host_program = [] { return base::Result<std::filesystem::path>(std::filesystem::path(TUNVALE_PLUGHOST)); };
    options.calls = real_host_calls(plughost::HostOptions{.temp_folder = temp});
    return std::make_shared<PluginSlotTable>(std::move(options));
}

void RebuildSixteenPluginsAgainstSixteenEqs(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "slots-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    auto table = bench_table(folder);
    AudioServices services;
    services.plugins = table;
    Audio plugins_audio{with_take_lanes(std::move(services))};
    Audio eq_audio{with_take_lanes({})};
    (void)start_engine(plugins_audio, draining_engine());
    (void)start_engine(eq_audio, draining_engine());
    // Every host starts before the timing.
    const auto warnings = push_track_chain(plugins_audio, {plugin_chain(0.0f)});
    if (!warnings.empty()) {
        state.SkipWithError(warnings.front().c_str());
        return;
    }
    (void)push_track_chain(eq_audio, {eq_chain(0.0f)});

    double plugin_ns = 0, eq_ns = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const float x = static_cast<float>(rounds % 2 + 1);
        const auto a = Clock::now();
        benchmark::DoNotOptimize(push_track_chain(plugins_audio, {plugin_chain(x)}));
        const auto b = Clock::now();
        benchmark::DoNotOptimize(push_track_chain(eq_audio, {eq_chain(x)}));
        const auto c = Clock::now();
        plugin_ns += std::chrono::duration<double, std::nano>(b - a).count();
        eq_ns += std::chrono::duration<double, std::nano>(c - b).count();
        ++rounds;
    }
    state.counters["plugin_us"] = plugin_ns / 1000.0 / static_cast<double>(rounds);
    state.counters["eq_us"] = eq_ns / 1000.0 / static_cast<double>(rounds);
    state.counters["ratio"] = eq_ns > 0 ? plugin_ns / eq_ns : 0.0;
    plugins_audio.core.lock()->engine.reset();
    eq_audio.core.lock()->engine.reset();
    table->reset_slots_for_document({});
    std::filesystem::remove_all(folder);
}
BENCHMARK(RebuildSixteenPluginsAgainstSixteenEqs)->Unit(benchmark::kMicrosecond);

}  // namespace
