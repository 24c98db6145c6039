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

// The chains the audio side was given: tab tracks t-1 and t-2, MIDI track m-1 (rack slots 0, 1
// and 2), audio tracks a-1 and a-2, buses b-1 and b-2, the master; each with one effect of its
// own kind in the mirror and in the kept project copy. The tab tracks' ids come first in the rack.
project::Arrangement every_chain_arrangement() {
    // Every effect starts without parameters and not bypassed, so a value found later was pushed
    // by a test. The MIDI track has no effects here; its chain is given to the mirror in Rig.
    project::Arrangement a;
    // Both tracks use the effect id fx-2, and the buses share fx-4 likewise: the pushes name an
    // effect by its position in a chain, not by its id.
    for (const auto& [id, kind] : {std::pair{"a-1", "dyn.gate"}, std::pair{"a-2", "mod.chorus"}}) {
        project::AudioTrack t;
        t.id = id;
        t.effects = {effect("fx-2", kind)};
        a.audio_tracks.push_back(t);
    }
    for (const auto& [id, kind] : {std::pair{"b-1", "eq.parametric"}, std::pair{"b-2", "dyn.gate"}}) {
        project::Bus bus;
        bus.id = id;
        bus.effects = {effect("fx-4", kind)};
        a.buses.push_back(bus);
    }
    project::MidiTrack m;
    m.id = "m-1";
    a.midi_tracks = {m};
    a.master.effects = {effect("fx-3", "master.limiter")};
    return a;
}

// A running fake engine together with a filled mirror and project copy, set directly in the core
// without sending commands.
struct Rig {
    Rig() : engine(testing::run_fake_engine(*fake.opener, fake.audio)) {
        auto core = fake.audio.core.lock();
        // The second member lists the tab track ids, from which t-1 gets slot 0 and t-2 slot 1;
        // m-1 follows at slot 2.
        core->project_copy = ProjectCopy{every_chain_arrangement(), {"t-1", "t-2"}, {}, {}};
        // The order must match the rack slots: t-1, t-2, then m-1.
        core->track_chains = {{effect("fx-1", "drive.boost")}, {effect("fx-1", "dyn.gate")}, {effect("fx-5", "mod.chorus")}};
        for (const project::AudioTrack& t : core->project_copy->arrangement.audio_tracks)
            core->audio_track_chains.push_back(t.effects);
        for (const project::Bus& b : core->project_copy->arrangement.buses) core->bus_chains.push_back(b.effects);
        core->master_chain = core->project_copy->arrangement.master.effects;
    }
    // Declared before the engine reference, because members are initialised in this order and the
    // engine is started from fake.
    FakeAudio fake;
    audio::testing::FakeEngine& engine;
};

