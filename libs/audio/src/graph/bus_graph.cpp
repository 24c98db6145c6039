/*
 * Turns raw track routes and bus entries into a checked BusGraph and derives variants of it.
 * compile_bus_graph drops references outside the bus list, refuses output cycles, then stores a
 * processing order and masks of the buses that the sound of a track or bus can arrive at.
 * find_input_loops and attach_input_sources add a second kind of edge, slots that capture other
 * nodes, and refuse those that would feed back. The functions that isolate a track or send it
 * straight to the master edit copies of the routes and compile again, so order and masks match the
 * edited routes.
 */
#include "ortle/audio/graph/bus_graph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "graph/block_masks.hpp"
#include "ortle/audio/engine/shared_records.hpp"

namespace ortle::audio {
namespace {

using graph_detail::bit;

// Hardware pairs the engine does not write go; a bus output stays only beside no hardware pair
// and only when it names a bus of the list.
template <class Entry>
void sanitise_outputs(Entry& entry, std::size_t bus_count) {
    // The hardware pair is checked first: an entry with an unusable pair and a valid bus keeps the
    // bus, because the pair is already gone when the next line looks at it.
    if (entry.hardware_output && *entry.hardware_output >= kHardwareOutputPairs) entry.hardware_output.reset();
    if (entry.output && (*entry.output >= bus_count || entry.hardware_output)) entry.output.reset();
}

void sanitise_route(TrackRoute& route, std::size_t bus_count) {
    sanitise_outputs(route, bus_count);
    std::erase_if(route.sends, [&](const SendRoute& send) { return send.bus >= bus_count; });
}

// Indexes bus_reach without a check, so the route must already be sanitised against the same bus
// list. A send counts whatever its level.
std::uint64_t route_reach(const TrackRoute& route, const std::vector<std::uint64_t>& bus_reach) {
    std::uint64_t mask = route.output ? bus_reach[*route.output] : 0;
    for (const SendRoute& send : route.sends) mask |= bus_reach[send.bus];
    return mask;
}

}  // namespace

base::Result<BusGraph> compile_bus_graph(std::vector<TrackRoute> slot_routes, std::vector<TrackRoute> audio_routes,
                                         std::vector<BusEntry> buses) {
    if (buses.size() > kBuses) return base::fail(fmt::format("At most {} buses.", kBuses));
    const std::size_t count = buses.size();
    for (TrackRoute& route : slot_routes) sanitise_route(route, count);
    for (TrackRoute& route : audio_routes) sanitise_route(route, count);
    for (BusEntry& bus : buses) sanitise_outputs(bus, count);

    // Order: buses nothing outputs into first; a bus becomes ready once every bus that outputs
    // into it is placed. The most recently readied bus goes next.
    std::vector<std::uint32_t> in_degree(count, 0);
    for (const BusEntry& bus : buses) {
        if (bus.output) ++in_degree[*bus.output];
    }
    // With three buses where only bus 0 has an output, bus 2, the counts are 0, 0, 1. The stack
    // starts as 0, 1, so bus 1 is placed, then bus 0, which readies bus 2: the order is 1, 0, 2.
    std::vector<std::uint32_t> stack;
    for (std::uint32_t n = 0; n < count; ++n) {
        if (in_degree[n] == 0) stack.push_back(n);
    }
    std::vector<std::uint32_t> order;
    order.reserve(count);
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        order.push_back(n);
        if (const auto& out = buses[n].output; out && --in_degree[*out] == 0) stack.push_back(*out);
    }
    // Buses on a cycle, and those downstream of it, keep a count above zero and are never stacked,
    // so a short order proves a cycle. A bus that names itself is caught the same way.
    if (order.size() < count) return base::fail("A bus feeds itself through its output.");

    BusGraph graph;
    graph.bus_reach.resize(count, 0);
    for (std::size_t n = 0; n < count; ++n) {
        std::uint64_t mask = bit(n);
        // This walk ends only because cycles were refused above. Bus 0 feeding bus 2 gets a mask
        // with bits 0 and 2.
        for (auto out = buses[n].output; out; out = buses[*out].output) mask |= bit(*out);
        graph.bus_reach[n] = mask;
        if (buses[n].cue) graph.cue_mask |= bit(n);
    }
    for (const TrackRoute& route : slot_routes) graph.slot_reach.push_back(route_reach(route, graph.bus_reach));
    for (const TrackRoute& route : audio_routes) graph.audio_reach.push_back(route_reach(route, graph.bus_reach));
    graph.slot_routes = std::move(slot_routes);
    graph.audio_routes = std::move(audio_routes);
    graph.buses = std::move(buses);
    graph.bus_order = std::move(order);
    return graph;
}

