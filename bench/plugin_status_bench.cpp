// What the front end's polls of running plug-ins cost: the status list of 64 slots, each running
// the host's test plug-in in its own ortle-plughost (every host's liveness checked, the list
// sorted and written), against its 3 s poll; and one meters round trip to a running test plug-in
// (the request, the host's reply, the readings), against the 67 ms meter poll. "of_poll" is the
// share of the poll's period one call takes; the goals are at most 0.01 and 0.10.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "plugins/slots/slot_requests.hpp"
#include "plugins/slots/slot_start.hpp"
#include "plugins/slots/slot_table.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;
using Clock = std::chrono::steady_clock;

std::unique_ptr<PluginSlotTable> table_of(int slots) {
    SlotTableOptions options;
    options.host_program = [] { return base::Result<std::filesystem::path>(std::filesystem::path(TUNVALE_PLUGHOST)); };
    auto table = std::make_unique<PluginSlotTable>(options);
    for (int i = 0; i < slots; ++i) {
        const std::string key = "t-1.fx-" + std::to_string(i + 1);
        if (!sync_slot_plugins(*table, project::PluginRef{"fake", "", "", "Fake", "Tunvale", key}, 48000)) std::abort();
    }
    return table;
}

void BM_PluginStatus64Slots(benchmark::State& state) {
    auto table = table_of(64);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string json = serialize_plugin_status(plugin_status_list(*table));
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(json);
        if (json.find("crashed") != std::string::npos) state.SkipWithError("a host died");
    }
    state.counters["of_poll"] = seconds / static_cast<double>(state.iterations()) / 3.0;
}
BENCHMARK(BM_PluginStatus64Slots)->Unit(benchmark::kMicrosecond);

void BM_MetersRoundTrip(benchmark::State& state) {
    auto table = table_of(1);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto readings = plugin_meters_body(*table, "t-1.fx-1");
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!readings) state.SkipWithError(readings.error().c_str());
        benchmark::DoNotOptimize(readings);
    }
    state.counters["of_poll"] = seconds / static_cast<double>(state.iterations()) / 0.067;
}
BENCHMARK(BM_MetersRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
