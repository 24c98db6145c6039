// Effect parameter and bypass pushes, lane previews and automation holds.

#include <gtest/gtest.h>

#include "audio/effect_chains.hpp"
#include "audio/param_pushes.hpp"
#include "document_fixture.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "fake_engine.hpp"
#include "ortle/audio/engine/hold_table.hpp"

namespace ortle::desktop::param_pushes_test {
namespace {

using testing::FakeAudio;
using testing::effect;

struct Rig {
    Rig() : engine(testing::run_fake_engine(*fake.opener, fake.audio)) {
        auto core = fake.audio.core.lock();
        core->track_chains = {{effect("fx-1", "drive.boost")}};
        core->audio_track_chains = {project::EffectChain{effect("fx-2", "dyn.gate")}};
        core->master_chain = project::EffectChain{effect("fx-3", "master.limiter")};
    }
    FakeAudio fake;
    audio::testing::FakeEngine& engine;
};

TEST(ParamPushes, TheMirrorTakesTheValueWhereItHoldsTheEffectAndTheCommandGoesAlways) {
    Rig rig;
    push_track_effect_param(rig.fake.audio, 0, 0, "level", 3.0f);
    push_track_effect_param(rig.fake.audio, 0, 5, "level", 4.0f);  // past the chain: sent, mirror unchanged
    push_track_effect_bypass(rig.fake.audio, 0, 0, true);
    push_audio_effect_param(rig.fake.audio, 0, 0, "threshold", -30.0f);
    push_audio_effect_bypass(rig.fake.audio, 2, 0, true);  // no such audio track in the mirror
    push_master_effect_param(rig.fake.audio, 0, "ceiling", -1.0f);
    auto sent = rig.engine.take_commands();
    std::vector<std::string> texts;
    for (const auto& c : sent) texts.push_back(audio::testing::command_text(c));
    // Each chain by its place in the engine's chain table: rack slot 0, audio tracks from 64, the
    // master at 256.
    EXPECT_EQ(texts, (std::vector<std::string>{"SetEffectParam 0", "SetEffectParam 0", "SetEffectBypass 0",
                                               "SetEffectParam 64", "SetEffectBypass 66", "SetEffectParam 256"}));
    const auto& p = std::get<audio::cmd::SetEffectParam>(sent[1].payload);
    EXPECT_EQ(p.effect, 5u);
    EXPECT_EQ(p.param_index, audio::kNoParam);  // no effect in the mirror to resolve the name in
    EXPECT_EQ(p.value, 4.0f);
    const auto& threshold = std::get<audio::cmd::SetEffectParam>(sent[3].payload);
    EXPECT_EQ(threshold.param_index, audio::builtin_param_index("dyn.gate", "threshold"));
    EXPECT_NE(threshold.param_index, audio::kNoParam);
    const auto core = rig.fake.audio.core.lock();
    EXPECT_EQ(core->track_chains[0][0].params, (std::map<std::string, float>{{"level", 3.0f}}));
    EXPECT_TRUE(core->track_chains[0][0].bypass);
    EXPECT_EQ((*core->audio_track_chains[0])[0].params.at("threshold"), -30.0f);
    EXPECT_EQ((*core->master_chain)[0].params.at("ceiling"), -1.0f);
}

TEST(ParamPushes, TheMasterWithoutAChainInTheMirrorStillHearsTheCommand) {
    Rig rig;
    rig.fake.audio.core.lock()->master_chain.reset();
    push_master_effect_param(rig.fake.audio, 0, "ceiling", -1.0f);
    EXPECT_EQ(rig.engine.take_command_texts(), (std::vector<std::string>{"SetEffectParam 256"}));
    EXPECT_FALSE(rig.fake.audio.core.lock()->master_chain);
}

TEST(ParamPushes, AValueThatDidNotReachTheEngineIsPutBackSoTheChainIsRebuiltLater) {
    Rig rig;
    rig.fake.audio.core.lock()->track_chains[0][0].params["level"] = 1.0f;
    // Fill the ring as a stalled audio thread would leave it.
    {
        auto core = rig.fake.audio.core.lock();
        for (std::uint64_t i = 0; i < audio::kCommandRingCapacity; ++i)
            ASSERT_TRUE(send_to_engine(*core, audio::cmd::Stop{}));
    }
    push_track_effect_param(rig.fake.audio, 0, 0, "level", 6.0f);
    push_track_effect_param(rig.fake.audio, 0, 0, "gain", 2.0f);
    push_track_effect_bypass(rig.fake.audio, 0, 0, true);
    {
        const auto core = rig.fake.audio.core.lock();
        EXPECT_EQ(core->track_chains[0][0].params, (std::map<std::string, float>{{"level", 1.0f}}));
        EXPECT_FALSE(core->track_chains[0][0].bypass);
        EXPECT_TRUE(core->ring_stalled);
    }
    (void)rig.engine.take_commands();
    // The document has the new values; the chain push sees the difference and rebuilds.
    project::EffectSpec now = effect("fx-1", "drive.boost");
    now.params = {{"level", 6.0f}, {"gain", 2.0f}};
    now.bypass = true;
    EXPECT_TRUE(push_track_chain(rig.fake.audio, {{now}}).empty());
    EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"SetTrackChain"}));
    EXPECT_FALSE(rig.fake.audio.core.lock()->ring_stalled);
}