// Each chain by its place in the engine's chain table (rack slots from 0, audio tracks from 64,
// buses from 192, the master at 256), the parameter by its index in the table of that chain's
// effect, and the value kept in that chain's mirror (and the project copy a new engine starts
// from, where it has one).
TEST(ParamPushes, EveryKindOfChainReachesItsPlaceAndItsEffect) {
    // One parameter push and one bypass push go to each chain, and are then looked for in three
    // places: the commands sent, the mirror and the project copy.
    struct Case {
        ChainRef chain;
        const char* kind;  // of the chain's effect
        const char* param;
        // The start of the chain's range plus its place in its list, so a-2 is 64 + 1 = 65 and b-2
        // is 192 + 1 = 193.
        std::uint16_t index;
    };
    for (const Case& c : std::vector<Case>{
             {TabChain{"t-1"}, "drive.boost", "push", 0},
             {TabChain{"t-2"}, "dyn.gate", "release", 1},
             {MidiChain{"m-1"}, "mod.chorus", "mix", 2},
             {AudioChain{"a-1"}, "dyn.gate", "threshold", 64},
             {AudioChain{"a-2"}, "mod.chorus", "depth", 65},
             {BusChain{"b-1"}, "eq.parametric", "output", 192},
             {BusChain{"b-2"}, "dyn.gate", "release", 193},
             {MasterChain{}, "master.limiter", "ceiling", 256},
         }) {
        SCOPED_TRACE(c.index);
        // A new rig per case, so that the count of changed chains at the end starts from none.
        Rig rig;
        // The temporary lock ends with this statement, before the pushes that need the core
        // themselves.
        EXPECT_EQ(chain_index(*rig.fake.audio.core.lock(), c.chain), std::optional<std::uint16_t>(c.index));
        push_effect_param(rig.fake.audio, c.chain, 0, c.param, 0.5f);
        push_effect_bypass(rig.fake.audio, c.chain, 0, true);
        const auto sent = rig.engine.take_commands();
        ASSERT_EQ(sent.size(), 2u);
        // std::get throws if the command is of another type, so the order, parameter first and
        // bypass second, is checked as well.
        const auto& set = std::get<audio::cmd::SetEffectParam>(sent[0].payload);
        EXPECT_EQ(set.chain, c.index);
        EXPECT_EQ(set.effect, 0u);
        // An unknown name would give kNoParam on both sides of the next comparison, which would
        // then pass without proving anything.
        ASSERT_NE(audio::builtin_param_index(c.kind, c.param), audio::kNoParam);
        EXPECT_EQ(set.param_index, audio::builtin_param_index(c.kind, c.param));
        EXPECT_EQ(set.value, 0.5f);
        const auto& bypass = std::get<audio::cmd::SetEffectBypass>(sent[1].payload);
        EXPECT_EQ(bypass.chain, c.index);
        EXPECT_TRUE(bypass.bypassed);

        const auto core = rig.fake.audio.core.lock();
        const project::Arrangement& copy = core->project_copy->arrangement;
        const project::EffectSpec* mirror = nullptr;
        const project::EffectSpec* copied = nullptr;
        // Tab and MIDI chains share track_chains by rack slot. They have no counterpart to check
        // in the project copy, so copied stays null.
        if (c.index < 64) mirror = &core->track_chains[c.index][0];
        else if (c.index < 192) {
            // Index 65 gives entry 1, a-2, in both the mirror and the copy. The entry may be
            // empty, hence the extra dereference.
            mirror = &(*core->audio_track_chains[c.index - 64u])[0];
            copied = &copy.audio_tracks[c.index - 64u].effects[0];
        } else if (c.index < 256) {
            mirror = &(*core->bus_chains[c.index - 192u])[0];
            copied = &copy.buses[c.index - 192u].effects[0];
        } else {
            mirror = &(*core->master_chain)[0];
            copied = &copy.master.effects[0];
        }
        EXPECT_EQ(mirror->kind, c.kind);
        // The whole map is compared, so the push may add this one parameter and nothing else.
        EXPECT_EQ(mirror->params, (std::map<std::string, float>{{c.param, 0.5f}}));
        EXPECT_TRUE(mirror->bypass);
        if (copied != nullptr) {
            EXPECT_EQ(copied->params, (std::map<std::string, float>{{c.param, 0.5f}}));
            EXPECT_TRUE(copied->bypass);
        }
        // Every other chain's mirror is untouched.
        std::size_t changed = 0;
        // Each comparison adds 0 or 1, so the sum counts the chains, out of eight, that have a
        // parameter set.
        for (const auto& chain : core->track_chains) changed += !chain[0].params.empty();
        for (const auto& chain : core->audio_track_chains) changed += !(*chain)[0].params.empty();
        for (const auto& chain : core->bus_chains) changed += !(*chain)[0].params.empty();
        changed += !(*core->master_chain)[0].params.empty();
        EXPECT_EQ(changed, 1u);
    }
}

// An id counts only in the list its chain type names. m-1 is a MIDI track and a-1 an audio track,
// so TabChain{"m-1"} and BusChain{"a-1"} find nothing, just like the unknown t-3 and the empty id.
TEST(ParamPushes, AChainTheAudioSideWasNotGivenGetsNothing) {
    Rig rig;
    for (const ChainRef& chain : {ChainRef(TabChain{"t-3"}), ChainRef(TabChain{"m-1"}), ChainRef(MidiChain{"t-1"}),
                                  ChainRef(AudioChain{"b-1"}), ChainRef(BusChain{"a-1"}), ChainRef(BusChain{""})}) {
        EXPECT_FALSE(chain_index(*rig.fake.audio.core.lock(), chain));
        push_effect_param(rig.fake.audio, chain, 0, "level", 3.0f);
        push_effect_bypass(rig.fake.audio, chain, 0, true);
        preview_effect_param(rig.fake.audio, chain, 0, "level", true, 1.0f, true, 0.0f);
    }
    // Three calls for each of six chains have left no command at all.
    EXPECT_TRUE(rig.engine.take_commands().empty());
    // Without the kept copy only the master has a place.
    rig.fake.audio.core.lock()->project_copy.reset();
    EXPECT_FALSE(chain_index(*rig.fake.audio.core.lock(), TabChain{"t-1"}));
    // The master's place is fixed and needs no id to be looked up.
    EXPECT_EQ(chain_index(*rig.fake.audio.core.lock(), MasterChain{}), std::optional<std::uint16_t>(256));
}

