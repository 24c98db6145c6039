/*
 * Compiles small hand-built route and bus lists into a BusGraph and compares the result: mixing
 * order, reach masks, cleaned routes and error texts. Compiled graphs then go into the functions
 * that look for input loops, drop cues, isolate a slot, send it straight to the master or clone
 * the graph. compile_bus_graph leaves the master automation and the input sources empty, so a test
 * that needs them sets them on the compiled graph before deriving a copy. Buses, slots and audio
 * tracks are named by their index in their own list, and a reach mask has one bit per bus.
 */
#include "ortle/audio/graph/bus_graph.hpp"
#include "test_effects.hpp"
#include "test_routes.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using Sends = std::vector<std::uint32_t>;

// No output value means the master. The remaining fields of the entry keep their defaults, so a
// test case shows just the routing it is about.
BusEntry bus(std::optional<std::uint32_t> output, std::optional<std::uint16_t> hardware = std::nullopt,
             bool cue = false) {
    BusEntry b;
    b.output = output;
    b.hardware_output = hardware;
    b.cue = cue;
    return b;
}

std::vector<BusEntry> plain_buses(std::size_t n) { return std::vector<BusEntry>(n); }

// Reduces the sends to their bus indices in list order, so a test can compare which sends
// survived, and in what order, without naming their levels.
Sends send_buses(const TrackRoute& r) {
    Sends out;
    for (const SendRoute& s : r.sends) out.push_back(s.bus);
    return out;
}

using testing::kMaster;
using testing::route;

// The order behaves like a stack of buses that wait for no input. In the "freed bus" case 0, 1 and
// 2 are ready at first and 3 waits for 1: 2 is taken, then 1, which frees 3, so 3 comes next and 0
// last. Comparing the exact list pins the order among independent buses too, which the routing
// alone would leave open.
TEST(BusGraph, OrderPutsEveryBusBeforeItsOutputMostRecentlyReadiedFirst) {
    struct Case {
        std::string name;
        std::vector<BusEntry> buses;
        std::vector<std::uint32_t> order;
    };
    const std::vector<Case> cases = {
        {"two into one", {bus(2), bus(2), bus(kMaster)}, {1, 0, 2}},
        {"a chain", {bus(1), bus(2), bus(kMaster)}, {0, 1, 2}},
        {"a chain written backwards", {bus(kMaster), bus(0), bus(1)}, {2, 1, 0}},
        {"independent buses", {bus(kMaster), bus(kMaster), bus(kMaster)}, {2, 1, 0}},
        {"a freed bus goes before the waiting ones", {bus(kMaster), bus(3), bus(kMaster), bus(kMaster)}, {2, 1, 3, 0}},
        {"no buses", {}, {}},
    };
    for (const Case& c : cases) {
        const auto graph = compile_bus_graph({}, {}, c.buses);
        // A failed compile carries a message instead of a graph, so the test has to stop here
        // before it reads any field.
        ASSERT_TRUE(graph) << c.name << ": " << graph.error();
        EXPECT_EQ(graph->bus_order, c.order) << c.name;
    }
}

// A bus's mask holds its own bit and those of the buses down its output chain: bus 0 leads into
// bus 2, giving 0b0101. A slot joins the masks of its output and its sends, so slot 0 gets 0b0101
// from bus 0 and 0b1000 from its send into bus 3, 0b1101 together. The master has no bit, which
// leaves slot 1 at 0.
TEST(BusGraph, ReachMasksFollowOutputsAndSends) {
    const auto graph = compile_bus_graph({route(0, {3}), route(kMaster), route(kMaster, {1, 3})}, {route(1)},
                                         {bus(2), bus(2), bus(kMaster), bus(kMaster, std::nullopt, true)});
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->bus_reach, (std::vector<std::uint64_t>{0b0101, 0b0110, 0b0100, 0b1000}));
    EXPECT_EQ(graph->slot_reach, (std::vector<std::uint64_t>{0b1101, 0, 0b1110}));
    EXPECT_EQ(graph->audio_reach, (std::vector<std::uint64_t>{0b0110}));
    EXPECT_EQ(graph->cue_mask, 0b1000u);
    EXPECT_TRUE(graph->master_gain_points.empty());
    EXPECT_TRUE(graph->master_effect_lanes.empty());
    EXPECT_TRUE(graph->input_sources.empty());
}