// What the next engine is given: the chains of the tab tracks from the mirror, those of the audio
// tracks and the master from the kept project copy.
struct NextEngineSees {
    std::map<std::string, float> tab_params, audio_params, master_params;
    bool tab_bypass = false, audio_bypass = false;
};

NextEngineSees pushes_then_start(FakeAudio& fake) {
    push_track_effect_param(fake.audio, 0, 0, "level", 3.0f);
    push_track_effect_bypass(fake.audio, 0, 0, true);
    push_audio_effect_param(fake.audio, 0, 0, "threshold", -30.0f);
    push_audio_effect_bypass(fake.audio, 0, 0, true);
    push_master_effect_param(fake.audio, 0, "ceiling", -1.0f);
    (void)testing::run_fake_engine(*fake.opener, fake.audio);
    const auto core = fake.audio.core.lock();
    NextEngineSees seen;
    if (!core->track_chains.empty() && !core->track_chains[0].empty()) {
        seen.tab_params = core->track_chains[0][0].params;
        seen.tab_bypass = core->track_chains[0][0].bypass;
    }
    if (!core->audio_track_chains.empty() && core->audio_track_chains[0] && !core->audio_track_chains[0]->empty()) {
        seen.audio_params = (*core->audio_track_chains[0])[0].params;
        seen.audio_bypass = (*core->audio_track_chains[0])[0].bypass;
    }
    if (core->master_chain && !core->master_chain->empty()) seen.master_params = (*core->master_chain)[0].params;
    return seen;
}

TEST(ParamPushes, ValuesPushedWhileTheDeviceIsAwayReachTheNextEngine) {
    const auto arrangement = [] {
        project::Arrangement a;
        project::AudioTrack track;
        track.id = "a-1";
        track.name = "Guitar";
        track.effects = {effect("fx-2", "dyn.gate")};
        a.audio_tracks = {track};
        a.master.effects = {effect("fx-3", "master.limiter")};
        return a;
    };
    struct Case {
        const char* name;
        bool engine_first;  // the values are pushed to a running engine that is then replaced
    };
    for (const Case& c : {Case{"no engine while pushing", false}, Case{"engine replaced after the pushes", true}}) {
        SCOPED_TRACE(c.name);
        FakeAudio fake;
        if (c.engine_first) {
            (void)testing::run_fake_engine(*fake.opener, fake.audio);
            push_track_chain(fake.audio, {{effect("fx-1", "drive.boost")}});
        } else {
            fake.audio.core.lock()->track_chains = {{effect("fx-1", "drive.boost")}};
        }
        fake.audio.core.lock()->project_copy = ProjectCopy{arrangement(), {}, {}, fake.temp.path / "media"};
        const NextEngineSees seen = pushes_then_start(fake);
        EXPECT_EQ(seen.tab_params, (std::map<std::string, float>{{"level", 3.0f}}));
        EXPECT_TRUE(seen.tab_bypass);
        EXPECT_EQ(seen.audio_params, (std::map<std::string, float>{{"threshold", -30.0f}}));
        EXPECT_TRUE(seen.audio_bypass);
        EXPECT_EQ(seen.master_params, (std::map<std::string, float>{{"ceiling", -1.0f}}));
        EXPECT_EQ(fake.audio.core.lock()->project_copy->arrangement.audio_tracks[0].effects[0].params,
                  (std::map<std::string, float>{{"threshold", -30.0f}}));
    }
}

