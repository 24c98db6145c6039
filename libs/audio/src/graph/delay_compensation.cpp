/*
 * Works out how long each track path must wait so that sound played at the same moment meets at
 * the master in step. collect_bus_latencies sums chain latencies along the bus outputs; pdc_plan
 * adds a track's own latency for its main path and its sends, takes the largest sum as the total,
 * and gives each path a delay line for the difference. The sums are capped before the largest is
 * taken, so no difference falls below zero.
 */
#include "ortle/audio/graph/delay_compensation.hpp"

#include <algorithm>

namespace ortle::audio {
namespace {

std::uint64_t capped(std::uint64_t latency) { return std::min<std::uint64_t>(latency, kMaxPathLatency); }

std::uint64_t latency_of_bus(const std::vector<std::uint32_t>& to_master, std::uint32_t bus) {
    return bus < to_master.size() ? to_master[bus] : 0;
}

struct SourceTotals {
    std::uint64_t main = 0;
    std::vector<std::uint64_t> sends;
};

// Without a route or a bus output the main path has just the track's own latency. Sums are made in
// 64 bits, so they cannot wrap before they are capped.
SourceTotals totals_of(std::uint32_t own, const TrackRoute* route, const std::vector<std::uint32_t>& to_master) {
    SourceTotals totals{capped(own), {}};
    if (route == nullptr) return totals;
    if (route->output) totals.main = capped(own + latency_of_bus(to_master, *route->output));
    for (const SendRoute& send : route->sends) totals.sends.push_back(capped(own + latency_of_bus(to_master, send.bus)));
    return totals;
}

// m must be at least as large as each total, or the unsigned subtraction wraps; pdc_plan passes
// the maximum over all of them.
TrackDelays delays_of(const SourceTotals& totals, std::uint64_t m) {
    TrackDelays delays{new_delay_line(m - totals.main), {}};
    delays.sends.reserve(totals.sends.size());
    for (const std::uint64_t send : totals.sends) delays.sends.push_back(new_delay_line(m - send));
    return delays;
}

}  // namespace

std::vector<std::uint32_t> collect_bus_latencies(const BusGraph& graph, std::span<const std::uint32_t> bus_chain_latencies) {
    const std::size_t count = graph.buses.size();
    std::vector<std::uint32_t> to_master(count, 0);
    // Outputs only lead later in the bus order, so walking the order backwards sees every
    // bus's output before the bus itself.
    for (auto it = graph.bus_order.rbegin(); it != graph.bus_order.rend(); ++it) {
        const std::uint32_t b = *it;
        if (b >= count) continue;
        std::uint64_t latency = b < bus_chain_latencies.size() ? bus_chain_latencies[b] : 0;
        // The entry added here already covers the whole path from that bus on: a chain of 10
        // feeding a bus with a total of 20 gets 30.
        if (const auto& out = graph.buses[b].output; out && *out < count) latency += to_master[*out];
        to_master[b] = static_cast<std::uint32_t>(capped(latency));
    }
    return to_master;
}

std::uint32_t bus_latency_to_master(const BusGraph& graph, std::span<const std::uint32_t> bus_chain_latencies,
                                    std::size_t bus) {
    const std::vector<std::uint32_t> to_master = collect_bus_latencies(graph, bus_chain_latencies);
    return bus < to_master.size() ? to_master[bus] : 0;
}

std::optional<PdcState> pdc_plan(std::span<const std::uint32_t> slot_latencies,
                                 std::span<const std::uint32_t> audio_track_latencies,
                                 std::span<const std::uint32_t> bus_chain_latencies, const BusGraph& graph) {
    const auto zero = [](std::span<const std::uint32_t> list) {
        return std::all_of(list.begin(), list.end(), [](std::uint32_t l) { return l == 0; });
    };
    // With no latency anywhere there is nothing to line up, and pdc_process takes a null delays
    // pointer as no delay.
    if (zero(slot_latencies) && zero(audio_track_latencies) && zero(bus_chain_latencies)) return std::nullopt;

    const std::vector<std::uint32_t> to_master = collect_bus_latencies(graph, bus_chain_latencies);
    std::vector<SourceTotals> slots;
    std::vector<SourceTotals> tracks;
    std::uint64_t m = 0;
    const auto keep = [&m](const SourceTotals& totals) {
        m = std::max(m, totals.main);
        for (const std::uint64_t send : totals.sends) m = std::max(m, send);
    };
    for (std::size_t j = 0; j < slot_latencies.size(); ++j) {
        // Below the cap, a slot of latency 64 straight to the master and one of 0 through a bus
        // chain of 100 have totals 64 and 100, so the first waits 36 and the second 0.
        slots.push_back(totals_of(slot_latencies[j], j < graph.slot_routes.size() ? &graph.slot_routes[j] : nullptr, to_master));
        keep(slots.back());
    }
    for (std::size_t k = 0; k < audio_track_latencies.size(); ++k) {
        tracks.push_back(
            totals_of(audio_track_latencies[k], k < graph.audio_routes.size() ? &graph.audio_routes[k] : nullptr, to_master));
        keep(tracks.back());
    }

    PdcState plan;
    plan.total = static_cast<std::uint32_t>(m);
    plan.slots.reserve(slots.size());
    for (const SourceTotals& totals : slots) plan.slots.push_back(delays_of(totals, m));
    plan.audio_tracks.reserve(tracks.size());
    for (const SourceTotals& totals : tracks) plan.audio_tracks.push_back(delays_of(totals, m));
    // The click has no latency of its own, so it waits for the full total.
    plan.metronome = new_delay_line(m);
    return plan;
}

}  // namespace ortle::audio
