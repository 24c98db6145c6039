/*
 * Checks how sound paths of unequal latency are padded to arrive together, and how a source is
 * then mixed into buses, master and hardware pairs. Plans are first examined as bare delay
 * lengths; the Routing fixture then runs pdc_process and the rack hook on real buffers. Mixing
 * adds into buffers that outlive a call, so begin() empties them before a chunk that is checked
 * from zero, while the delay lines of a plan run on. The impulse test goes through a chunk in
 * full: sources, buses, metronome, hardware outputs.
 */
#include "alloc_counter.hpp"
#include "ortle/audio/graph/delay_compensation.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "test_effects.hpp"
#include "test_routes.hpp"
#include "test_values.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using Latencies = std::vector<std::uint32_t>;
using testing::bus_to;
using testing::kMaster;
using testing::route;

BusGraph graph_of(std::vector<TrackRoute> slots, std::vector<TrackRoute> tracks, std::vector<BusEntry> buses) {
    auto graph = compile_bus_graph(std::move(slots), std::move(tracks), std::move(buses));
    EXPECT_TRUE(graph) << graph.error();
    return std::move(*graph);
}

std::vector<std::size_t> send_lengths(const TrackDelays& delays) {
    std::vector<std::size_t> out;
    for (const DelayLine& line : delays.sends) out.push_back(line.length());
    return out;
}

TEST(DelayCompensation, PlansPadEveryPathToTheLongest) {
    struct Case {
        std::string name;
        BusGraph graph;
        Latencies slots, tracks, buses;
        std::uint32_t total;
        std::vector<std::size_t> slot_main;
        std::vector<std::vector<std::size_t>> slot_sends;
        std::vector<std::size_t> track_main;
    };
    // Each length is the total minus what the path takes itself. In the second row the main path
    // takes 10 + 64 = 74 and the send 10 + 0, so the send waits 64. In the third, slot 0 passes
    // buses 0 and 1 for 30, the track takes 5 + 20 = 25 and waits 5, and slot 1 uses bus 2, which
    // has no listed latency, and waits all 30. In the last, the unrouted slot and track wait 9 − 3
    // = 6 and 9 − 1 = 8.
    const std::vector<Case> cases = {
        {"an effected track and a plain one", graph_of({}, {}, {}), {100, 0}, {}, {}, 100, {0, 100}, {{}, {}}, {}},
        {"a send to a plain return beside a slow bus", graph_of({route(0, {1})}, {}, {bus_to(kMaster), bus_to(kMaster)}),
         {10}, {}, {64, 0}, 74, {0}, {{64}}, {}},
        {"bus latencies add up along the output chain",
         graph_of({route(0), route(2)}, {route(1)}, {bus_to(1), bus_to(kMaster), bus_to(kMaster)}), {0, 0}, {5},
         {10, 20}, 30, {0, 30}, {{}, {}}, {5}},
        {"buses past the latency list add nothing", graph_of({route(2, {0})}, {}, {bus_to(kMaster), bus_to(kMaster), bus_to(kMaster)}),
         {0}, {}, {7}, 7, {7}, {{0}}, {}},
        {"sources past the routes go to the master", graph_of({route(0)}, {}, {bus_to(kMaster)}), {0, 3}, {1}, {9}, 9,
         {0, 6}, {{}, {}}, {8}},
    };
    for (const Case& c : cases) {
        const auto plan = pdc_plan(c.slots, c.tracks, c.buses, c.graph);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->total, c.total) << c.name;
        // The click has no latency of its own and goes straight to the master, so it waits the
        // full total.
        EXPECT_EQ(plan->metronome.length(), c.total) << c.name;
        ASSERT_EQ(plan->slots.size(), c.slot_main.size()) << c.name;
        for (std::size_t j = 0; j < c.slot_main.size(); ++j) {
            EXPECT_EQ(plan->slots[j].main.length(), c.slot_main[j]) << c.name << " slot " << j;
            EXPECT_EQ(send_lengths(plan->slots[j]), c.slot_sends[j]) << c.name << " slot " << j;
        }
        ASSERT_EQ(plan->audio_tracks.size(), c.track_main.size()) << c.name;
        for (std::size_t k = 0; k < c.track_main.size(); ++k) {
            EXPECT_EQ(plan->audio_tracks[k].main.length(), c.track_main[k]) << c.name << " track " << k;
        }
        // The master chain sits behind the point where the paths meet, so its latency is added on
        // top: 74 + 72 = 146 in the second row.
        EXPECT_EQ(pdc_reported_latency(&*plan, 72), c.total + 72) << c.name;
    }
}

