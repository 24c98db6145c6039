#include "ortle/audio/graph/delay_compensation.hpp"

#include <algorithm>

#include "ortle/audio/graph/hw_io.hpp"

namespace ortle::audio {
namespace {

bool in_mask(std::uint64_t mask, std::size_t index) { return index < 64 && ((mask >> index) & 1u) != 0; }

std::uint64_t capped(std::uint64_t latency) { return std::min<std::uint64_t>(latency, kMaxPathLatency); }

std::uint64_t latency_of_bus(const std::vector<std::uint32_t>& to_master, std::uint32_t bus) {
    return bus < to_master.size() ? to_master[bus] : 0;
}

struct SourceTotals {
    std::uint64_t main = 0;
    std::vector<std::uint64_t> sends;
};

SourceTotals totals_of(std::uint32_t own, const TrackRoute* route, const std::vector<std::uint32_t>& to_master) {
    SourceTotals totals{capped(own), {}};
    if (route == nullptr) return totals;
    if (route->output) totals.main = capped(own + latency_of_bus(to_master, *route->output));
    for (const SendRoute& send : route->sends) totals.sends.push_back(capped(own + latency_of_bus(to_master, send.bus)));
    return totals;
}

TrackDelays delays_of(const SourceTotals& totals, std::uint64_t m) {
    TrackDelays delays{new_delay_line(m - totals.main), {}};
    delays.sends.reserve(totals.sends.size());
    for (const std::uint64_t send : totals.sends) delays.sends.push_back(new_delay_line(m - send));
    return delays;
}

void add_into(std::span<const float> from, std::span<float> to, std::size_t n) {
    n = std::min({n, from.size(), to.size()});
    for (std::size_t i = 0; i < n; ++i) to[i] += from[i];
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
    plan.metronome = new_delay_line(m);
    return plan;
}

std::uint32_t pdc_reported_latency(const PdcState* plan, std::uint32_t master_chain_latency) {
    const std::uint64_t total = std::uint64_t{plan != nullptr ? plan->total : 0u} + master_chain_latency;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0x7FFFFFFF));
}

void pdc_process(TrackDelays* delays, const TrackRoute* route, BusMixer& mixer, StereoChunk pre_fader,
                 StereoChunk post_fader, std::span<float> master_left, std::span<float> master_right,
                 PdcScratch& scratch, bool feed_only, std::uint64_t feed_only_buses) {
    const std::size_t n = std::min({BusMixer::kChunk, post_fader.left.size(), post_fader.right.size()});
    const auto left = std::span(scratch.left).first(n);
    const auto right = std::span(scratch.right).first(n);
    const auto load = [&](StereoChunk chunk) {
        const std::size_t l = std::min(n, chunk.left.size());
        const std::size_t r = std::min(n, chunk.right.size());
        std::copy_n(chunk.left.begin(), l, left.begin());
        std::fill(left.begin() + static_cast<std::ptrdiff_t>(l), left.end(), 0.0f);
        std::copy_n(chunk.right.begin(), r, right.begin());
        std::fill(right.begin() + static_cast<std::ptrdiff_t>(r), right.end(), 0.0f);
    };

    if (route != nullptr) {
        for (std::size_t k = 0; k < route->sends.size(); ++k) {
            const SendRoute& send = route->sends[k];
            load(send.pre_fader ? pre_fader : post_fader);
            if (delays != nullptr && k < delays->sends.size()) delay_line_process(delays->sends[k], left, right);
            const float gain = send_gain(mixer, send);
            if (gain > 0.0f && (!feed_only || in_mask(feed_only_buses, send.bus))) {
                bus_add(mixer, send.bus, gain, left, right);
            }
        }
    }
    load(post_fader);
    if (delays != nullptr) delay_line_process(delays->main, left, right);

    if (route != nullptr && route->hardware_output) {
        if (!feed_only) hw_output_pair_add(*route->hardware_output, 1.0f, left, right);
        return;
    }
    if (route != nullptr && route->output) {
        const std::uint32_t bus = *route->output;
        if (!feed_only || in_mask(feed_only_buses, bus)) bus_add(mixer, bus, 1.0f, left, right);
        return;
    }
    if (!feed_only) {
        add_into(left, master_left, n);
        add_into(right, master_right, n);
    }
}

bool route_rack_slot(RackRouting& routing, std::size_t slot, std::span<const float> left,
                     std::span<const float> right) {
    const TrackRoute* route = routing.graph != nullptr && slot < routing.graph->slot_routes.size()
                                  ? &routing.graph->slot_routes[slot]
                                  : nullptr;
    TrackDelays* delays =
        routing.plan != nullptr && slot < routing.plan->slots.size() ? &routing.plan->slots[slot] : nullptr;
    const auto route_it = [&](bool feed_only) {
        BusMixer& mixer = *routing.mixer;
        mixer.source_key = {SourceKey::kSlot, static_cast<std::uint32_t>(slot)};
        pdc_process(delays, route, mixer, {left, right}, {left, right}, routing.master_left, routing.master_right,
                    *routing.scratch, feed_only, mixer.feed_only_buses);
        mixer.source_key = {};
    };
    if (routing.mixer == nullptr || routing.scratch == nullptr) return false;
    if (in_mask(routing.feed_only_slots, slot)) {
        route_it(true);
        return true;
    }
    if (in_mask(routing.withheld_slots, slot)) return true;
    if (route == nullptr && routing.plan == nullptr) return false;
    route_it(false);
    return true;
}

bool route_rack_slot_thunk(void* routing, std::size_t slot, std::span<const float> left,
                           std::span<const float> right) {
    return route_rack_slot(*static_cast<RackRouting*>(routing), slot, left, right);
}

void metronome_through_plan(PdcState& plan, StereoChunk click, std::span<float> master_left,
                            std::span<float> master_right, PdcScratch& scratch) {
    const std::size_t n = std::min({BusMixer::kChunk, click.left.size(), click.right.size()});
    const auto left = std::span(scratch.left).first(n);
    const auto right = std::span(scratch.right).first(n);
    std::copy_n(click.left.begin(), n, left.begin());
    std::copy_n(click.right.begin(), n, right.begin());
    delay_line_process(plan.metronome, left, right);
    add_into(left, master_left, n);
    add_into(right, master_right, n);
}

}  // namespace ortle::audio