// There are five buses, so 4 is the last valid index and 5, 7 and 9 lie past the list. Among the
// hardware pairs 7 is still kept, while 8, 9 and 65535 are dropped.
TEST(BusGraph, SanitisingDropsWhatCannotBeRouted) {
    const auto graph = compile_bus_graph(
        {route(1, {}, 8), route(1, {}, 3), route(5, {0, 5, 2, 9, 1}), route(kMaster, {}, 7), route(kMaster, {}, 65535)},
        {route(4, {4, 0})}, {bus(7), bus(0, 2), bus(kMaster, 9), bus(1, 9), bus(9)});
    ASSERT_TRUE(graph) << graph.error();
    const auto& slots = graph->slot_routes;
    // A pair of 8 or more is dropped and the bus output stays; a valid pair wins over the bus.
    EXPECT_EQ(slots[0].hardware_output, std::nullopt);
    EXPECT_EQ(slots[0].output, 1u);
    EXPECT_EQ(slots[1].hardware_output, 3u);
    EXPECT_EQ(slots[1].output, std::nullopt);
    // Sends past the bus list disappear; the others keep their order. A bus output past the list
    // becomes the master.
    EXPECT_EQ(slots[2].output, std::nullopt);
    EXPECT_EQ(send_buses(slots[2]), (Sends{0, 2, 1}));
    EXPECT_EQ(slots[3].hardware_output, 7u);
    EXPECT_EQ(slots[4].hardware_output, std::nullopt);
    // Index 4 is the last bus and stays valid. The send into the same bus as the output is kept as
    // well.
    EXPECT_EQ(graph->audio_routes[0].output, 4u);
    EXPECT_EQ(send_buses(graph->audio_routes[0]), (Sends{4, 0}));
    // Buses: the same rules.
    EXPECT_EQ(graph->buses[0].output, std::nullopt);
    // Bus 1 names both bus 0 and pair 2. The valid pair wins and the output is cleared.
    EXPECT_EQ(graph->buses[1].output, std::nullopt);
    EXPECT_EQ(graph->buses[1].hardware_output, 2u);
    EXPECT_EQ(graph->buses[2].hardware_output, std::nullopt);
    // Pair 9 is dropped here, so the bus output it would have replaced stays in force.
    EXPECT_EQ(graph->buses[3].output, 1u);
    EXPECT_EQ(graph->buses[3].hardware_output, std::nullopt);
    EXPECT_EQ(graph->buses[4].output, std::nullopt);
}

// The reach masks are 64 bits wide with one bit per bus, so a 65th bus would have no bit. In the
// "loop behind a bus" case bus 0 is not part of the loop but leads into it: it can be ordered,
// while 1, 2 and 3 wait for each other and the compile has to fail.
TEST(BusGraph, RefusesTooManyBusesAndOutputLoops) {
    struct Case {
        std::string name;
        std::vector<BusEntry> buses;
        std::string message;  // empty: compiles
    };
    std::vector<BusEntry> chain64;
    // Bus 63 ends the chain at the master; each earlier bus n leads into n + 1.
    for (std::uint32_t n = 0; n < 64; ++n) chain64.push_back(bus(n + 1 < 64 ? std::optional<std::uint32_t>(n + 1) : kMaster));
    const std::vector<Case> cases = {
        {"65 buses", plain_buses(65), "At most 64 buses."},
        {"64 buses", plain_buses(64), ""},
        {"64 buses in one chain", chain64, ""},
        {"a bus into itself", {bus(kMaster), bus(1)}, "A bus feeds itself through its output."},
        {"two buses into each other", {bus(1), bus(0), bus(kMaster)}, "A bus feeds itself through its output."},
        {"a loop behind a bus", {bus(1), bus(2), bus(3), bus(1)}, "A bus feeds itself through its output."},
    };
    for (const Case& c : cases) {
        const auto graph = compile_bus_graph({}, {}, c.buses);
        if (c.message.empty()) {
            EXPECT_TRUE(graph) << c.name;
        } else {
            ASSERT_FALSE(graph) << c.name;
            EXPECT_EQ(graph.error(), c.message) << c.name;
        }
    }
    // A slot at the head of the longest chain reaches all 64 buses, so every bit of the mask is
    // set, the top one included.
    const auto chain = compile_bus_graph({route(0)}, {}, chain64);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->slot_reach[0], ~std::uint64_t{0});
}

InputSource from(InputKind kind, std::uint32_t index) { return {kind, index}; }