// Tests each slot that captures an input: if sound leaving the slot can get back to the node it
// captures, that is a loop. Sources past slot_count are ignored, and those naming a node that does
// not exist are cleared in the returned copy.
InputCheck find_input_loops(const BusGraph& graph, const InputSources& sources, std::size_t slot_count) {
    const std::size_t slots = slot_count;
    const std::size_t tracks = graph.audio_routes.size();
    const std::size_t buses = graph.buses.size();

    InputCheck check;
    check.sources.assign(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(std::min(sources.size(), slots)));
    for (auto& entry : check.sources) {
        if (!entry) continue;
        // An unknown kind gets limit 0, so its entry is cleared here and node_of's fallback, which
        // lies outside feeds, is not used as an index.
        const std::size_t limit = entry->kind == InputKind::Slot         ? slots
                                  : entry->kind == InputKind::AudioTrack ? tracks
                                  : entry->kind == InputKind::Bus        ? buses
                                                                         : 0;
        if (entry->index >= limit) entry.reset();
    }

    // Nodes: slots, then audio tracks, then buses. Edges follow the sound.
    const std::size_t nodes = slots + tracks + buses;
    std::vector<std::vector<std::size_t>> feeds(nodes);
    const auto node_of = [&](const InputSource& source) -> std::size_t {
        switch (source.kind) {
            case InputKind::Slot: return source.index;
            case InputKind::AudioTrack: return slots + source.index;
            case InputKind::Bus: return slots + tracks + source.index;
        }
        return nodes;
    };
    const auto add_route = [&](std::size_t node, const TrackRoute& route) {
        if (route.output && *route.output < buses) feeds[node].push_back(slots + tracks + *route.output);
        for (const SendRoute& send : route.sends) {
            if (send.bus < buses) feeds[node].push_back(slots + tracks + send.bus);
        }
    };
    for (std::size_t j = 0; j < std::min(slots, graph.slot_routes.size()); ++j) add_route(j, graph.slot_routes[j]);
    for (std::size_t k = 0; k < tracks; ++k) add_route(slots + k, graph.audio_routes[k]);
    for (std::size_t b = 0; b < buses; ++b) {
        if (const auto& out = graph.buses[b].output; out && *out < buses) feeds[slots + tracks + b].push_back(slots + tracks + *out);
    }
    // Captures are edges too, so loops through several capturing slots are found: slot 0 capturing
    // slot 1 while slot 1 captures slot 0 is reported for both.
    for (std::size_t j = 0; j < check.sources.size(); ++j) {
        if (check.sources[j]) feeds[node_of(*check.sources[j])].push_back(j);
    }

    std::vector<char> visited(nodes);
    std::vector<std::size_t> pending;
    for (std::size_t j = 0; j < check.sources.size(); ++j) {
        if (!check.sources[j]) continue;
        const std::size_t source = node_of(*check.sources[j]);
        // A slot that captures itself must be caught here, since the search marks its start as
        // visited and would skip it.
        bool found = source == j;
        std::fill(visited.begin(), visited.end(), 0);
        pending.assign(1, j);
        visited[j] = 1;
        while (!found && !pending.empty()) {
            const std::size_t node = pending.back();
            pending.pop_back();
            for (const std::size_t next : feeds[node]) {
                if (visited[next]) continue;
                if (next == source) {
                    found = true;
                    break;
                }
                visited[next] = 1;
                pending.push_back(next);
            }
        }
        if (found) check.loops.push_back({*check.sources[j], static_cast<std::uint32_t>(j)});
    }
    return check;
}

