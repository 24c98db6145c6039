// What fuel metering costs an add-in: one loop of about 100 million instructions (a 31-instruction
// body of integer mixing, the kind of straight-line work between two loop headers of a parser),
// run by the sandbox's engine as the module was written and as the sandbox rewrites it, in the
// same run. The goal is at most 1.5 times the unmetered time. Also: how long the 500,000,000 fuel
// of one add-in run lasts in an endless loop, and what a context of the engine costs alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addins/wasm/wasm_engine.hpp"

namespace {

using namespace ortle::desktop::wasm;

// (func (export "mix") (param $n i32) (result i32) (local $i i32) (local $x i32)
//   (loop $l
//     x = x * 1103515245 + 12345; x ^= x >> 16; x = x * 2654435761; x ^= x >> 13; x += i
//     (br_if $l (i < n after i += 1)))
//   x)
// (func (export "spin") (loop br 0))
// Made with wat2wasm and kept as bytes, so the benchmark needs no tool to run.
const std::vector<std::uint8_t> kModule = {
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x09, 0x02, 0x60, 0x01, 0x7f, 0x01, 0x7f, 0x60,
    0x00, 0x00, 0x03, 0x03, 0x02, 0x00, 0x01, 0x07, 0x0e, 0x02, 0x03, 0x6d, 0x69, 0x78, 0x00, 0x00, 0x04,
    0x73, 0x70, 0x69, 0x6e, 0x00, 0x01, 0x0a, 0x55, 0x02, 0x4b, 0x01, 0x02, 0x7f, 0x03, 0x40, 0x20, 0x02,
    0x41, 0xed, 0x9c, 0x99, 0x8e, 0x04, 0x6c, 0x41, 0xb9, 0xe0, 0x00, 0x6a, 0x21, 0x02, 0x20, 0x02, 0x41,
    0x10, 0x76, 0x20, 0x02, 0x73, 0x21, 0x02, 0x20, 0x02, 0x41, 0xb1, 0xf3, 0xdd, 0xf1, 0x79, 0x6c, 0x21,
    0x02, 0x20, 0x02, 0x41, 0x0d, 0x76, 0x20, 0x02, 0x73, 0x21, 0x02, 0x20, 0x02, 0x20, 0x01, 0x6a, 0x21,
    0x02, 0x20, 0x01, 0x41, 0x01, 0x6a, 0x22, 0x01, 0x20, 0x00, 0x49, 0x0d, 0x00, 0x0b, 0x20, 0x02, 0x0b,
    0x07, 0x00, 0x03, 0x40, 0x0c, 0x00, 0x0b, 0x0b};
constexpr int kBodyInstructions = 31;
constexpr std::uint32_t kPasses = 100'000'000 / kBodyInstructions;

std::unique_ptr<Instance> start(bool metering, std::uint64_t fuel) {
    auto engine = make_engine({.fuel = fuel, .metering = metering});
    auto module = engine->compile(kModule);
    if (!module) {
        std::fprintf(stderr, "%s\n", module.error().c_str());
        std::abort();
    }
    auto instance = engine->instantiate(**module);
    if (!instance) {
        std::fprintf(stderr, "%s\n", instance.error().c_str());
        std::abort();
    }
    return std::move(*instance);
}

void run_loop(benchmark::State& state, bool metering) {
    auto instance = start(metering, UINT64_C(1) << 62);
    const std::vector<Value> passes{Value::i32(kPasses)};
    for (auto _ : state) {
        auto results = instance->call("mix", passes);
        if (!results) state.SkipWithError(results.error().c_str());
        benchmark::DoNotOptimize(results);
    }
    state.counters["instructions"] = static_cast<double>(kPasses) * kBodyInstructions;
}

void BM_HundredMillionInstructions_Unmetered(benchmark::State& state) { run_loop(state, false); }
void BM_HundredMillionInstructions_Metered(benchmark::State& state) { run_loop(state, true); }

// One add-in run's whole fuel, burnt by an endless loop.
void BM_FiveHundredMillionFuel(benchmark::State& state) {
    for (auto _ : state) {
        auto instance = start(true, 500'000'000);
        auto spun = instance->call("spin", {});
        if (spun || spun.error() != kOutOfFuel) state.SkipWithError("spin ended");
    }
}

// A context of the engine made, the module compiled and instantiated in it, and all dropped:
// what every add-in run pays before the module does anything.
void BM_InstanceAlone(benchmark::State& state) {
    auto engine = make_engine();
    auto module = engine->compile(kModule);
    if (!module) std::abort();
    for (auto _ : state) {
        auto instance = engine->instantiate(**module);
        if (!instance) state.SkipWithError(instance.error().c_str());
        benchmark::DoNotOptimize(instance);
    }
}

}  // namespace

BENCHMARK(BM_HundredMillionInstructions_Unmetered)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HundredMillionInstructions_Metered)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FiveHundredMillionFuel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InstanceAlone)->Unit(benchmark::kMillisecond)->Iterations(20);