// A loop exists when a slot listens to something its own sound arrives at. Slot 0 reaches buses 0,
// 1 and 2, so hearing bus 2 closes a loop; slot 1 reaches only bus 2 and may hear bus 0.
TEST(BusGraph, InputLoopsAreFoundAlongTheSound) {
    // Slot 0 → bus 0 → bus 1 → master, send into bus 2; slot 1 → bus 2; slot 2 → master;
    // audio track 0 → bus 1.
    const auto graph =
        compile_bus_graph({route(0, {2}), route(2), route(kMaster)}, {route(1)}, {bus(1), bus(kMaster), bus(kMaster)});
    ASSERT_TRUE(graph);
    struct Case {
        std::string name;
        InputSources sources;
        // The slot count given to the check, which may be smaller or larger than the three routes
        // in the graph.
        std::size_t slots;
        InputSources cleaned;
        // Each entry pairs the source with the index of the slot that hears it, in slot order.
        std::vector<InputLoop> loops;
    };
    // Typed as an optional source so that it can stand in the nested initialiser lists below.
    const auto none = std::optional<InputSource>();
    const std::vector<Case> cases = {
        {"a bus the slot sends into", {from(InputKind::Bus, 2)}, 3, {from(InputKind::Bus, 2)},
         {{from(InputKind::Bus, 2), 0}}},
        {"a bus down its output chain", {from(InputKind::Bus, 1)}, 3, {from(InputKind::Bus, 1)},
         {{from(InputKind::Bus, 1), 0}}},
        {"its own sound", {none, from(InputKind::Slot, 1)}, 3, {none, from(InputKind::Slot, 1)},
         {{from(InputKind::Slot, 1), 1}}},
        {"an audio track", {from(InputKind::AudioTrack, 0)}, 3, {from(InputKind::AudioTrack, 0)}, {}},
        {"a bus it does not reach", {none, from(InputKind::Bus, 0)}, 3, {none, from(InputKind::Bus, 0)}, {}},
        {"indices past their kind's count", {from(InputKind::Slot, 3), from(InputKind::AudioTrack, 1), from(InputKind::Bus, 3)},
         3, {none, none, none}, {}},
        {"cut to the slot count", {none, none, from(InputKind::Slot, 2)}, 2, {none, none}, {}},
        // Slot 1 hears slot 0, and slot 0 hears bus 2, which slot 1 outputs into.
        {"a loop through another instrument", {from(InputKind::Bus, 2), from(InputKind::Slot, 0)}, 3,
         {from(InputKind::Bus, 2), from(InputKind::Slot, 0)},
         {{from(InputKind::Bus, 2), 0}, {from(InputKind::Slot, 0), 1}}},
        // Slots past the routes still take part as nodes.
        {"a slot without a route", {none, none, none, from(InputKind::Slot, 3)}, 4,
         {none, none, none, from(InputKind::Slot, 3)}, {{from(InputKind::Slot, 3), 3}}},
    };
    for (const Case& c : cases) {
        // Cleaning and loop search are separate results: a source in a loop stays in the cleaned
        // list, while an index out of range is emptied and can form no loop.
        const InputCheck check = find_input_loops(*graph, c.sources, c.slots);
        EXPECT_EQ(check.sources, c.cleaned) << c.name;
        EXPECT_EQ(check.loops, c.loops) << c.name;
        // Attaching uses the same rules but gives one answer: a graph with the cleaned sources, or
        // the first loop found as the error.
        const auto attached = attach_input_sources(*graph, c.sources, c.slots);
        if (c.loops.empty()) {
            ASSERT_TRUE(attached) << c.name;
            EXPECT_EQ(attached->input_sources, c.cleaned) << c.name;
        } else {
            ASSERT_FALSE(attached) << c.name;
            EXPECT_EQ(attached.error(), c.loops.front()) << c.name;
        }
    }
}

TEST(BusGraph, OfflineCopyHasNoCuesAndNoMasterAutomation) {
    auto graph = compile_bus_graph({}, {}, {bus(kMaster, 1, true), bus(kMaster)});
    ASSERT_TRUE(graph);
    // Set by hand because compiling leaves these empty; without them the checks for an empty copy
    // would prove nothing.
    graph->master_gain_points = {{1.0, -6.0f, 0}};
    graph->master_effect_lanes.push_back(EffectLane{0, "drive", {{0.0, 1.0f, 0}}, {}, testing::test_param("drive")});
    graph->input_sources = {from(InputKind::Bus, 1)};
    const BusGraph copy = graph_without_cues(*graph);
    EXPECT_EQ(copy.cue_mask, 0u);
    EXPECT_FALSE(copy.buses[0].cue);
    // Losing the cue flag does not take away the hardware pair, so the bus still plays there and
    // not into the master.
    EXPECT_EQ(copy.buses[0].hardware_output, 1u);
    EXPECT_TRUE(copy.master_gain_points.empty());
    EXPECT_TRUE(copy.master_effect_lanes.empty());
    EXPECT_EQ(copy.input_sources, graph->input_sources);
    EXPECT_EQ(copy.bus_order, graph->bus_order);
    EXPECT_EQ(graph->cue_mask, 1u);  // the original is untouched
}