TEST(DelayCompensation, NoPlanWithoutLatencyAndTheReportedLatencyIsTheMasterChainsAlone) {
    const BusGraph graph = graph_of({route(0, {1})}, {route(1)}, {bus_to(kMaster), bus_to(kMaster)});
    EXPECT_FALSE(pdc_plan(Latencies{0, 0}, Latencies{0}, Latencies{0, 0}, graph));
    EXPECT_FALSE(pdc_plan({}, {}, {}, graph));
    EXPECT_EQ(pdc_reported_latency(nullptr, 72), 72u);
    // Sums run from a bus down to the master: bus 0 takes 1 + 2 + 4 = 7, bus 1 takes 2 + 4 = 6 and
    // bus 2 its own 4.
    EXPECT_EQ(collect_bus_latencies(graph_of({}, {}, {bus_to(1), bus_to(2), bus_to(kMaster)}), Latencies{1, 2, 4}),
              (Latencies{7, 6, 4}));
    EXPECT_EQ(bus_latency_to_master(graph_of({}, {}, {bus_to(1), bus_to(kMaster)}), Latencies{3, 4}, 0), 7u);
    // A broken report of latency is taken as the largest compensated one.
    const auto plan = pdc_plan(Latencies{0xFFFFFFFFu, 0}, {}, {}, graph_of({}, {}, {}));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->total, kMaxPathLatency);
    // The cap bounds the padding as well as the total, so a source reporting 0xFFFFFFFF frames
    // cannot demand a delay line of that size from the others.
    EXPECT_EQ(plan->slots[1].main.length(), kMaxPathLatency);
}

// Members are built from top to bottom and destroyed in reverse: the thread state must exist
// before the scope binds it and outlive that scope, and the hold table must be there when the
// mixer is made from it.
struct Routing : ::testing::Test {
    std::unique_ptr<RenderThreadState> thread = new_render_thread_state();
    RenderThreadScope scope{*thread};
    std::shared_ptr<HoldTable> holds = std::make_shared<HoldTable>();
    BusMixer mixer = new_bus_mixer(holds, std::make_shared<BusMeters>());
    std::vector<float> master_left = std::vector<float>(64, 0.0f);
    std::vector<float> master_right = std::vector<float>(64, 0.0f);
    PdcScratch scratch;

    // Starts a 64-frame chunk without device input. Buses, hardware pairs and master are summed
    // into, so each is emptied or the previous chunk would be counted again. Delay lines and bus
    // chains are left alone, since their sound must carry on into the next chunk.
    void begin(std::size_t buses) {
        bus_mixer_fit(mixer, buses);
        clear_bus_buffers(mixer, buses, 64);
        hw_io_begin_chunk(64, {}, 0);
        std::fill(master_left.begin(), master_left.end(), 0.0f);
        std::fill(master_right.begin(), master_right.end(), 0.0f);
    }
};

TEST_F(Routing, SendsAndOutputsArriveWherePointed) {
    TrackRoute r = route(0, {1, 2});
    r.sends[0].pre_fader = true;
    r.sends[1].level = 0.5f;
    begin(3);
    const std::vector<float> pre(64, 1.0f), post(64, 0.25f);
    // The key names the source being mixed. The hold set further down applies to audio track 0 and
    // is found through this key, so it must be set before the calls that are to obey it.
    mixer.source_key = {SourceKey::kAudioTrack, 0};
    pdc_process(nullptr, &r, mixer, {pre, pre}, {post, post}, master_left, master_right, scratch, false, 0);
    EXPECT_EQ(mixer.bus_left[0][0], 0.25f);
    EXPECT_EQ(mixer.bus_left[1][0], 1.0f);    // pre-fader
    EXPECT_EQ(mixer.bus_right[2][63], 0.125f);  // post-fader at the send's level
    EXPECT_EQ(master_left[0], 0.0f);
    // No route: the master.
    pdc_process(nullptr, nullptr, mixer, {pre, pre}, {post, post}, master_left, master_right, scratch, false, 0);
    EXPECT_EQ(master_left[0], 0.25f);
    // A hardware pair.
    TrackRoute hw;
    hw.hardware_output = 5;
    pdc_process(nullptr, &hw, mixer, {pre, pre}, {post, post}, master_left, master_right, scratch, false, 0);
    std::vector<float> dev_l(64), dev_r(64);
    ASSERT_TRUE(route_hw_outputs(5, dev_l, 0, 64, dev_r));
    EXPECT_EQ(dev_r[3], 0.25f);
    // A send held at −60 dB for this track adds nothing.
    ASSERT_TRUE(set_automation_hold(*holds, {HoldKind::AudioSend, 0, 1}, HoldMode::Value, -60.0f));
    // The hold names the target bus, 1, although that send stands at position 0 of the route. Bus
    // 1 still has the 1.0 of the first call, so it is emptied before the check.
    begin(3);
    pdc_process(nullptr, &r, mixer, {pre, pre}, {post, post}, master_left, master_right, scratch, false, 0);
    EXPECT_EQ(mixer.bus_left[1][0], 0.0f);
}

