/*
 * Feeds constant signals into a BusMixer and checks what comes out at the master, hardware pairs,
 * meters, sidechain taps and instrument inputs. A chunk has a fixed order: fit the mixer to the
 * graph, clear the bus buffers, begin the hardware chunk, add input to the buses, then process
 * them. Holds and meters are shared between fixture and mixer, so a test can set a hold or read a
 * peak from outside. The hardware, tap and input functions take no mixer and work on the
 * render-thread state that the fixture binds.
 */
#include "alloc_counter.hpp"
#include "ortle/audio/graph/automation.hpp"
#include "ortle/audio/graph/bus_mixer.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "test_effects.hpp"
#include "test_routes.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::GainEffect;
using testing::RecordingEffect;

using testing::bus_to;
using testing::kMaster;
using testing::kNaN;

// Compiles without slots or audio tracks, since these tests put sound into the buses directly with
// bus_add.
BusGraph graph_of(std::vector<BusEntry> buses) {
    auto graph = compile_bus_graph({}, {}, std::move(buses));
    EXPECT_TRUE(graph);
    return std::move(*graph);
}

// A mixer on a bound render-thread state, with its own holds and meters.
struct MixerFixture : ::testing::Test {
    // The order of the members matters. The state must exist before the scope binds it, and
    // because members are destroyed in reverse, the scope ends before the state goes away. Holds
    // and meters likewise come before the mixer that is built from them. GoogleTest makes a new
    // fixture for each test, so nothing carries over between tests.
    std::unique_ptr<RenderThreadState> thread = new_render_thread_state();
    RenderThreadScope scope{*thread};
    std::shared_ptr<HoldTable> holds = std::make_shared<HoldTable>();
    std::shared_ptr<BusMeters> meters = std::make_shared<BusMeters>();
    BusMixer mixer = new_bus_mixer(holds, meters);
    std::vector<float> master_left = std::vector<float>(64, 0.0f);
    std::vector<float> master_right = std::vector<float>(64, 0.0f);

    // Runs one whole chunk with a constant input on one bus. The mixer is fitted first so that the
    // buffers exist when they are cleared, and the master is zeroed so that the result holds this
    // chunk alone. Repeated calls keep the mixer's chains, automation settings and taps.
    void chunk(const BusGraph& graph, float input, std::size_t bus = 0, std::size_t frames = 64) {
        bus_mixer_fit(mixer, graph.buses.size());
        clear_bus_buffers(mixer, graph.buses.size(), frames);
        std::fill(master_left.begin(), master_left.end(), 0.0f);
        std::fill(master_right.begin(), master_right.end(), 0.0f);
        hw_io_begin_chunk(frames, {}, 0);
        const std::vector<float> in(frames, input);
        // Both sides get the same signal, so a difference between left and right in the result
        // comes from the pan or the chain.
        bus_add(mixer, bus, 1.0f, in, in);
        buses_process(mixer, graph, master_left, master_right, frames);
    }
};

// The angle is (pan + 1) · π/4, and each side is its cosine or sine times √2. In the centre both
// are 0.7071 · 1.4142 = 1. For pan 0.5 the angle is 1.5 · π/4, which gives about 0.541 on the left
// and 1.307 on the right. A pan of −3 is limited to −1, and NaN counts as the centre, so a gain of
// 2 arrives unchanged on both sides.
TEST_F(MixerFixture, PanLawIsUnityInTheCentreAndMinusThreeDecibelsPerSide) {
    struct Case {
        float pan;
        float gain;
        float left;
        float right;
    };
    const float half_angle_l = std::cos(1.5f * 0.7853982f) * 1.4142135f;
    const float half_angle_r = std::sin(1.5f * 0.7853982f) * 1.4142135f;
    for (const Case c : {Case{-1.0f, 1.0f, 1.4142135f, 0.0f}, Case{0.0f, 1.0f, 1.0f, 1.0f}, Case{1.0f, 0.5f, 0.0f, 0.7071068f},
                         Case{0.5f, 1.0f, half_angle_l, half_angle_r}, Case{-3.0f, 1.0f, 1.4142135f, 0.0f},
                         Case{kNaN, 2.0f, 2.0f, 2.0f}}) {
        const BusGraph graph = graph_of({bus_to(kMaster, c.gain, c.pan)});
        chunk(graph, 1.0f);
        EXPECT_NEAR(master_left[0], c.left, 1e-6f) << c.pan;
        EXPECT_NEAR(master_right[63], c.right, 1e-6f) << c.pan;
    }
    // The squares of both sides add up to 2, as in the centre, so panning keeps the power
    // constant.
    EXPECT_NEAR(half_angle_l * half_angle_l + half_angle_r * half_angle_r, 2.0f, 1e-5f);
}