TEST(BusGraph, IsolatingATrackLeadsEverythingElseIntoAMutedSink) {
    // Buses: 0 a return to the master, 1 a group to the master, 2 a cue mix on pair 1, 3 a group
    // into bus 1. Slot 0 → bus 1 with a send into bus 0; slot 1 → master with sends into 0 and 3;
    // slot 2 → hardware pair 2; audio track 0 → bus 1; audio track 1 → bus 3.
    auto graph = compile_bus_graph({route(1, {0}), route(kMaster, {0, 3}), route(kMaster, {}, 2)}, {route(1), route(3)},
                                   {bus(kMaster), bus(kMaster), bus(kMaster, 1, true), bus(1)});
    ASSERT_TRUE(graph);
    graph->input_sources = {std::nullopt, from(InputKind::Bus, 0)};
    graph->master_gain_points = {{0.0, -3.0f, 0}};

    // Isolates slot 0 with counts of 4 slots and 3 audio tracks. The graph has routes for three
    // slots and two tracks, so slot 3 and track 2 must be given routes into the sink, or they
    // would play to the master by default.
    const auto isolated = graph_isolating_track(*graph, 0, 4, 3);
    ASSERT_TRUE(isolated) << isolated.error();
    // The sink is added behind the existing four buses, so their indices and the routes that use
    // them stay valid.
    const std::uint32_t sink = 4;
    ASSERT_EQ(isolated->buses.size(), 5u);
    const BusEntry& s = isolated->buses[sink];
    EXPECT_TRUE(s.muted);
    EXPECT_EQ(s.output, std::nullopt);
    EXPECT_EQ(s.gain, 1.0f);
    EXPECT_EQ(s.pan, 0.0f);
    // Slot 0 keeps its route; the other sources go into the sink, losing sends into its buses.
    const auto& slots = isolated->slot_routes;
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[0].output, 1u);
    EXPECT_EQ(send_buses(slots[0]), (Sends{0}));
    EXPECT_EQ(slots[1].output, sink);
    // Slot 0 reaches buses 0 and 1, so the send into 0 is removed. Bus 3 is not reached and its
    // send can stay.
    EXPECT_EQ(send_buses(slots[1]), (Sends{3}));
    // A hardware pair bypasses the master, so this slot needs no new route.
    EXPECT_EQ(slots[2].hardware_output, 2u);
    EXPECT_EQ(slots[3].output, sink);
    const auto& tracks = isolated->audio_routes;
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].output, sink);
    // Bus 3 is not reached by slot 0, so the track may keep it; its sound is led away one step
    // later, at the output of bus 3.
    EXPECT_EQ(tracks[1].output, 3u);
    EXPECT_EQ(tracks[2].output, sink);
    // Buses: those the slot reaches stay; the cue mix keeps its pair but is no cue; bus 3, which
    // feeds a reached bus, is led into the sink.
    EXPECT_EQ(isolated->buses[0].output, std::nullopt);
    EXPECT_EQ(isolated->buses[1].output, std::nullopt);
    EXPECT_EQ(isolated->buses[2].hardware_output, 1u);
    EXPECT_EQ(isolated->cue_mask, 0u);
    EXPECT_EQ(isolated->buses[3].output, sink);
    EXPECT_EQ(isolated->slot_reach[0], 0b00011u);
    EXPECT_EQ(isolated->input_sources, graph->input_sources);
    EXPECT_TRUE(isolated->master_gain_points.empty());

    // A slot without a route plays straight to the master.
    const auto lone = graph_isolating_track(*graph, 3, 4, 2);
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->slot_routes[3].output, std::nullopt);
    EXPECT_EQ(lone->slot_routes[3].hardware_output, std::nullopt);
    // Nothing is reached, so the other sources keep their buses and the buses that led to the
    // master lead into the sink.
    EXPECT_EQ(lone->slot_routes[0].output, 1u);
    EXPECT_EQ(send_buses(lone->slot_routes[0]), (Sends{0}));
    EXPECT_EQ(lone->slot_routes[1].output, sink);
    EXPECT_EQ(lone->buses[0].output, sink);
    EXPECT_EQ(lone->buses[1].output, sink);
    // Bus 3 may still lead into bus 1 because bus 1 now ends in the sink.
    EXPECT_EQ(lone->buses[3].output, 1u);

    // The sink would be the 65th bus, so a full graph cannot be isolated and the usual limit
    // message comes back.
    const auto full = compile_bus_graph({}, {}, plain_buses(64));
    ASSERT_TRUE(full);
    const auto refused = graph_isolating_track(*full, 0, 1, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "At most 64 buses.");
}