TEST_F(Routing, FeedOnlyModeReachesOnlyTheFeedOnlyBuses) {
    struct Case {
        std::string name;
        TrackRoute route;
        std::uint64_t mask;
        float master, bus0, bus1;
        bool hardware;
    };
    // Master and hardware pairs stay closed in feed-only mode whatever the mask says: the hardware
    // row sets both bits and still expects just the send into bus 1. Elsewhere main output and
    // send are tested against the mask separately, so 0b10 keeps the send to bus 1 and drops the
    // output into bus 0.
    TrackRoute to_hw = route(kMaster, {1});
    to_hw.hardware_output = 0;
    for (const Case& c : {Case{"to the master", route(kMaster, {1}), 0b10, 0, 0, 1, false},
                          Case{"to a bus outside the mask", route(0, {1}), 0b10, 0, 0, 1, false},
                          Case{"to a bus in the mask", route(0, {1}), 0b01, 0, 1, 0, false},
                          Case{"to a hardware pair", to_hw, 0b11, 0, 0, 1, false}}) {
        begin(2);
        const std::vector<float> one(64, 1.0f);
        pdc_process(nullptr, &c.route, mixer, {one, one}, {one, one}, master_left, master_right, scratch, true, c.mask);
        EXPECT_EQ(master_left[0], c.master) << c.name;
        EXPECT_EQ(mixer.bus_left[0][0], c.bus0) << c.name;
        EXPECT_EQ(mixer.bus_left[1][0], c.bus1) << c.name;
        std::vector<float> dev(64);
        EXPECT_EQ(route_hw_outputs(0, dev, 0, 64, dev), c.hardware) << c.name;
    }
}

TEST_F(Routing, SilentSendsStillAdvanceTheirDelays) {
    BusGraph graph = graph_of({route(kMaster, {0})}, {}, {bus_to(kMaster)});
    graph.slot_routes[0].sends[0].level = 0.0f;
    auto plan = pdc_plan(Latencies{0}, {}, Latencies{16}, graph);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->slots[0].sends[0].length(), 0u);
    ASSERT_EQ(plan->slots[0].main.length(), 16u);
    // The other way round: the main path is the slow one, the send waits.
    graph = graph_of({route(0, {1})}, {}, {bus_to(kMaster), bus_to(kMaster)});
    // A silent send is planned like an audible one and still gets its 16 frames of delay.
    graph.slot_routes[0].sends[0].level = 0.0f;
    plan = pdc_plan(Latencies{0}, {}, Latencies{16, 0}, graph);
    ASSERT_TRUE(plan);
    DelayLine& send_line = plan->slots[0].sends[0];
    ASSERT_EQ(send_line.length(), 16u);
    begin(2);
    // Ten frames are fewer than the line's 16, so the write position ends at 10 without wrapping
    // and frame 3 is found at index 3.
    const std::vector<float> one(10, 1.0f);
    pdc_process(&plan->slots[0], &graph.slot_routes[0], mixer, {one, one}, {one, one}, master_left, master_right,
                scratch, false, 0);
    // If the line stood still while the send is silent, raising the level later would let out old
    // sound at the wrong time.
    EXPECT_EQ(send_line.position, 10u);
    EXPECT_EQ(send_line.left[3], 1.0f);
    EXPECT_EQ(mixer.bus_left[1][0], 0.0f);
    // A new plan starts with silent lines.
    const auto fresh = pdc_plan(Latencies{0}, {}, Latencies{16, 0}, graph);
    EXPECT_EQ(fresh->slots[0].sends[0].position, 0u);
    EXPECT_EQ(fresh->slots[0].sends[0].left, std::vector<float>(16, 0.0f));
}