// The t-1 chain has one effect in the mirror, so position 5 lies past its end. The command still
// goes out with that position, and the mirror neither grows nor changes.
TEST(ParamPushes, AnEffectPastTheMirrorIsSentWithoutAnIndexAndTheMirrorIsUnchanged) {
    Rig rig;
    push_effect_param(rig.fake.audio, TabChain{"t-1"}, 5, "level", 4.0f);
    const auto sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    const auto& p = std::get<audio::cmd::SetEffectParam>(sent[0].payload);
    EXPECT_EQ(p.chain, 0u);
    EXPECT_EQ(p.effect, 5u);
    EXPECT_EQ(p.param_index, audio::kNoParam);  // no effect in the mirror to resolve the name in
    EXPECT_EQ(p.value, 4.0f);
    EXPECT_TRUE(rig.fake.audio.core.lock()->track_chains[0][0].params.empty());
}

TEST(ParamPushes, TheMasterWithoutAChainInTheMirrorStillHearsTheCommand) {
    Rig rig;
    // Leaves the master with no chain in the mirror at all, which is different from an empty one.
    rig.fake.audio.core.lock()->master_chain.reset();
    push_effect_param(rig.fake.audio, MasterChain{}, 0, "ceiling", -1.0f);
    // The text is the command's name followed by its chain index.
    EXPECT_EQ(rig.engine.take_command_texts(), (std::vector<std::string>{"SetEffectParam 256"}));
    // The push must not create a chain to keep the value in.
    EXPECT_FALSE(rig.fake.audio.core.lock()->master_chain);
}

// The mirror has to show what the engine was last given, because push_track_chain compares against
// it. A value kept there after a failed send would look delivered, and the rebuild would never
// happen.
TEST(ParamPushes, AValueThatDidNotReachTheEngineIsPutBackSoTheChainIsRebuiltLater) {
    Rig rig;
    // One parameter has an earlier value and the other has none, so both ways of putting back are
    // covered.
    rig.fake.audio.core.lock()->track_chains[0][0].params["level"] = 1.0f;
    // Fill the ring as a stalled audio thread would leave it.
    {
        auto core = rig.fake.audio.core.lock();
        // Nothing takes commands meanwhile, so the ring is exactly full after this loop and the
        // three pushes below cannot be sent.
        for (std::uint64_t i = 0; i < audio::kCommandRingCapacity; ++i)
            ASSERT_TRUE(send_to_engine(*core, audio::cmd::Stop{}));
    }
    push_effect_param(rig.fake.audio, TabChain{"t-1"}, 0, "level", 6.0f);
    push_effect_param(rig.fake.audio, TabChain{"t-1"}, 0, "gain", 2.0f);
    push_effect_bypass(rig.fake.audio, TabChain{"t-1"}, 0, true);
    {
        const auto core = rig.fake.audio.core.lock();
        // The level is back at 1.0 and not at 6.0, and the gain is gone again instead of staying
        // with some default.
        EXPECT_EQ(core->track_chains[0][0].params, (std::map<std::string, float>{{"level", 1.0f}}));
        EXPECT_FALSE(core->track_chains[0][0].bypass);
        // The failed sends also leave this mark, which the successful chain push at the end of the
        // test clears.
        EXPECT_TRUE(core->ring_stalled);
    }
    (void)rig.engine.take_commands();
    // The document has the new values; the chain push sees the difference and rebuilds.
    project::EffectSpec now = effect("fx-1", "drive.boost");
    now.params = {{"level", 6.0f}, {"gain", 2.0f}};
    now.bypass = true;
    // Copied in a statement of its own, so the lock is released before push_track_chain needs the
    // core.
    const auto core_chains = rig.fake.audio.core.lock()->track_chains;
    // The second and third chains are passed as the mirror has them, so only the first differs and
    // a single SetTrackChain is sent.
    EXPECT_TRUE(push_track_chain(rig.fake.audio, {{now}, core_chains[1], core_chains[2]}).empty());
    EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"SetTrackChain"}));
    EXPECT_FALSE(rig.fake.audio.core.lock()->ring_stalled);
}