TEST(ParamPushes, PreviewsSendTheirPairsInOrder) {
    Rig rig;
    const auto names = [&] { return rig.engine.take_command_texts(); };
    preview_track_effect_param(rig.fake.audio, 3, 1, "drive", true, 0.7f, 0.2f);
    EXPECT_EQ(names(), (std::vector<std::string>{"TouchEffectParam 3", "SetEffectParam 3"}));
    preview_track_effect_param(rig.fake.audio, 3, 1, "drive", false, 0.0f, 0.2f);
    auto release = rig.engine.take_commands();
    ASSERT_EQ(release.size(), 2u);
    EXPECT_EQ(std::get<audio::cmd::SetEffectParam>(release[0].payload).value, 0.2f);
    EXPECT_FALSE(std::get<audio::cmd::TouchEffectParam>(release[1].payload).touching);
    preview_audio_effect_param(rig.fake.audio, 0, 0, "mix", true, 0.4f, true, 0.1f);
    EXPECT_EQ(names(), (std::vector<std::string>{"TouchEffectParam 64", "SetEffectParam 64"}));
    preview_audio_effect_param(rig.fake.audio, 0, 0, "mix", false, 0.0f, true, 0.1f);
    EXPECT_EQ(names(), (std::vector<std::string>{"SetEffectParam 64", "TouchEffectParam 64"}));
    // A plug-in effect of an audio track gets nothing put back: only the release.
    preview_audio_effect_param(rig.fake.audio, 0, 0, "7", false, 0.0f, false, 0.0f);
    EXPECT_EQ(names(), (std::vector<std::string>{"TouchEffectParam 64"}));
    // Previews leave the mirror alone.
    EXPECT_TRUE(rig.fake.audio.core.lock()->track_chains[0][0].params.empty());
}

TEST(AutomationHolds, AppliedToTheEngineTableAndAndedOverAllHolds) {
    FakeAudio fake;
    const ResolvedHold master{{audio::HoldKind::Master, 0, 0}, audio::HoldMode::Value, -6.0f};
    EXPECT_TRUE(apply_automation_holds(fake.audio, std::span(&master, 1), false));  // no engine: nothing to do
    auto& engine = testing::run_fake_engine(*fake.opener, fake.audio);
    audio::HoldTable& table = *engine.engine->player_status->holds;
    const ResolvedHold holds[] = {
        {{audio::HoldKind::TabTrack, 200, audio::kHoldVolume}, audio::HoldMode::Value, 90.0f},  // no such slot
        master,
        {{audio::HoldKind::AudioTrack, 4, audio::kHoldPan}, audio::HoldMode::Off, 0.0f},
    };
    EXPECT_FALSE(apply_automation_holds(fake.audio, holds, false));
    EXPECT_EQ(audio::held_value(table, master.target).state, audio::HoldState::Held);  // tried after the refusal
    EXPECT_EQ(audio::held_value(table, holds[2].target).state, audio::HoldState::Off);
    EXPECT_TRUE(apply_automation_holds(fake.audio, {}, true));
    EXPECT_EQ(audio::hold_count(table), 0u);
}

}  // namespace
}  // namespace ortle::desktop::param_pushes_test
