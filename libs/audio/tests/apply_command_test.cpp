#include "ortle/audio/engine/apply_command.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fake_link.hpp"
#include "test_chain.hpp"
#include "test_instrument.hpp"

namespace ortle::audio {
namespace {

struct Applied {
    std::shared_ptr<RackMeters> meters = std::make_shared<RackMeters>();
    std::unique_ptr<RenderState> state = new_render_state(48000, std::make_shared<PlayerStatus>());
    SourceRack rack{[] { return testing::test_instrument({}); }, meters};

    EngineCommand apply(EngineCommand command) {
        apply_engine_command(*state, command, rack);
        return command;
    }
};

TEST(ApplyCommand, TablatureSlotsGoToTheRack) {
    Applied a;
    auto log = std::make_shared<testing::EffectLog>();
    EngineCommand back = a.apply(cmd::SetSource{2, testing::test_instrument({})});
    EXPECT_TRUE(a.state->sources_changed);
    EXPECT_EQ(a.rack.size(), 3u);
    EXPECT_FALSE(std::get<cmd::SetSource>(back.payload).source);
    a.state->sources_changed = false;
    back = a.apply(cmd::SetTrackChain{2, testing::one_effect_chain({.log = log})});
    EXPECT_TRUE(a.state->sources_changed);
    EXPECT_EQ(log->tempos, std::vector<float>{120.0f});
    a.apply(cmd::SetTrackEffectParam{2, 0.5f, 0, "gain"});
    a.apply(cmd::SetTrackEffectParam{2, 0.5f, 4, "gain"});  // no such effect
    EXPECT_EQ(log->params.size(), 1u);
    a.apply(cmd::SetTrackEffectBypass{true, 2, 0});
    EXPECT_TRUE(chain_bypassed(*a.rack.chain(2), 0));
    // A slot of 64 or more is refused: the source stays in the command.
    back = a.apply(cmd::SetSource{64, testing::test_instrument({})});
    EXPECT_TRUE(std::get<cmd::SetSource>(back.payload).source);
    EXPECT_EQ(a.rack.size(), 3u);
}

TEST(ApplyCommand, AudioChainsParametersAndBypass) {
    Applied a;
    auto log = std::make_shared<testing::EffectLog>();
    EngineCommand back = a.apply(cmd::SetAudioChain{5, testing::one_effect_chain({.log = log})});
    EXPECT_EQ(a.state->audio_chains.size(), 6u);
    EXPECT_FALSE(std::get<cmd::SetAudioChain>(back.payload).chain);
    EXPECT_TRUE(a.state->sources_changed);
    back = a.apply(cmd::SetAudioChain{128, testing::one_effect_chain({})});  // past the audio tracks
    EXPECT_TRUE(std::get<cmd::SetAudioChain>(back.payload).chain);
    a.apply(cmd::SetAudioEffectParam{0.25f, 5, 0, "gain"});
    a.apply(cmd::SetAudioEffectParam{0.25f, 4, 0, "gain"});  // track 4 has no chain
    a.apply(cmd::SetAudioEffectParam{0.25f, 900, 0, "gain"});
    ASSERT_EQ(log->params.size(), 1u);
    EffectChain& chain = *a.state->audio_chains[5];
    a.apply(cmd::SetAudioEffectBypass{true, 5, 0});
    EXPECT_EQ(chain.fade[0], 480u);
    chain.fade[0] = 100;
    a.apply(cmd::SetAudioEffectBypass{false, 5, 0});
    EXPECT_EQ(chain.fade[0], 380u);
    a.apply(cmd::SetAudioEffectBypass{false, 5, 0});  // unchanged flag
    EXPECT_EQ(chain.fade[0], 380u);
    // A new chain makes the track's rigs choose again.
    a.apply(cmd::SetAudioRigs{5, make_owned<RigSet>()});
    a.state->rig_switchers[5].selection = RigSwitcher::Selection::None;
    a.apply(cmd::SetAudioChain{5, testing::one_effect_chain({})});
    EXPECT_EQ(a.state->rig_switchers[5].selection, RigSwitcher::Selection::Reselect);
}

TEST(ApplyCommand, AudioTouchListNeverGrows) {
    Applied a;
    const std::string long_name = "a parameter name longer than any short string";
    a.apply(cmd::TouchAudioEffectParam{true, 1, 2, long_name});
    a.apply(cmd::TouchAudioEffectParam{true, 1, 2, long_name});  // already there
    EXPECT_EQ(a.state->audio_touches.count, 1u);
    EXPECT_TRUE(a.state->audio_touches.contains(1, 2, long_name));
    EngineCommand back = a.apply(cmd::TouchAudioEffectParam{false, 9, 9, "nothing"});
    EXPECT_EQ(a.state->audio_touches.count, 1u);
    back = a.apply(cmd::TouchAudioEffectParam{false, 1, 2, long_name});
    EXPECT_EQ(a.state->audio_touches.count, 0u);
    EXPECT_EQ(std::get<cmd::TouchAudioEffectParam>(back.payload).name, long_name);
    for (std::uint64_t i = 0; i < 70; ++i) a.apply(cmd::TouchAudioEffectParam{true, i, 0, "gain"});
    EXPECT_EQ(a.state->audio_touches.count, kTouchEntries);  // the rest were dropped
    EXPECT_TRUE(a.state->audio_touches.contains(63, 0, "gain"));
    EXPECT_FALSE(a.state->audio_touches.contains(64, 0, "gain"));
    a.apply(cmd::TouchAudioEffectParam{false, 10, 0, "gain"});
    EXPECT_FALSE(a.state->audio_touches.contains(10, 0, "gain"));
    EXPECT_TRUE(a.state->audio_touches.contains(63, 0, "gain"));
    EXPECT_EQ(a.state->audio_touches.count, kTouchEntries - 1);
}

TEST(ApplyCommand, RigsAndSections) {
    Applied a;
    auto set = make_owned<RigSet>();
    set->rigs.push_back(testing::one_effect_chain({}));
    set->sections = {cmd::RigSection{true, 0, {}, {}, 0.0}};
    EngineCommand back = a.apply(cmd::SetAudioRigs{3, std::move(set)});
    ASSERT_EQ(a.state->rig_switchers.size(), 4u);
    EXPECT_EQ(a.state->rig_switchers[3].rigs.size(), 1u);
    EXPECT_TRUE(std::get<cmd::SetAudioRigs>(back.payload).rigs->rigs.empty());  // what it replaced: none
    back = a.apply(cmd::SetAudioRigSections{3, {cmd::RigSection{true, 5, {}, {}, 1.0}}, {}});
    EXPECT_FALSE(a.state->rig_switchers[3].sections[0].uses_rig);  // rig 5 of 1
    ASSERT_EQ(std::get<cmd::SetAudioRigSections>(back.payload).sections.size(), 1u);
    EXPECT_EQ(std::get<cmd::SetAudioRigSections>(back.payload).sections[0].start, 0.0);
    // No switcher: the sections stay in the command.
    back = a.apply(cmd::SetAudioRigSections{40, {cmd::RigSection{}}, {}});
    EXPECT_EQ(std::get<cmd::SetAudioRigSections>(back.payload).sections.size(), 1u);
    EXPECT_EQ(a.state->rig_switchers.size(), 4u);
    back = a.apply(cmd::SetAudioRigs{128, make_owned<RigSet>()});
    EXPECT_EQ(a.state->rig_switchers.size(), 4u);
}

TEST(ApplyCommand, MasterChainAndOwnedObjects) {
    Applied a;
    auto log = std::make_shared<testing::EffectLog>();
    a.apply(cmd::SetMasterChain{testing::one_effect_chain({.log = log})});
    EXPECT_TRUE(a.state->master_chain_changed);
    EXPECT_TRUE(a.state->sources_changed);
    a.apply(cmd::SetMasterEffectParam{3.0f, 0, "gain"});
    a.apply(cmd::SetMasterEffectParam{3.0f, 1, "gain"});
    EXPECT_EQ(log->params.size(), 1u);
    EngineCommand back = a.apply(cmd::SetMasterChain{nullptr});
    EXPECT_TRUE(std::get<cmd::SetMasterChain>(back.payload).chain);  // the old chain goes back
    EXPECT_FALSE(a.state->master_chain);

    // A tempo-sync session replaced: the pending synced start is cancelled.
    a.state->synced_start.state = SyncedStart::State::Waiting;
    a.state->link_start = true;
    back = a.apply(cmd::SetLink{nullptr});
    EXPECT_EQ(a.state->synced_start.state, SyncedStart::State::None);
    EXPECT_FALSE(a.state->link_start);
    // The live MIDI player's replacement silences the rack first.
    auto source_log = std::make_shared<testing::InstrumentLog>();
    Owned<Instrument> s = testing::test_instrument({.log = source_log});
    a.rack.rack_set_source(0, s);
    a.apply(cmd::SetLiveMidiEffects{nullptr});
    EXPECT_EQ(source_log->calls, std::vector<std::string>{"off soft"});
}

cmd::SetTransport transport(bool loop_on, double start, double end, double speed = 1.0) {
    cmd::SetTransport t;
    t.loop_on = loop_on;
    t.loop_start = start;
    t.loop_end = end;
    t.speed = speed;
    return t;
}

TEST(ApplyCommand, SetTransportClampsAndStoresTheLoop) {
    struct Case {
        const char* what;
        cmd::SetTransport sent;
        double speed;
        bool active;
        double loop_start;
    };
    const Case cases[] = {
        {"speed 3.0 is stored as 2.0", transport(false, 0, 0, 3.0), 2.0, false, 0.0},
        {"speed 0.1 is stored as 0.25", transport(false, 0, 0, 0.1), 0.25, false, 0.0},
        {"a speed that is not a number plays at normal speed", transport(false, 0, 0, std::nan("")), 1.0, false, 0.0},
        {"start 8, end 4: stored inactive", transport(true, 8, 4), 1.0, false, 8.0},
        {"a start before 0 becomes 0", transport(true, -240, 960), 1.0, true, 0.0},
        {"a loop that is off keeps its start as sent", transport(false, -240, 960), 1.0, false, -240.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Applied a;
        a.apply(c.sent);
        const Transport& t = a.state->transport;
        EXPECT_EQ(t.speed, c.speed);
        EXPECT_EQ(t.loop_active, c.active);
        EXPECT_EQ(t.loop_start, c.loop_start);
        EXPECT_EQ(a.state->shared->speed.load(), static_cast<std::uint32_t>(c.speed * 1000.0));
    }
}

TEST(ApplyCommand, SetTransportSwitchesTimelinesAndJumpsIntoALoop) {
    // Repeats ignored: the written-order timeline is played from its start.
    Applied a;
    a.apply(cmd::Play{960.0, std::nullopt});
    cmd::SetTransport ignore = transport(false, 0, 0);
    ignore.ignore_repeats = true;
    a.apply(ignore);
    EXPECT_TRUE(a.state->transport.written_order);
    EXPECT_EQ(a.state->shared->second_timeline.load(), 1);
    EXPECT_EQ(a.state->transport.position, 0.0);
    // Enabling a loop that ends before the play position jumps to its start while playing.
    set_play_position(*a.state, 4000.0);
    cmd::SetTransport loop = transport(true, 960, 1920);
    loop.ignore_repeats = true;  // the same timeline stays
    a.apply(loop);
    EXPECT_EQ(a.state->transport.position, 960.0);
    EXPECT_EQ(a.state->shared->position.load(), 960.0);
    // The same loop again does not move the position.
    set_play_position(*a.state, 4000.0);
    a.apply(loop);
    EXPECT_EQ(a.state->transport.position, 4000.0);
    // Stopped: the position stays where it is.
    Applied stopped;
    stopped.apply(ignore);
    set_play_position(*stopped.state, 4000.0);
    stopped.apply(loop);
    EXPECT_TRUE(stopped.state->transport.loop_active);
    EXPECT_EQ(stopped.state->transport.position, 4000.0);
}

TEST(ApplyCommand, PlayAndStop) {
    Applied a;
    auto log = std::make_shared<testing::InstrumentLog>();
    Owned<Instrument> s = testing::test_instrument({.log = log});
    a.rack.rack_set_source(0, s);
    a.apply(cmd::Play{480.0, std::vector<std::uint16_t>{1, 3, 70}});
    EXPECT_TRUE(a.state->transport.playing);
    EXPECT_EQ(a.state->shared->playing.load(), 1);
    EXPECT_EQ(a.state->transport.position, 480.0);
    EXPECT_EQ(a.state->transport.tracks.slots, 0b1010u);
    // A stop during the count-in leaves the position at the start.
    set_play_position(*a.state, 300.0);
    a.apply(cmd::Stop{});
    EXPECT_FALSE(a.state->transport.playing);
    EXPECT_EQ(a.state->shared->playing.load(), 0);
    EXPECT_EQ(a.state->transport.position, 480.0);
    EXPECT_EQ(log->calls, std::vector<std::string>{"off soft"});
}

TEST(ApplyCommand, PlayWithTempoSyncWaitsForTheQuantum) {
    Applied a;
    auto link = std::make_unique<testing::FakeLink>();
    testing::FakeLink* fake = link.get();
    a.state->link = Owned<LinkSession>(std::move(link));
    a.state->link_output_time = 3250000;  // beat 6.5
    a.apply(cmd::Play{960.0, std::nullopt});
    EXPECT_FALSE(a.state->transport.playing);
    EXPECT_EQ(a.state->synced_start.state, SyncedStart::State::Waiting);
    EXPECT_EQ(a.state->synced_start.position, 960.0);
    ASSERT_TRUE(fake->playing);
    EXPECT_EQ(*fake->playing, std::make_pair(true, std::int64_t{4000000}));  // beat 8
    // A stop before the start cancels it and tells the peers.
    fake->now = 3500000;
    a.apply(cmd::Stop{});
    EXPECT_EQ(a.state->synced_start.state, SyncedStart::State::None);
    EXPECT_FALSE(a.state->link_start);
    EXPECT_EQ(*fake->playing, std::make_pair(false, std::int64_t{3500000}));
    // Stopped with nothing waiting: the session is left alone.
    fake->playing.reset();
    a.apply(cmd::Stop{});
    EXPECT_FALSE(fake->playing);
    // Without shared start and stop the transport starts at once.
    fake->sync = false;
    a.apply(cmd::Play{240.0, std::nullopt});
    EXPECT_TRUE(a.state->transport.playing);
    EXPECT_EQ(a.state->transport.position, 240.0);
    EXPECT_EQ(a.state->synced_start.state, SyncedStart::State::None);
}

TEST(ApplyCommand, SetTimelineResetsTheTransportAndThePracticeMix) {
    Applied a;
    auto log = std::make_shared<testing::InstrumentLog>();
    Owned<Instrument> s = testing::test_instrument({.log = log});
    a.rack.rack_set_source(0, s);
    a.apply(transport(true, 0, 960));
    a.apply(cmd::Play{480.0, std::nullopt});
    a.apply(cmd::SetTrackMix{3, true, true, 90, std::uint8_t{20}});
    a.apply(cmd::TouchTrackEffectParam{true, 2, 0, "gain"});
    a.state->sources_changed = false;
    a.apply(cmd::SetTimeline{nullptr});
    const Transport& t = a.state->transport;
    EXPECT_FALSE(t.playing);
    EXPECT_FALSE(t.loop_active);
    EXPECT_FALSE(t.written_order);  // repeats are played
    EXPECT_EQ(t.position, 0.0);
    EXPECT_TRUE(a.state->sources_changed);
    EXPECT_EQ(a.state->track_touches.count, 0u);
    EXPECT_FALSE(a.state->practice_mix[3].mute);
    EXPECT_FALSE(a.state->practice_mix[3].solo);
    EXPECT_FALSE(a.state->practice_mix[3].volume_set);
    EXPECT_FALSE(a.state->practice_mix[3].pan_set);
    EXPECT_EQ(log->calls, std::vector<std::string>{"off hard"});
}

TEST(ApplyCommand, PracticeMixLevelsAndTablatureTouches) {
    Applied a;
    a.apply(cmd::SetTrackMix{5, true, false, 200, std::uint8_t{130}});
    const PracticeMix& mix = a.state->practice_mix[5];
    EXPECT_TRUE(mix.mute);
    EXPECT_FALSE(mix.solo);
    EXPECT_TRUE(mix.volume_set);
    EXPECT_EQ(mix.volume, 127);
    EXPECT_TRUE(mix.pan_set);
    EXPECT_EQ(mix.pan, 127);
    a.apply(cmd::SetTrackMix{5, false, true, 64, std::nullopt});  // no pan: the override goes
    EXPECT_FALSE(mix.pan_set);
    EXPECT_EQ(mix.volume, 64);
    a.apply(cmd::SetTrackMix{64, true, true, 1, std::nullopt});  // past the slots: nothing
    for (const PracticeMix& m : a.state->practice_mix) EXPECT_FALSE(m.mute);

    EngineCommand back = a.apply(cmd::SetTrackLevels{{-6.0f, 0.0f, 3.0f}});
    EXPECT_EQ(a.state->level_offsets_db, (std::vector<float>{-6.0f, 0.0f, 3.0f}));
    EXPECT_TRUE(std::get<cmd::SetTrackLevels>(back.payload).level_offsets_db.empty());

    for (std::uint16_t slot = 0; slot < 66; ++slot) a.apply(cmd::TouchTrackEffectParam{true, slot, 1, "drive"});
    EXPECT_EQ(a.state->track_touches.count, 64u);
    EXPECT_TRUE(a.state->track_touches.contains(63, 1, "drive"));
    back = a.apply(cmd::TouchTrackEffectParam{false, 7, 1, "drive"});
    EXPECT_EQ(a.state->track_touches.count, 63u);
    EXPECT_FALSE(a.state->track_touches.contains(7, 1, "drive"));
    EXPECT_EQ(std::get<cmd::TouchTrackEffectParam>(back.payload).name, "drive");
    a.apply(cmd::TouchTrackEffectParam{false, 7, 1, "drive"});  // ended already
    EXPECT_EQ(a.state->track_touches.count, 63u);
}

// Three buses into the master; bus 1 automates effect 0's "gain", and the master its effect 0's.
std::shared_ptr<const BusGraph> three_buses() {
    std::vector<BusEntry> buses(3);
    EffectLane lane;
    lane.effect = 0;
    lane.param = "gain";
    buses[1].effect_lanes.push_back(std::move(lane));
    auto graph = compile_bus_graph({}, {}, std::move(buses));
    EXPECT_TRUE(graph) << graph.error();
    auto shared = std::make_shared<BusGraph>(std::move(*graph));
    EffectLane master;
    master.effect = 0;
    master.param = "gain";
    shared->master_effect_lanes.push_back(std::move(master));
    return shared;
}

TEST(ApplyCommand, BusesTheirChainsAndParameters) {
    Applied a;
    const auto graph = three_buses();
    EngineCommand back = a.apply(cmd::SetBuses{graph});
    EXPECT_TRUE(a.state->sources_changed);
    EXPECT_EQ(a.state->buses, graph);
    EXPECT_EQ(a.state->bus_mixer.bus_left.size(), 3u);
    EXPECT_FALSE(std::get<cmd::SetBuses>(back.payload).buses);
    // A smaller graph keeps the buffers.
    back = a.apply(cmd::SetBuses{nullptr});
    EXPECT_EQ(std::get<cmd::SetBuses>(back.payload).buses, graph);
    EXPECT_EQ(a.state->bus_mixer.bus_left.size(), 3u);
    a.apply(cmd::SetBuses{graph});

    auto log = std::make_shared<testing::EffectLog>();
    a.state->sources_changed = false;
    back = a.apply(cmd::SetBusChain{1, testing::one_effect_chain({.log = log})});
    EXPECT_TRUE(a.state->sources_changed);
    ASSERT_EQ(a.state->bus_mixer.bus_chains.size(), 3u);
    EXPECT_TRUE(a.state->bus_mixer.bus_chains[1]);
    EXPECT_EQ(a.state->bus_mixer.chain_dirty, 0b10u);
    EXPECT_FALSE(std::get<cmd::SetBusChain>(back.payload).chain);
    back = a.apply(cmd::SetBusChain{64, testing::one_effect_chain({})});  // past the buses
    EXPECT_TRUE(std::get<cmd::SetBusChain>(back.payload).chain);
    back = a.apply(cmd::SetBusChain{std::uint64_t{1} << 40, testing::one_effect_chain({})});
    EXPECT_TRUE(std::get<cmd::SetBusChain>(back.payload).chain);

    // A parameter set by hand makes its lanes send their value again.
    const LaneValue& lane = graph->buses[1].effect_lanes[0].last;
    lane.store(0.5f);
    a.apply(cmd::SetBusEffectParam{0.75f, 1, 0, "mix"});  // another parameter: the lane keeps its value
    EXPECT_EQ(lane.load(), 0.5f);
    a.apply(cmd::SetBusEffectParam{0.75f, 1, 0, "gain"});
    EXPECT_TRUE(std::isnan(lane.load()));
    a.apply(cmd::SetBusEffectParam{0.75f, 1, 3, "gain"});  // no such effect
    a.apply(cmd::SetBusEffectParam{0.75f, 0, 0, "gain"});  // a bus without a chain
    a.apply(cmd::SetBusEffectParam{0.75f, 70, 0, "gain"});
    ASSERT_EQ(log->params.size(), 2u);
    EXPECT_EQ(log->params[1], std::make_pair(std::string("gain"), 0.75f));

    const LaneValue& master_lane = graph->master_effect_lanes[0].last;
    master_lane.store(0.5f);
    a.apply(cmd::SetMasterChain{testing::one_effect_chain({})});
    a.apply(cmd::SetMasterEffectParam{2.0f, 0, "gain"});
    EXPECT_TRUE(std::isnan(master_lane.load()));
}

}  // namespace
}  // namespace ortle::audio
