// A live effect bridge on a real ortle-plughost serving the test plug-in, in a chain run over
// 256-frame engine blocks at 48 kHz, beside the same chain with a built-in pass-through (the
// tuner) in the same run. "bridge_us" is the desktop side's cost of one block (the host works
// in its own process); the goal is at most 1 % of the block's budget (53.3 µs of 5333 µs):
// "budget_share" reports it as a fraction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/plughost/client/host_link.hpp"
#include "ortle/plughost/engine/bridges.hpp"

namespace {

using namespace ortle;
using Clock = std::chrono::steady_clock;

constexpr std::size_t block = 256;
constexpr double block_budget_us = 1e6 * block / 48000.0;

std::unique_ptr<audio::EffectChain> chain_of(std::unique_ptr<audio::Effect> effect) {
    std::vector<std::unique_ptr<audio::Effect>> effects;
    effects.push_back(std::move(effect));
    return audio::new_effect_chain(std::move(effects));
}

void LiveEffectBridge(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "bridge-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    auto started = plughost::start_plugin_host(TUNVALE_PLUGHOST, 4, 4096, plughost::HostOptions{.temp_folder = folder});
    if (!started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    (void)plughost::host_request(*started->host, json::Object{{"op", "load"}, {"kind", "fake"}, {"gain", 0.5}});
    auto bridged = chain_of(plughost::new_realtime_effect_bridge(started->writer, 0));
    auto builtin = chain_of(audio::new_builtin_effect("util.tuner", 48000));
    std::vector<float> left(block, 0.25f), right(block, 0.25f);
    constexpr int rounds = 100;
    double bridge_ns = 0, builtin_ns = 0;
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            const auto a = Clock::now();
            audio::chain_process(*bridged, left, right);
            const auto b = Clock::now();
            audio::chain_process(*builtin, left, right);
            const auto c = Clock::now();
            bridge_ns += std::chrono::duration<double, std::nano>(b - a).count();
            builtin_ns += std::chrono::duration<double, std::nano>(c - b).count();
            benchmark::DoNotOptimize(left.data());
            // Engine blocks come at a pace the host keeps up with; the wait is not timed.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const double n = static_cast<double>(state.iterations()) * rounds;
    state.counters["bridge_us"] = bridge_ns / n / 1000.0;
    state.counters["builtin_us"] = builtin_ns / n / 1000.0;
    state.counters["budget_share"] = bridge_ns / n / 1000.0 / block_budget_us;
    started->host.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::filesystem::remove_all(folder);
}
BENCHMARK(LiveEffectBridge)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