TEST(BusGraph, DirectRouteGoesStraightToTheMaster) {
    auto graph = compile_bus_graph({route(0, {1}), route(1, {}, 2)}, {}, {bus(kMaster), bus(kMaster)});
    ASSERT_TRUE(graph);
    graph->master_gain_points = {{0.5, -1.0f, 1}};
    graph->master_effect_lanes.push_back(EffectLane{1, "mix", {}, {}, testing::test_param("mix")});
    graph->input_sources = {std::nullopt, from(InputKind::Bus, 0)};
    // Slot 0 loses a bus output and a send, slot 1 a hardware pair, so both kinds of route are
    // covered.
    for (std::size_t slot : {0u, 1u}) {
        const BusGraph direct = graph_with_track_direct(*graph, slot);
        EXPECT_EQ(direct.slot_routes[slot].output, std::nullopt);
        EXPECT_EQ(direct.slot_routes[slot].hardware_output, std::nullopt);
        EXPECT_TRUE(direct.slot_routes[slot].sends.empty());
        EXPECT_EQ(direct.slot_reach[slot], 0u);
        // Unlike the isolated graph, this one keeps the master automation.
        EXPECT_EQ(direct.master_gain_points, graph->master_gain_points);
        EXPECT_EQ(direct.master_effect_lanes.size(), 1u);
        EXPECT_EQ(direct.input_sources, graph->input_sources);
    }
    // The other slot is untouched.
    EXPECT_EQ(graph_with_track_direct(*graph, 0).slot_routes[1].hardware_output, 2u);
    // A slot without a route changes nothing.
    EXPECT_EQ(graph_with_track_direct(*graph, 7).slot_reach, graph->slot_reach);

    // A graph that cannot be compiled comes back as it was.
    BusGraph broken;
    // Two buses that feed each other are refused by the compiler, so this graph is filled in by
    // hand, including an order to recognise it by.
    broken.buses = {bus(1), bus(0)};
    broken.slot_routes = {route(0)};
    broken.bus_order = {1, 0};
    broken.master_gain_points = {{0.0, 0.0f, 0}};
    const BusGraph copy = graph_with_track_direct(broken, 0);
    // The slot still has its old output: the change is given up as a whole, not left half made.
    EXPECT_EQ(copy.slot_routes[0].output, 0u);
    EXPECT_EQ(copy.bus_order, broken.bus_order);
    EXPECT_EQ(copy.master_gain_points, broken.master_gain_points);
}

TEST(BusGraph, CloneCopiesEveryFieldAndTheLaneValues) {
    auto graph = compile_bus_graph({route(0)}, {}, {bus(kMaster)});
    ASSERT_TRUE(graph);
    graph->buses[0].effect_lanes.push_back(EffectLane{0, "gain", {{0.0, 0.5f, 0}}, {}, testing::test_param("gain")});
    // A value other than the NaN a new lane starts with, so the check below can tell a copied
    // value from a default one.
    graph->buses[0].effect_lanes[0].last.store(0.5f);
    const BusGraph copy = clone_bus_graph(*graph);
    EXPECT_EQ(copy.slot_reach, graph->slot_reach);
    EXPECT_EQ(copy.buses[0].effect_lanes[0].points, graph->buses[0].effect_lanes[0].points);
    EXPECT_EQ(copy.buses[0].effect_lanes[0].last.load(), 0.5f);
    // NaN is unequal to every number, itself included, so this needs isnan and a plain comparison
    // would fail.
    EXPECT_TRUE(std::isnan(EffectLane{}.last.load()));
}

}  // namespace
}  // namespace ortle::audio