// What the next engine is given: the chains of the tab tracks from the mirror, those of the audio
// tracks and the master from the kept project copy.
struct NextEngineSees {
    std::map<std::string, float> tab_params, audio_params, master_params;
    // The defaults are what a lost push would look like, so a chain missing after the start fails
    // the comparisons in the test.
    bool tab_bypass = false, audio_bypass = false;
};

// Pushes to a tab track, an audio track and the master, then starts an engine and reads the mirror
// as that start left it. The caller decides whether another engine was running during the pushes.
NextEngineSees pushes_then_start(FakeAudio& fake) {
    push_effect_param(fake.audio, TabChain{"t-1"}, 0, "level", 3.0f);
    push_effect_bypass(fake.audio, TabChain{"t-1"}, 0, true);
    push_effect_param(fake.audio, AudioChain{"a-1"}, 0, "threshold", -30.0f);
    push_effect_bypass(fake.audio, AudioChain{"a-1"}, 0, true);
    push_effect_param(fake.audio, MasterChain{}, 0, "ceiling", -1.0f);
    (void)testing::run_fake_engine(*fake.opener, fake.audio);
    const auto core = fake.audio.core.lock();
    NextEngineSees seen;
    // The mirror may lack a chain or hold an empty one, so it is checked before effect 0 is read.
    if (!core->track_chains.empty() && !core->track_chains[0].empty()) {
        seen.tab_params = core->track_chains[0][0].params;
        seen.tab_bypass = core->track_chains[0][0].bypass;
    }
    // Three things can be missing here: the track's entry, the chain inside it, and the first
    // effect.
    if (!core->audio_track_chains.empty() && core->audio_track_chains[0] && !core->audio_track_chains[0]->empty()) {
        seen.audio_params = (*core->audio_track_chains[0])[0].params;
        seen.audio_bypass = (*core->audio_track_chains[0])[0].bypass;
    }
    if (core->master_chain && !core->master_chain->empty()) seen.master_params = (*core->master_chain)[0].params;
    return seen;
}

// A pushed value must survive without an engine to receive it, and also when the engine that
// received it is replaced. Both cases expect the same state after the next start.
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
            // With an engine running, the tab chain goes through the normal push; without one, the
            // other branch writes it straight into the mirror.
            push_track_chain(fake.audio, {{effect("fx-1", "drive.boost")}});
        } else {
            fake.audio.core.lock()->track_chains = {{effect("fx-1", "drive.boost")}};
        }
        // Of the engines started here, only the one started by pushes_then_start finds this copy
        // in place.
        fake.audio.core.lock()->project_copy = ProjectCopy{arrangement(), {"t-1"}, {}, fake.temp.path / "media"};
        const NextEngineSees seen = pushes_then_start(fake);
        EXPECT_EQ(seen.tab_params, (std::map<std::string, float>{{"level", 3.0f}}));
        EXPECT_TRUE(seen.tab_bypass);
        EXPECT_EQ(seen.audio_params, (std::map<std::string, float>{{"threshold", -30.0f}}));
        EXPECT_TRUE(seen.audio_bypass);
        EXPECT_EQ(seen.master_params, (std::map<std::string, float>{{"ceiling", -1.0f}}));
        // The kept copy itself must have the value too, as a later engine would start from it
        // again.
        EXPECT_EQ(fake.audio.core.lock()->project_copy->arrangement.audio_tracks[0].effects[0].params,
                  (std::map<std::string, float>{{"threshold", -30.0f}}));
    }
}