// Accepts the sources as a whole or not at all: on failure the error is the loop with the lowest
// slot index, and the graph passed in is dropped.
base::Expected<BusGraph, InputLoop> attach_input_sources(BusGraph graph, const InputSources& sources,
                                                         std::size_t slot_count) {
    InputCheck check = find_input_loops(graph, sources, slot_count);
    if (!check.loops.empty()) return base::unexpected(check.loops.front());
    graph.input_sources = std::move(check.sources);
    return graph;
}

BusGraph graph_without_cues(const BusGraph& graph) {
    BusGraph copy = graph;
    for (BusEntry& bus : copy.buses) bus.cue = false;
    copy.cue_mask = 0;
    copy.master_gain_points.clear();
    copy.master_effect_lanes.clear();
    return copy;
}

// Keeps the slot's own path to the master and turns the other tracks and buses that would arrive
// there, or in a bus the slot uses, into an added muted bus. Their buses and chains still run, and
// hardware outputs stay as they are.
base::Result<BusGraph> graph_isolating_track(const BusGraph& graph, std::size_t slot, std::size_t slot_count,
                                             std::size_t audio_track_count) {
    if (graph.buses.size() >= kBuses) return base::fail(fmt::format("At most {} buses.", kBuses));
    const std::uint64_t reach = slot < graph.slot_reach.size() ? graph.slot_reach[slot] : 0;
    const auto sink = static_cast<std::uint32_t>(graph.buses.size());
    const auto reached = [&](std::uint32_t bus) { return (reach & bit(bus)) != 0; };

    std::vector<TrackRoute> slot_routes = graph.slot_routes;
    std::vector<TrackRoute> audio_routes = graph.audio_routes;
    const bool slot_had_route = slot < slot_routes.size();
    // An empty TrackRoute goes straight to the master, so tracks without an entry need one that
    // names the sink, or they would stay audible.
    if (slot_routes.size() < slot_count) slot_routes.resize(slot_count, TrackRoute{sink, {}, {}});
    if (audio_routes.size() < audio_track_count) audio_routes.resize(audio_track_count, TrackRoute{sink, {}, {}});
    if (!slot_had_route && slot < slot_routes.size()) slot_routes[slot] = TrackRoute{};

    const auto divert = [&](TrackRoute& route) {
        // An output into a bus the slot does not use is kept, since that bus is diverted below.
        // With two buses, if the slot uses bus 0 and another track goes through bus 1 into bus 0,
        // that track's route stays and bus 1 now outputs into the sink, bus 2.
        if (!route.hardware_output && (!route.output || reached(*route.output))) route.output = sink;
        std::erase_if(route.sends, [&](const SendRoute& send) { return reached(send.bus); });
    };
    for (std::size_t j = 0; j < slot_routes.size(); ++j) {
        if (j != slot) divert(slot_routes[j]);
    }
    for (TrackRoute& route : audio_routes) divert(route);

    std::vector<BusEntry> buses = graph.buses;
    for (std::uint32_t n = 0; n < buses.size(); ++n) {
        BusEntry& bus = buses[n];
        bus.cue = false;
        if (!reached(n) && !bus.hardware_output && (!bus.output || reached(*bus.output))) bus.output = sink;
    }
    BusEntry sink_bus;
    sink_bus.muted = true;
    buses.push_back(std::move(sink_bus));

    // The sink has to be in the list by now: sanitising would otherwise clear the outputs that
    // name it, and that sound would go to the master.
    auto compiled = compile_bus_graph(std::move(slot_routes), std::move(audio_routes), std::move(buses));
    if (compiled) compiled->input_sources = graph.input_sources;
    return compiled;
}

BusGraph graph_with_track_direct(const BusGraph& graph, std::size_t slot) {
    std::vector<TrackRoute> slot_routes = graph.slot_routes;
    if (slot < slot_routes.size()) slot_routes[slot] = TrackRoute{};
    auto compiled = compile_bus_graph(std::move(slot_routes), graph.audio_routes, graph.buses);
    if (!compiled) return graph;
    // Compiling builds a fresh graph from routes and buses alone, so the master automation and
    // input sources are carried over by hand.
    compiled->master_gain_points = graph.master_gain_points;
    compiled->master_effect_lanes = graph.master_effect_lanes;
    compiled->input_sources = graph.input_sources;
    return std::move(*compiled);
}

BusGraph clone_bus_graph(const BusGraph& graph) { return graph; }

}  // namespace ortle::audio
