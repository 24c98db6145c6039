// A live effect bridge (not waiting) on a real ortle-plughost serving the test plug-in, in a chain run over
// 256-frame engine blocks at 48 kHz, beside the same chain with a built-in pass-through (the
// tuner) in the same run. "bridge_us" is the desktop side's cost of one block (the host works
// in its own process); the goal is at most 1 % of the block's budget (53.3 µs of 5333 µs):
// "budget_share" reports it as a fraction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/engine/block_deadline.hpp"
#include "ortle/base/realtime.hpp"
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
    // The pipelined mode: the desktop side's own cost, without the wait for the host.
    auto pipelined = plughost::new_realtime_effect_bridge(started->writer, 0);
    pipelined->set_wait_for_host(false);
    auto bridged = chain_of(std::move(pipelined));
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

// One or eight live effect bridges in a row, each on a host of its own serving the test plug-in,
// as the device callback drives them: on a real-time thread, one engine block per period, paced
// by the clock, inside the callback's deadline. "waiting" is the bridges' mode now (each chunk
// waits for its host's result); "never" is the earlier pipelined mode (a chunk hears the previous
// chunk's result), side by side in one run. "block_us" is the callback's cost for all of them per
// block (median, p99, max), "budget_share" the median over the period, "per_plugin_share" that
// over the count (goal: at most 5 % of a 64-frame block), and "late_share" the chunks that a host
// missed (counted late).
void HostedEffects(benchmark::State& state) {
    const int kEffects = static_cast<int>(state.range(0));
    const auto period = static_cast<std::size_t>(state.range(1));
    const bool waiting = state.range(2) != 0;
    std::string folder = (std::filesystem::temp_directory_path() / "bridge-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    std::vector<std::unique_ptr<plughost::PluginHost>> hosts;
    std::vector<std::unique_ptr<audio::Effect>> effects;
    for (int i = 0; i < kEffects; ++i) {
        auto started = plughost::start_plugin_host(TUNVALE_PLUGHOST, 4, 4096, plughost::HostOptions{.temp_folder = folder});
        if (!started) {
            state.SkipWithError(started.error().c_str());
            return;
        }
        (void)plughost::host_request(*started->host, json::Object{{"op", "load"}, {"kind", "fake"}, {"gain", 0.5}});
        auto bridge = plughost::new_realtime_effect_bridge(started->writer, 0);
        if (!waiting) bridge->set_wait_for_host(false);
        effects.push_back(std::move(bridge));
        hosts.push_back(std::move(started->host));
    }
    auto chain = audio::new_effect_chain(std::move(effects));
    (void)base::set_pro_audio_priority();
    std::vector<float> left(period, 0.25f), right(period, 0.25f);
    const double period_us = 1e6 * static_cast<double>(period) / 48000.0;
    const auto period_ns = std::chrono::nanoseconds(static_cast<std::int64_t>(period_us * 1000.0));
    const std::size_t blocks = static_cast<std::size_t>(3e6 / period_us);  // three seconds
    std::vector<double> times;
    times.reserve(blocks);
    std::uint64_t late = 0;
    for (auto _ : state) {
        for (const auto& host : hosts) late -= host->late_blocks();
        auto due = Clock::now();
        for (std::size_t b = 0; b < blocks; ++b) {
            due += period_ns;
            std::this_thread::sleep_until(due);
            const auto a = Clock::now();
            {
                const audio::BlockDeadlineScope deadline(audio::host_wait_deadline(a, period, 48000.0));
                audio::chain_process(*chain, left, right);
            }
            const auto z = Clock::now();
            times.push_back(std::chrono::duration<double, std::micro>(z - a).count());
            benchmark::DoNotOptimize(left.data());
        }
        for (const auto& host : hosts) late += host->late_blocks();
    }
    std::sort(times.begin(), times.end());
    const double chunks = static_cast<double>(times.size() * period / 64 * kEffects);
    state.counters["block_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["max_us"] = times.back();
    state.counters["budget_share"] = times[times.size() / 2] / period_us;
    state.counters["per_plugin_share"] = times[times.size() / 2] / period_us / kEffects;
    state.counters["late_share"] = static_cast<double>(late) / chunks;
    chain.reset();
    hosts.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::filesystem::remove_all(folder);
}
BENCHMARK(HostedEffects)
    ->ArgNames({"effects", "period", "waiting"})
    ->ArgsProduct({{1, 8}, {64, 256, 1024}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
