// One range edit writing 20,000 gain points over a bus lane of 20,000 (the written points fall
// between the lane's, and the edit's window is one position, so every written point is checked
// against the lane and the list ends with 40,000 points), and beside it one stable sort of
// 40,000 points of the same list: the edit should take at most three of those sorts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "ortle/project/automation/range_writes.hpp"

namespace {

using namespace ortle;

constexpr int kPoints = 20000;

project::Arrangement bus_with_lane() {
    project::Arrangement a;
    project::Bus bus;
    bus.id = "b-1";
    for (int i = 0; i < kPoints; ++i)
        bus.automation.push_back(project::BusAutomationPoint{0.01 * i, "mix", "gain", -6.0f, (i % 2) == 0});
    a.buses = {bus};
    return a;
}

std::vector<project::RangeEdit> one_edit() {
    project::RangeEdit edit{project::BusLaneRef{"b-1", "mix", "gain"}, 0.001, 0.001, {}};
    for (int i = 0; i < kPoints; ++i)
        edit.points.push_back(project::WrittenPoint{0.01 * i + 0.005, static_cast<float>(i % 60) - 50.0f, true});
    return {edit};
}

void BM_RangeEditOverBusLane(benchmark::State& state) {
    const project::Arrangement base = bus_with_lane();
    const auto edits = one_edit();
    std::vector<project::TrackSetup> setups;
    const project::EffectValueCheck no_effects = [](const project::EffectSpec&, std::string_view, float v) {
        return base::Result<float>(v);
    };
    for (auto _ : state) {
        project::Arrangement working = base;
        auto ok = project::write_automation_ranges(setups, working, {}, 0, edits, no_effects);
        benchmark::DoNotOptimize(ok);
        if (!ok || working.buses[0].automation.size() != 2 * kPoints) state.SkipWithError("the edit went wrong");
    }
}
BENCHMARK(BM_RangeEditOverBusLane)->Unit(benchmark::kMillisecond);

// The reference: a copy of the lane's 20,000 points with the 20,000 written ones appended,
// stably sorted by time.
void BM_StableSortOf40000Points(benchmark::State& state) {
    std::vector<project::BusAutomationPoint> joined = bus_with_lane().buses[0].automation;
    for (const auto& p : one_edit()[0].points) joined.push_back({p.at, "mix", "gain", p.value, p.ramp});
    for (auto _ : state) {
        auto list = joined;
        std::stable_sort(list.begin(), list.end(),
                         [](const project::BusAutomationPoint& a, const project::BusAutomationPoint& b) {
                             return a.at < b.at;
                         });
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_StableSortOf40000Points)->Unit(benchmark::kMillisecond);

}  // namespace