// Points give decibels and replace the bus's own gain; they do not multiply it. With a static gain
// of 0.5, a point at −6 dB gives 0.501 and not 0.25. Ramps run in decibels too: from −12 dB at 0
// to 0 dB at 2, position 1 gives −6 dB. The last number of a point is 1 for a ramp onto it and 0
// for a step at its time.
TEST_F(MixerFixture, GainAndPanAutomationFollowThePositionInDecibels) {
    struct Case {
        std::string name;
        std::vector<RampPoint> gain;
        std::vector<RampPoint> pan;
        bool automation;
        double position;
        float left;
        float right;
    };
    // About 0.50119, close to the static gain of 0.5 but well outside the tolerance of 1e-6, so
    // the cases still tell automation and static gain apart.
    const float minus6 = std::pow(10.0f, -6.0f / 20.0f);
    const std::vector<Case> cases = {
        {"static without points", {}, {}, true, 1.0, 0.5f, 0.5f},
        {"before the first point", {{2.0, -6.0f, 0}}, {}, true, 1.0, 0.5f, 0.5f},
        {"at a point", {{1.0, -6.0f, 0}}, {}, true, 1.0, minus6, minus6},
        {"automation off", {{0.0, -6.0f, 0}}, {}, false, 1.0, 0.5f, 0.5f},
        {"−60 dB is silence", {{0.0, -60.0f, 0}}, {}, true, 1.0, 0.0f, 0.0f},
        {"below −60 dB is silence", {{0.0, -90.0f, 0}}, {}, true, 1.0, 0.0f, 0.0f},
        {"−59.9 dB is not", {{0.0, -59.9f, 0}}, {}, true, 1.0, 0.0010116f, 0.0010116f},
        {"a NaN point is silence", {{0.0, kNaN, 0}}, {}, true, 1.0, 0.0f, 0.0f},
        {"half way up a ramp", {{0.0, -12.0f, 0}, {2.0, 0.0f, 1}}, {}, true, 1.0, minus6, minus6},
        {"a step holds until the next point", {{0.0, -12.0f, 0}, {2.0, 0.0f, 0}}, {}, true, 1.999, 0.2511886f, 0.2511886f},
        {"a ramp onto a point at the same time steps", {{1.0, -12.0f, 0}, {1.0, 0.0f, 1}}, {}, true, 1.0, 1.0f, 1.0f},
        {"pan automation", {}, {{0.0, -1.0f, 0}}, true, 5.0, 0.5f * 1.4142135f, 0.0f},
    };
    for (const Case& c : cases) {
        // The static gain of 0.5 is what a case must show when automation gives no value.
        BusEntry b = bus_to(kMaster, 0.5f);
        b.gain_points = c.gain;
        b.pan_points = c.pan;
        const BusGraph graph = graph_of({b});
        mixer.automation_on = c.automation;
        mixer.position = c.position;
        chunk(graph, 1.0f);
        EXPECT_NEAR(master_left[10], c.left, 1e-6f) << c.name;
        EXPECT_NEAR(master_right[10], c.right, 1e-6f) << c.name;
    }
}