TEST_F(Routing, RackHookRoutesWithholdsOrLeavesSlotsToTheRack) {
    const BusGraph graph = graph_of({route(0), route(kMaster)}, {}, {bus_to(kMaster)});
    RackRouting routing{&graph, nullptr, &mixer, master_left, master_right, &scratch, 0b0100, 0b1000};
    mixer.feed_only_buses = 0b1;
    const std::vector<float> one(64, 1.0f);
    // handled is what the hook returns. True tells the rack not to mix the slot itself, even if
    // nothing was routed anywhere, as with the withheld slot 3; a false there would make the slot
    // audible.
    struct Case {
        std::string name;
        std::size_t slot;
        bool handled;
        float master, bus;
    };
    for (const Case& c : {Case{"a routed slot", 0, true, 0, 1}, Case{"a slot routed to the master", 1, true, 1, 0},
                          Case{"a feed-only slot", 2, true, 0, 0}, Case{"a withheld slot", 3, true, 0, 0},
                          Case{"no route and no plan", 4, false, 0, 0}, Case{"a slot past 64", 70, false, 0, 0}}) {
        begin(1);
        EXPECT_EQ(route_rack_slot_thunk(&routing, c.slot, one, one), c.handled) << c.name;
        EXPECT_EQ(master_left[0], c.master) << c.name;
        EXPECT_EQ(mixer.bus_left[0][0], c.bus) << c.name;
    }
    // With a plan every slot is routed here, through its delay.
    auto plan = pdc_plan(Latencies{0, 0, 0, 0, 0}, {}, Latencies{4}, graph);
    // Bus 0 takes 4 frames, so the unrouted slot 4 waits 4 and starts at frame 4 of the master.
    // The hook has to claim it now, because the rack would mix it undelayed.
    routing.plan = &*plan;
    begin(1);
    EXPECT_TRUE(route_rack_slot(routing, 4, one, one));
    EXPECT_EQ(master_left[3], 0.0f);
    EXPECT_EQ(master_left[4], 1.0f);
    // A feed-only slot reaches the feed-only bus it outputs into.
    const BusGraph into_bus = graph_of({route(0), route(0), route(0)}, {}, {bus_to(kMaster)});
    // Slot 2 keeps its feed-only bit but now has a route into bus 0, which feed_only_buses marks;
    // before, it had no route and reached nothing.
    routing.graph = &into_bus;
    routing.plan = nullptr;
    begin(1);
    EXPECT_TRUE(route_rack_slot(routing, 2, one, one));
    EXPECT_EQ(mixer.bus_left[0][0], 1.0f);
    EXPECT_EQ(mixer.source_key.kind, SourceKey::kNone);
}