// A preview sends the touch before the value, and its end sends the stored value before the
// release, so the value is changed only while the parameter is touched.
TEST(ParamPushes, PreviewsSendTheirPairsInOrder) {
    Rig rig;
    // Taking the texts also empties the commands, so each comparison sees only the preview just
    // before it.
    const auto names = [&] { return rig.engine.take_command_texts(); };
    // Effect 1 lies past the single effect that m-1 has in the mirror; the pair is sent all the
    // same. The 2 in the texts is the chain index.
    preview_effect_param(rig.fake.audio, MidiChain{"m-1"}, 1, "drive", true, 0.7f, true, 0.2f);
    EXPECT_EQ(names(), (std::vector<std::string>{"TouchEffectParam 2", "SetEffectParam 2"}));
    // On release the preview value 0.0 goes unused; the 0.2 at the end is what is put back.
    preview_effect_param(rig.fake.audio, MidiChain{"m-1"}, 1, "drive", false, 0.0f, true, 0.2f);
    auto release = rig.engine.take_commands();
    ASSERT_EQ(release.size(), 2u);
    EXPECT_EQ(std::get<audio::cmd::SetEffectParam>(release[0].payload).value, 0.2f);
    EXPECT_FALSE(std::get<audio::cmd::TouchEffectParam>(release[1].payload).touching);
    preview_effect_param(rig.fake.audio, AudioChain{"a-1"}, 0, "mix", true, 0.4f, true, 0.1f);
    EXPECT_EQ(names(), (std::vector<std::string>{"TouchEffectParam 64", "SetEffectParam 64"}));
    preview_effect_param(rig.fake.audio, AudioChain{"a-1"}, 0, "mix", false, 0.0f, true, 0.1f);
    EXPECT_EQ(names(), (std::vector<std::string>{"SetEffectParam 64", "TouchEffectParam 64"}));
    // A plug-in effect gets nothing put back: only the release.
    preview_effect_param(rig.fake.audio, AudioChain{"a-1"}, 0, "7", false, 0.0f, false, 0.0f);
    EXPECT_EQ(names(), (std::vector<std::string>{"TouchEffectParam 64"}));
    // The preview's parameter is resolved in the chain's own effect.
    preview_effect_param(rig.fake.audio, TabChain{"t-2"}, 0, "release", true, 9.0f, true, 0.0f);
    const auto touched = rig.engine.take_commands();
    ASSERT_EQ(touched.size(), 2u);
    EXPECT_EQ(std::get<audio::cmd::TouchEffectParam>(touched[0].payload).param_index,
              audio::builtin_param_index("dyn.gate", "release"));
    // Previews leave the mirror alone.
    EXPECT_TRUE(rig.fake.audio.core.lock()->track_chains[0][0].params.empty());
    // The value 9.0 previewed on t-2 was sent to the engine but not recorded as the chain's own.
    EXPECT_TRUE(rig.fake.audio.core.lock()->track_chains[1][0].params.empty());
}

// One refused hold makes the whole call return false, yet the holds after it are still applied.
// The refused one stands first in the list, so stopping early would leave the other two out of the
// table.
TEST(AutomationHolds, AppliedToTheEngineTableAndAndedOverAllHolds) {
    FakeAudio fake;
    const ResolvedHold master{{audio::HoldKind::Master, 0, 0}, audio::HoldMode::Value, -6.0f};
    // std::span over a single object passes it as a list of one.
    EXPECT_TRUE(apply_automation_holds(fake.audio, std::span(&master, 1), false));  // no engine: nothing to do
    auto& engine = testing::run_fake_engine(*fake.opener, fake.audio);
    // The table the engine itself reads through its player status, so the checks look at the holds
    // where they take effect.
    audio::HoldTable& table = *engine.engine->player_status->holds;
    const ResolvedHold holds[] = {
        {{audio::HoldKind::TabTrack, 200, audio::kHoldVolume}, audio::HoldMode::Value, 90.0f},  // no such slot
        master,
        {{audio::HoldKind::AudioTrack, 4, audio::kHoldPan}, audio::HoldMode::Off, 0.0f},
    };
    EXPECT_FALSE(apply_automation_holds(fake.audio, holds, false));
    EXPECT_EQ(audio::held_value(table, master.target).state, audio::HoldState::Held);  // tried after the refusal
    // A hold in Off mode is an entry of its own in the table, distinct from a held value.
    EXPECT_EQ(audio::held_value(table, holds[2].target).state, audio::HoldState::Off);
    // An empty list with true as the last argument clears the table: the two holds applied above
    // are gone.
    EXPECT_TRUE(apply_automation_holds(fake.audio, {}, true));
    EXPECT_EQ(audio::hold_count(table), 0u);
}

}  // namespace
}  // namespace ortle::desktop::param_pushes_test