// Gain and pan are held separately, each in one of three modes: Release leaves the parameter to
// automation, Value sets it, and Off falls back to the static mix of the bus even though
// automation points exist.
TEST_F(MixerFixture, HoldsWinOverAutomationAndStaticFallsBackToTheMix) {
    BusEntry b = bus_to(kMaster, 0.5f, 0.0f);
    b.gain_points = {{0.0, -20.0f, 0}};
    b.pan_points = {{0.0, 0.5f, 0}};
    const BusGraph graph = graph_of({b});
    mixer.automation_on = true;
    struct Case {
        std::string name;
        HoldMode gain_mode;
        float gain;
        HoldMode pan_mode;
        float pan;
        float left;
        float right;
    };
    const float minus6 = std::pow(10.0f, -6.0f / 20.0f);
    // Pan 0.5 as in the pan law, times 0.1 for the −20 dB of the gain automation.
    const float auto_l = std::cos(1.5f * 0.7853982f) * 1.4142135f * 0.1f;
    const float auto_r = std::sin(1.5f * 0.7853982f) * 1.4142135f * 0.1f;
    const std::vector<Case> cases = {
        {"no hold: automation", HoldMode::Release, 0, HoldMode::Release, 0, auto_l, auto_r},
        {"held gain, automated pan", HoldMode::Value, -6.0f, HoldMode::Release, 0, auto_l / 0.1f * minus6,
         auto_r / 0.1f * minus6},
        {"static answers give the bus's own mix", HoldMode::Off, 0, HoldMode::Off, 0, 0.5f, 0.5f},
        {"a held pan is limited", HoldMode::Off, 0, HoldMode::Value, 5.0f, 0.0f, 0.5f * 1.4142135f},
        {"a held −60 dB is silence", HoldMode::Value, -60.0f, HoldMode::Off, 0, 0.0f, 0.0f},
        {"a held NaN is silence", HoldMode::Value, kNaN, HoldMode::Off, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Both holds are set in each round, because the table is shared by all cases and would
        // otherwise keep the mode of the one before.
        ASSERT_TRUE(set_automation_hold(*holds, {HoldKind::Bus, 0, kHoldVolume}, c.gain_mode, c.gain));
        ASSERT_TRUE(set_automation_hold(*holds, {HoldKind::Bus, 0, kHoldPan}, c.pan_mode, c.pan));
        chunk(graph, 1.0f);
        EXPECT_NEAR(master_left[0], c.left, 1e-6f) << c.name;
        EXPECT_NEAR(master_right[0], c.right, 1e-6f) << c.name;
    }
    // Another bus's hold changes nothing here.
    clear_automation_holds(*holds);
    // The graph has just bus 0, so this hold would silence the output if the bus index were
    // ignored.
    ASSERT_TRUE(set_automation_hold(*holds, {HoldKind::Bus, 1, kHoldVolume}, HoldMode::Value, -60.0f));
    chunk(graph, 1.0f);
    EXPECT_NEAR(master_left[0], auto_l, 1e-6f);
}

// A hold wins over automation, and automation over the level. The exception is a send with level 0
// and no points: it stays at 0 even when held at 0 dB, while the same send with points follows the
// hold and reaches 1. Without a source key no hold can be looked up, so automation decides and
// gives −6 dB.
TEST_F(MixerFixture, SendGainTakesHoldThenAutomationThenLevel) {
    struct Case {
        std::string name;
        SourceKey key;
        float level;
        std::vector<RampPoint> points;
        bool automation;
        std::optional<HoldMode> hold;  // on (key's kind, key's index, bus 3)
        float held;
        float gain;
    };
    const SourceKey slot2{SourceKey::kSlot, 2};
    const SourceKey track2{SourceKey::kAudioTrack, 2};
    const float minus6 = std::pow(10.0f, -6.0f / 20.0f);
    const float minus12 = std::pow(10.0f, -12.0f / 20.0f);
    const std::vector<Case> cases = {
        {"level", slot2, 0.25f, {}, true, std::nullopt, 0, 0.25f},
        {"automation", slot2, 0.25f, {{0.0, -6.0f, 0}}, true, std::nullopt, 0, minus6},
        {"automation off", slot2, 0.25f, {{0.0, -6.0f, 0}}, false, std::nullopt, 0, 0.25f},
        {"before the first point", slot2, 0.25f, {{9.0, -6.0f, 0}}, true, std::nullopt, 0, 0.25f},
        {"automation at −60 dB", slot2, 0.25f, {{0.0, -60.0f, 0}}, true, std::nullopt, 0, 0.0f},
        {"held", slot2, 0.25f, {{0.0, -6.0f, 0}}, true, HoldMode::Value, -12.0f, minus12},
        {"held on an audio track", track2, 0.25f, {}, true, HoldMode::Value, -12.0f, minus12},
        {"static answer", slot2, 0.25f, {{0.0, -6.0f, 0}}, true, HoldMode::Off, 0, 0.25f},
        {"a silent send stays silent while held", slot2, 0.0f, {}, true, HoldMode::Value, 0.0f, 0.0f},
        {"a silent send with points is held", slot2, 0.0f, {{0.0, -60.0f, 0}}, true, HoldMode::Value, 0.0f, 1.0f},
        {"no source key ignores holds", SourceKey{}, 0.25f, {{0.0, -6.0f, 0}}, true, HoldMode::Value, -12.0f, minus6},
    };
    for (const Case& c : cases) {
        clear_automation_holds(*holds);
        // Slots and audio tracks have separate kinds of hold, so slot 2 and audio track 2 can be
        // held independently although their index is the same.
        const HoldKind kind = c.key.kind == SourceKey::kAudioTrack ? HoldKind::AudioSend : HoldKind::TrackSend;
        if (c.hold) {
            ASSERT_TRUE(set_automation_hold(*holds, {kind, c.key.index, 3}, *c.hold, c.held));
        }
        // A hold for another bus or another track never applies.
        ASSERT_TRUE(set_automation_hold(*holds, {kind, c.key.index, 4}, HoldMode::Value, -40.0f));
        // −40 dB is a gain of 0.01, which no case expects, so a hold picked up by mistake shows at
        // once.
        ASSERT_TRUE(set_automation_hold(*holds, {kind, c.key.index + 1, 3}, HoldMode::Value, -40.0f));
        mixer.source_key = c.key;
        mixer.automation_on = c.automation;
        mixer.position = 1.0;
        const SendRoute send{c.points, 3, c.level, false};
        EXPECT_NEAR(send_gain(mixer, send), c.gain, 1e-6f) << c.name;
    }
}

// A lane sends its value when it differs from the last one sent, or when the chain is new. "drive"
// runs from 0.25 at 0 to 0.75 at 2, so it gives 0.5 at position 1 and 0.625 at 1.5, while "tone"
// stays at 3 and is sent once. "late" has no value before its first point at 5, and "nowhere"
// names an effect index past the two in the chain; neither sends anything here.
TEST_F(MixerFixture, LanesSendChangedValuesAndEverythingAfterANewChain) {
    BusEntry b = bus_to(kMaster);
    b.effect_lanes.push_back(
        EffectLane{0, "drive", {{0.0, 0.25f, 0}, {2.0, 0.75f, 1}}, {}, testing::test_param("drive")});
    b.effect_lanes.push_back(EffectLane{1, "tone", {{0.0, 3.0f, 0}}, {}, testing::test_param("tone")});
    b.effect_lanes.push_back(EffectLane{0, "late", {{5.0, 1.0f, 0}}, {}, testing::test_param("late")});
    b.effect_lanes.push_back(EffectLane{7, "nowhere", {{0.0, 1.0f, 0}}, {}, testing::test_param("nowhere")});
    const BusGraph graph = graph_of({b});
    mixer.tempo = 128.0f;
    auto first = std::make_unique<RecordingEffect>();
    auto second = std::make_unique<RecordingEffect>();
    // Raw pointers are kept because the chain takes over the effects. They stay valid as long as
    // that chain lives, in the mixer or later back in the test.
    RecordingEffect* a = first.get();
    RecordingEffect* c = second.get();
    std::vector<std::unique_ptr<Effect>> list;
    list.push_back(std::move(first));
    list.push_back(std::move(second));
    auto chain = testing::owned_chain(std::move(list));
    bus_mixer_fit(mixer, 1);
    // The chain is swapped with the one in the mixer and the caller's variable receives the old
    // one, here an empty one. Setting it also passes on the mixer's tempo, so that has to be set
    // beforehand.
    bus_set_chain(mixer, 0, chain);
    EXPECT_FALSE(chain);  // no chain was there before
    EXPECT_EQ(a->tempo, 128.0f);
    // One bit per bus: bit 0 marks bus 0 as having a chain that has not received its lane values
    // yet.
    EXPECT_EQ(mixer.chain_dirty, 1u);

    mixer.automation_on = true;
    mixer.position = 1.0;
    chunk(graph, 0.0f);
    using Call = RecordingEffect::ParamCall;
    EXPECT_EQ(a->param_calls, (std::vector<Call>{{"drive", 0.5f}}));
    EXPECT_EQ(c->param_calls, (std::vector<Call>{{"tone", 3.0f}}));
    // The next processed chunk sent the lane values and cleared the mark.
    EXPECT_EQ(mixer.chain_dirty, 0u);
    chunk(graph, 0.0f);  // nothing changed: nothing sent
    EXPECT_EQ(a->param_calls.size(), 1u);
    mixer.position = 1.5;
    chunk(graph, 0.0f);
    EXPECT_EQ(a->param_calls.back(), (Call{"drive", 0.625f}));
    EXPECT_EQ(c->param_calls.size(), 1u);
    mixer.automation_on = false;
    // Position 6 lies past the first point of "late", so a value would be due there; with
    // automation off nothing is sent.
    mixer.position = 6.0;
    chunk(graph, 0.0f);
    EXPECT_EQ(a->param_calls.size(), 2u);

    // A new chain gets every lane that has a value, even unchanged ones.
    mixer.automation_on = true;
    // The same position as the last values sent, so the calls below can come from the new chain
    // alone and not from a changed value.
    mixer.position = 1.5;
    auto again = testing::owned_chain([] {
        std::vector<std::unique_ptr<Effect>> l;
        l.push_back(std::make_unique<RecordingEffect>());
        l.push_back(std::make_unique<RecordingEffect>());
        return l;
    }());
    // Taken before the swap, because afterwards this variable holds the old chain.
    auto* fresh_a = static_cast<RecordingEffect*>(again->effects[0].get());
    auto* fresh_c = static_cast<RecordingEffect*>(again->effects[1].get());
    bus_set_chain(mixer, 0, again);
    // Handing the old chain back leaves it to the caller to destroy, so the swap itself does not
    // have to free memory on the render thread.
    EXPECT_EQ(again.get()->effects[0].get(), a);  // the old chain comes back to the caller
    chunk(graph, 0.0f);
    EXPECT_EQ(fresh_a->param_calls, (std::vector<Call>{{"drive", 0.625f}}));
    EXPECT_EQ(fresh_c->param_calls, (std::vector<Call>{{"tone", 3.0f}}));

    // Buses from 64 on are refused.
    auto extra = testing::owned_chain({});
    // A refused chain stays with the caller, and the list of chains does not grow.
    bus_set_chain(mixer, 64, extra);
    EXPECT_TRUE(extra);
    EXPECT_EQ(mixer.bus_chains.size(), 1u);
}

// Bus 0 halves its input and passes 0.5 on to bus 1, which also hears 0.25 directly. The chain
// doubles the sum of 0.75 to 1.5. This holds only if bus 0 is mixed before bus 1; in the other
// order its 0.5 would come too late. Bus 2 goes to its hardware pair, so it does not appear in the
// master.
TEST_F(MixerFixture, BusesMixInGraphOrderToBusesHardwarePairsAndTheMaster) {
    // Bus 0 → bus 1 → master, bus 2 → hardware pair 1; bus 1's chain doubles what it hears.
    BusEntry to_hw = bus_to(kMaster, 0.5f);
    to_hw.hardware_output = 1;
    const BusGraph graph = graph_of({bus_to(1, 0.5f), bus_to(kMaster), to_hw});
    bus_mixer_fit(mixer, 3);
    auto doubling = testing::owned_chain([] {
        std::vector<std::unique_ptr<Effect>> l;
        l.push_back(std::make_unique<GainEffect>(2.0f));
        return l;
    }());
    bus_set_chain(mixer, 1, doubling);
    clear_bus_buffers(mixer, 3, 64);
    hw_io_begin_chunk(64, {}, 0);
    const std::vector<float> one(64, 1.0f);
    bus_add(mixer, 0, 1.0f, one, one);
    bus_add(mixer, 1, 0.25f, one, one);
    bus_add(mixer, 2, 1.0f, one, one);
    buses_process(mixer, graph, master_left, master_right, 64);
    EXPECT_FLOAT_EQ(master_left[5], (0.5f + 0.25f) * 2.0f);
    EXPECT_FLOAT_EQ(master_right[5], 1.5f);
    // Filled with −1 so that samples left untouched would show up.
    std::vector<float> dev_l(64, -1.0f);
    std::vector<float> dev_r(64, -1.0f);
    ASSERT_TRUE(route_hw_outputs(1, dev_l, 0, 64, dev_r));
    EXPECT_FLOAT_EQ(dev_l[63], 0.5f);
    EXPECT_FLOAT_EQ(dev_r[0], 0.5f);
    // No bus wrote to pair 0 in this chunk, and the return value says so.
    EXPECT_FALSE(route_hw_outputs(0, dev_l, 0, 64, dev_r));
    // Meters: the peak after gain and pan, per side.
    EXPECT_FLOAT_EQ(meters->cells[0].take(), 0.5f);
    // Each bus has two cells, left then right: cell 2 is the left side of bus 1 and cell 5 the
    // right side of bus 2. The 1.5 includes the doubling by the chain.
    EXPECT_FLOAT_EQ(meters->cells[2].take(), 1.5f);
    EXPECT_FLOAT_EQ(meters->cells[5].take(), 0.5f);
}

// The effect adds 1 to its input. With 0.25 going in, the master hears 1.25 while the tap still
// gives 0.25, so the tap lies before the chain.
TEST_F(MixerFixture, TapHearsTheBusBeforeItsChainAndFeedOnlyBusesTapSilence) {
    const BusGraph graph = graph_of({bus_to(kMaster), bus_to(kMaster)});
    bus_mixer_fit(mixer, 2);
    auto offset = testing::owned_chain([] {
        std::vector<std::unique_ptr<Effect>> l;
        l.push_back(std::make_unique<RecordingEffect>(1.0f));
        return l;
    }());
    bus_set_chain(mixer, 0, offset);
    // A chunk of 32 frames, shorter than the 64 read below, to show what a tap gives past its end.
    chunk(graph, 0.25f, 0, 32);
    std::vector<float> key_l(64, -1.0f);
    std::vector<float> key_r(64, -1.0f);
    sidechain_tap_read(0, key_l, key_r, 64);
    EXPECT_EQ(key_l[0], 0.25f);
    EXPECT_EQ(key_r[63], 0.25f);  // past the 32 written samples the last one is held
    EXPECT_FLOAT_EQ(master_left[0], 1.25f);
    sidechain_tap_read(1, key_l, key_r, 64);  // written with silence
    EXPECT_EQ(key_l[0], 0.0f);
    // Both an unwritten tap and an index past the last tap read as silence, so a reader needs no
    // check of its own.
    sidechain_tap_read(40, key_l, key_r, 64);  // never written
    EXPECT_EQ(key_r[10], 0.0f);
    key_l.assign(64, -1.0f);
    sidechain_tap_read(64, key_l, key_r, 16);  // no such tap: silence, only `frames` samples
    EXPECT_EQ(key_l[15], 0.0f);
    EXPECT_EQ(key_l[16], -1.0f);

    // A reader before this chunk's bus mixing (a track effect) hears the previous chunk.
    clear_bus_buffers(mixer, 2, 16);
    // Clearing the bus buffers does not touch the taps, so the read below still gives 0.25 from
    // the earlier chunk. The new 0.5 appears once the buses have been processed.
    const std::vector<float> half(16, 0.5f);
    bus_add(mixer, 0, 1.0f, half, half);
    sidechain_tap_read(0, key_l, key_r, 4);
    EXPECT_EQ(key_l[0], 0.25f);
    buses_process(mixer, graph, master_left, master_right, 16);
    sidechain_tap_read(0, key_l, key_r, 4);
    EXPECT_EQ(key_l[0], 0.5f);

    // Bit 0 marks bus 0 as feed-only. Its input is still 0.5, but neither the tap nor the master
    // gets it.
    mixer.feed_only_buses = 0b01;
    chunk(graph, 0.5f, 0, 16);
    sidechain_tap_read(0, key_l, key_r, 4);
    EXPECT_EQ(key_l[3], 0.0f);  // a feed-only bus's tap is silence
    EXPECT_EQ(master_left[0], 0.0f);
}

// Muting acts at the end of the bus. The chain still runs once, the tap gets the 0.5 from before
// it and the instrument input the 1.5 from after it, while master and meter stay at 0. Other
// listeners can therefore go on using a muted bus.
TEST_F(MixerFixture, MutedBusStillRunsItsChainTapAndInputsButReachesNothing) {
    BusEntry muted = bus_to(kMaster);
    muted.muted = true;
    BusGraph graph = graph_of({muted});
    graph.input_sources = {InputSource{InputKind::Bus, 0}};
    // Tells the render-thread state which sources to record; it comes before the first
    // inst_input_begin.
    inst_input_setup(graph.input_sources);
    bus_mixer_fit(mixer, 1);
    auto recorder = std::make_unique<RecordingEffect>(1.0f);
    // The address is taken before the effect is moved into the chain.
    RecordingEffect* seen = recorder.get();
    auto chain = testing::owned_chain([&] {
        std::vector<std::unique_ptr<Effect>> l;
        l.push_back(std::move(recorder));
        return l;
    }());
    bus_set_chain(mixer, 0, chain);
    inst_input_begin();
    chunk(graph, 0.5f);
    EXPECT_EQ(seen->blocks.size(), 1u);
    EXPECT_EQ(master_left[0], 0.0f);
    EXPECT_EQ(meters->cells[0].take(), 0.0f);
    std::vector<float> key_l(4), key_r(4);
    sidechain_tap_read(0, key_l, key_r, 4);
    EXPECT_EQ(key_l[0], 0.5f);
    // The recorded bus sound is read after the next begin, so an instrument hears a bus from the
    // chunk before.
    inst_input_begin();
    std::vector<float> in_l(64), in_r(64);
    ASSERT_TRUE(inst_input_read(0, in_l, in_r));
    EXPECT_EQ(in_l[0], 1.5f);  // after the chain, before the fader
}

// A feed-only bus may pass sound to another feed-only bus but not to a normal one or to the
// master. With bit 0 set, the 1 from bus 0 stops before bus 1 and just the 10 arrives. With bit 1
// set, bus 1 itself is kept from the master and nothing arrives.
TEST_F(MixerFixture, FeedOnlyBusesReachOnlyFeedOnlyBuses) {
    struct Case {
        std::string name;
        std::uint64_t feed_only;
        float to_master;
    };
    // Bus 0 → bus 1 → master; bus 0 gets 1, bus 1 gets 10.
    const BusGraph graph = graph_of({bus_to(1), bus_to(kMaster)});
    for (const Case& c : {Case{"none", 0b00, 11.0f}, Case{"bus 0 feed-only, its target heard", 0b01, 10.0f},
                          Case{"both feed-only", 0b11, 0.0f}, Case{"only the target feed-only", 0b10, 0.0f}}) {
        mixer.feed_only_buses = c.feed_only;
        bus_mixer_fit(mixer, 2);
        clear_bus_buffers(mixer, 2, 64);
        std::fill(master_left.begin(), master_left.end(), 0.0f);
        const std::vector<float> one(64, 1.0f);
        bus_add(mixer, 0, 1.0f, one, one);
        // Inputs of 1 and 10 make the sum show which bus was heard: 11, 10 or 0.
        bus_add(mixer, 1, 10.0f, one, one);
        buses_process(mixer, graph, master_left, master_right, 64);
        EXPECT_NEAR(master_left[0], c.to_master, 1e-5f) << c.name;
    }
}

TEST_F(MixerFixture, BuffersAreBoundedByTheirLists) {
    bus_mixer_fit(mixer, 2);
    const std::vector<float> one(100, 1.0f);
    bus_add(mixer, 5, 1.0f, one, one);  // no such bus: nothing
    // Each side is limited by its own input. The right side gets three samples and its fourth
    // stays 0, while the left is filled up to sample 63.
    bus_add(mixer, 1, 2.0f, one, std::span(one).first(3));
    EXPECT_EQ(mixer.bus_left[1][63], 2.0f);
    EXPECT_EQ(mixer.bus_right[1][2], 2.0f);
    EXPECT_EQ(mixer.bus_right[1][3], 0.0f);
    // Asking for nine buses when two exist is allowed. Only the first 10 samples are cleared, so
    // sample 10 keeps its 2.
    clear_bus_buffers(mixer, 9, 10);
    EXPECT_EQ(mixer.bus_left[1][9], 0.0f);
    EXPECT_EQ(mixer.bus_left[1][10], 2.0f);
    // The number of buses is capped at 64, the same limit as in a compiled graph.
    bus_mixer_fit(mixer, 200);
    EXPECT_EQ(mixer.bus_left.size(), 64u);
    std::vector<Owned<EffectChain>> chains;
    resize_track_slots(chains, 3);
    EXPECT_EQ(chains.size(), 3u);
    // Slots added by growing hold no chain.
    EXPECT_FALSE(chains[2]);
    resize_track_slots(chains, 1);
    EXPECT_EQ(chains.size(), 1u);
}

// Points are in order of time, which a bisection relies on. Between 1 and 2 the second point is a
// ramp, so 1.5 gives 15. The point at 4 is a step, so 3.0 still reads 20, and 4.25 is a quarter of
// the way from 0 to 8, which gives 2. Before the first point there is no value; after the last one
// its value stays.
TEST(RampValue, ReadsStepsAndRampsByBisection) {
    const std::vector<RampPoint> points = {{1.0, 10.0f, 0}, {2.0, 20.0f, 1}, {4.0, 0.0f, 0}, {5.0, 8.0f, 1}};
    struct Case {
        double at;
        std::optional<float> value;
    };
    for (const Case c : {Case{0.5, std::nullopt}, Case{1.0, 10.0f}, Case{1.5, 15.0f}, Case{2.0, 20.0f}, Case{3.0, 20.0f},
                         Case{4.0, 0.0f}, Case{4.25, 2.0f}, Case{9.0, 8.0f}}) {
        EXPECT_EQ(ramp_value(points, c.at), c.value) << c.at;
    }
    // With no points there is no value at any time, which lets the caller fall back to its static
    // setting.
    EXPECT_EQ(ramp_value({}, 1.0), std::nullopt);
    EXPECT_EQ(automation_gain(-60.0f), 0.0f);
    EXPECT_EQ(automation_gain(0.0f), 1.0f);
    EXPECT_EQ(automation_gain(-std::numeric_limits<float>::infinity()), 0.0f);
}

// Covers one render chunk with automation, lanes, a hold, a send, a hardware pair, taps, an
// instrument input and a chain swap. Whatever needs memory is built before the counter starts,
// because the loop may neither allocate nor free.
TEST_F(MixerFixture, ProcessingAllocatesNothing) {
    BusEntry a = bus_to(1, 0.5f, 0.3f);
    a.gain_points = {{0.0, -3.0f, 0}, {10.0, 0.0f, 1}};
    a.effect_lanes.push_back(EffectLane{0, "gain", {{0.0, 0.5f, 0}, {10.0, 1.0f, 1}}, {}, testing::test_param("gain")});
    BusEntry hw = bus_to(kMaster);
    hw.hardware_output = 2;
    BusGraph graph = graph_of({a, bus_to(kMaster), hw});
    graph.input_sources = {InputSource{InputKind::Bus, 1}};
    inst_input_setup(graph.input_sources);
    bus_mixer_fit(mixer, 3);
    for (std::uint32_t n = 0; n < 3; ++n) {
        auto chain = testing::owned_chain([] {
            std::vector<std::unique_ptr<Effect>> l;
            l.push_back(std::make_unique<GainEffect>(0.9f));
            return l;
        }());
        bus_set_chain(mixer, n, chain);
    }
    ASSERT_TRUE(set_automation_hold(*holds, {HoldKind::Bus, 1, kHoldPan}, HoldMode::Value, 0.2f));
    // Built ahead of the loop so that the swap in round 25 just exchanges pointers. It then holds
    // the old chain, which is destroyed after the counts have been checked.
    auto replacement = testing::owned_chain({});
    mixer.automation_on = true;
    const std::vector<float> one(64, 0.1f);
    std::vector<float> key(64);
    const SendRoute send{a.gain_points, 2, 0.5f, false};
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 50; ++i) {
        // Positions run from 0 to 4.9, inside the ramps that end at 10, so the gain and the effect
        // lane have a new value in each round.
        mixer.position = i * 0.1;
        // Odd rounds make bus 1 feed-only, so both ways through the mixing are counted.
        mixer.feed_only_buses = i % 2 == 0 ? 0 : 0b10;
        hw_io_begin_chunk(64, {}, 0);
        inst_input_begin();
        clear_bus_buffers(mixer, 3, 64);
        bus_add(mixer, 0, 1.0f, one, one);
        // Names slot 1 as the source, so send_gain also goes through the hold lookup.
        mixer.source_key = {SourceKey::kSlot, 1};
        bus_add(mixer, 2, send_gain(mixer, send), one, one);
        buses_process(mixer, graph, master_left, master_right, 64);
        sidechain_tap_read(0, key, key, 64);
        if (i == 25) bus_set_chain(mixer, 1, replacement);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