// Sources play one impulse each, of their own height, after their own latency; every bus chain
// delays by its latency. All of them must reach the master on the same frame.
TEST_F(Routing, ImpulsesDownEveryPathMeetOnTheSameFrame) {
    // Slot 0 (own 30) → bus 0 (20), sends into bus 1 (50) → bus 2 (5) → master.
    // Slot 1 (own 0) → master, pre-fader send into bus 2. Slot 2 (own 7) → hardware pair 1.
    // Audio track 0 (own 10) → bus 2. Audio track 1 (own 0) → bus 0, send into bus 1.
    TrackRoute slot1 = route(kMaster, {2});
    slot1.sends[0].pre_fader = true;
    TrackRoute slot2;
    slot2.hardware_output = 1;
    const BusGraph graph = graph_of({route(0, {1}), slot1, slot2}, {route(2), route(0, {1})},
                                    {bus_to(kMaster), bus_to(2), bus_to(kMaster)});
    const Latencies own_slots = {30, 0, 7};
    const Latencies own_tracks = {10, 0};
    const Latencies bus_latency = {20, 50, 5};
    // Before padding, slot 0 takes 50 through its output and 85 through its send, slot 1 takes 0
    // and 5, slot 2 takes 7, track 0 takes 15, and track 1 takes 20 and 55. The lines add what is
    // lacking to 85: 35 and 0, 85 and 80, 78, 70, 65 and 30.
    auto plan = pdc_plan(own_slots, own_tracks, bus_latency, graph);
    ASSERT_TRUE(plan);
    const std::uint32_t m = 85;  // slot 0's send: 30 + 50 + 5
    ASSERT_EQ(plan->total, m);
    bus_mixer_fit(mixer, 3);
    for (std::uint32_t b = 0; b < 3; ++b) {
        std::vector<std::unique_ptr<Effect>> effects;
        // The effect really delays by the latency given to the plan; were the two to differ, the
        // impulses would miss the common frame.
        effects.push_back(std::make_unique<testing::DelayEffect>(bus_latency[b]));
        auto chain = testing::owned_chain(std::move(effects));
        bus_set_chain(mixer, b, chain);
    }
    std::vector<float> master(256 * 2, 0.0f);
    std::vector<float> hardware(256, 0.0f);
    const std::size_t start = 10;
    // Heights: each path's arrival is counted once by giving every source a distinct power of two.
    const std::vector<float> slot_height = {1, 4, 16};
    // Heights lie four times apart to leave room for a source that arrives twice: 2 × 1 stays
    // below 4, and 2 × 4 below 16.
    const std::vector<float> track_height = {64, 256};
    for (std::size_t chunk = 0; chunk < 4; ++chunk) {
        begin(3);
        const std::size_t at = chunk * 64;
        // Builds the source's block for this chunk. The impulse sits at start + own, slot 0's at
        // 10 + 30 = 40, so all of them fall in the first chunk. The later blocks are silent but
        // must still be processed to push the delays on.
        const auto impulse = [&](std::uint32_t own, float height) {
            std::vector<float> v(64, 0.0f);
            if (start + own >= at && start + own < at + 64) v[start + own - at] = height;
            return v;
        };
        for (std::size_t j = 0; j < 3; ++j) {
            const auto s = impulse(own_slots[j], slot_height[j]);
            mixer.source_key = {SourceKey::kSlot, static_cast<std::uint32_t>(j)};
            pdc_process(&plan->slots[j], &graph.slot_routes[j], mixer, {s, s}, {s, s}, master_left, master_right,
                        scratch, false, 0);
        }
        for (std::size_t k = 0; k < 2; ++k) {
            const auto s = impulse(own_tracks[k], track_height[k]);
            mixer.source_key = {SourceKey::kAudioTrack, static_cast<std::uint32_t>(k)};
            pdc_process(&plan->audio_tracks[k], &graph.audio_routes[k], mixer, {s, s}, {s, s}, master_left,
                        master_right, scratch, false, 0);
        }
        // Runs after all sources, since a source added later would miss its bus in this chunk.
        buses_process(mixer, graph, master_left, master_right, 64);
        const auto click = impulse(0, 1024);
        metronome_through_plan(*plan, {click, click}, master_left, master_right, scratch);
        std::copy(master_left.begin(), master_left.end(), master.begin() + static_cast<std::ptrdiff_t>(at));
        std::vector<float> dev_l(64), dev_r(64);
        if (route_hw_outputs(1, dev_l, 0, 64, dev_r)) std::copy(dev_l.begin(), dev_l.end(), hardware.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Slot 0 twice (main and send), slot 1 twice, both audio tracks (track 1 twice), the click.
    const float expected = 2 * 1 + 2 * 4 + 64 + 2 * 256 + 1024;
    // The common frame is 10 + 85 = 95, in the second chunk, so delay lines and bus chains have
    // had to carry the sound across a chunk border. The sum there is 2 + 8 + 64 + 512 + 1024 =
    // 1610.
    for (std::size_t i = 0; i < 256; ++i) {
        ASSERT_FLOAT_EQ(master[i], i == start + m ? expected : 0.0f) << "frame " << i;
        ASSERT_FLOAT_EQ(hardware[i], i == start + m ? 16.0f : 0.0f) << "hardware frame " << i;
    }
    EXPECT_EQ(pdc_reported_latency(&*plan, 12), m + 12);
}

TEST_F(Routing, RoutingAllocatesNothing) {
    TrackRoute r = route(0, {1});
    // The points span the positions the loop visits, 0.0 to 0.95, so the send's level changes from
    // round to round while allocations are counted.
    r.sends[0].level_points = {{0.0, -6.0f, 0}, {1.0, 0.0f, 1}};
    const BusGraph graph = graph_of({r, route(kMaster)}, {r}, {bus_to(kMaster), bus_to(kMaster)});
    auto plan = pdc_plan(Latencies{3, 0}, Latencies{1}, Latencies{2, 9}, graph);
    ASSERT_TRUE(plan);
    RackRouting routing{&graph, &*plan, &mixer, master_left, master_right, &scratch, 0b10, 0};
    mixer.automation_on = true;
    const std::vector<float> one(64, 0.5f);
    // Brings the bus buffers to size before the counter exists; the loop then only clears them.
    begin(2);
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 20; ++i) {
        clear_bus_buffers(mixer, 2, 64);
        mixer.position = i * 0.05;
        route_rack_slot(routing, 0, one, one);
        route_rack_slot(routing, 1, one, one);
        mixer.source_key = {SourceKey::kAudioTrack, 0};
        pdc_process(&plan->audio_tracks[0], &graph.audio_routes[0], mixer, {one, one}, {one, one}, master_left,
                    master_right, scratch, false, 0);
        metronome_through_plan(*plan, {one, one}, master_left, master_right, scratch);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
