#include "ortle/audio/engine/apply_command.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ortle::audio
