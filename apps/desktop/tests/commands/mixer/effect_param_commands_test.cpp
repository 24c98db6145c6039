// The effect parameter and bypass commands through the dispatcher on the recording audio side and
// the fake clock: the join table (the windows, the conditions that end a run), one undo for a
// whole run by value pushes, the refusals, the engine calls made also when nothing changed, and
// the audio bypass written through the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document_commands.hpp"
#include "audio/effect_build.hpp"
#include "effects/effect_curves.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/dsp/equaliser.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "document_fixture.hpp"
#include "fake_clock.hpp"
#include "ortle/base/format.hpp"
#include "ortle/json/write/writer.hpp"

namespace effect_param_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

constexpr std::int64_t kMs = 1'000'000;

// Tab track 0 holds an EQ and a drive; audio track a-1 a chorus and a convolution reverb; the
// master an EQ and a convolution reverb.
project::Project effects_project() {
    project::Project p = small_project();
    p.tracks[0].effects = {effect("fx-1", "eq.parametric", {{"freq", 1000}, {"gain", 0}}),
                           effect("fx-2", "drive.overdrive", {{"drive", 0.25f}})};
    project::AudioTrack a;
    a.id = "a-1";
    a.name = "Take";
    a.effects = {effect("fx-1", "mod.chorus", {{"rate", 1}}), effect("fx-2", "reverb.convolution", {{"room", 0}})};
    p.arrangement.audio_tracks.push_back(a);
    p.arrangement.master.effects = {effect("fx-1", "eq.parametric"), effect("fx-2", "reverb.convolution")};
    return p;
}

struct Rig {
    Rig() {
        f.docs.engine().set_clock(clock);
        f.open(small_song(), effects_project());
        f.audio.clear_calls();
    }
    Outcome param(std::uint64_t track, std::uint64_t slot, const std::string& name, double value) {
        return cmd.call("set_effect_param", base::fill(R"({{"track":{},"slot":{},"param":"{}","value":{}}})", track,
                                                       slot, name, value));
    }
    Outcome bypass(std::uint64_t slot, bool on) {
        return cmd.call("set_effect_bypass",
                        base::fill(R"({{"track":0,"slot":{},"bypass":{}}})", slot, on ? "true" : "false"));
    }
    void wait_ns(std::int64_t ns) { clock.advance(ns); }
    void wait_ms(std::int64_t ms) { clock.advance(ms * kMs); }
    std::size_t undo_steps() { return counts(f).undo; }
    project::Project project() { return f.with([](OpenDocument& d) { return d.project; }); }
    float tab_value(std::size_t slot, const std::string& name) { return project().tracks[0].effects[slot].params.at(name); }

    base::testing::FakeClock clock{5'000'000'000};
    DocumentFixture f;
    DocumentCommands cmd{f};
};

std::string sentence(const char* text) { return json::write_compact(json::Value(std::string(text))); }

}  // namespace

TEST(EffectParamCommands, JoinTable) {
    enum class Between { Nothing, Save, Undo, Bypass, Edit };
    struct Case {
        const char* name;
        std::uint64_t slot1;
        const char* param1;
        std::int64_t wait_ns;  // before the second edit
        std::uint64_t track2, slot2;
        const char* param2;
        Between between;
        bool joins;
    };
    const std::vector<Case> cases = {
        {"at once", 0, "gain", 0 * kMs, 0, 0, "gain", Between::Nothing, true},
        {"another parameter of the effect 300 ms later", 0, "gain", 300 * kMs, 0, 0, "freq", Between::Nothing, true},
        {"the same effect 400 ms later", 0, "gain", 400 * kMs, 0, 0, "gain", Between::Nothing, true},
        {"the same effect exactly 500 ms later", 0, "gain", 500 * kMs, 0, 0, "freq", Between::Nothing, true},
        {"the same effect 500 ms + 1 ns later", 0, "gain", 500 * kMs + 1, 0, 0, "gain", Between::Nothing, false},
        {"another effect of the chain at once", 0, "gain", 0 * kMs, 0, 1, "drive", Between::Nothing, true},
        {"another effect of the chain 80 ms later", 0, "gain", 80 * kMs, 0, 1, "drive", Between::Nothing, true},
        {"another effect exactly 100 ms later", 0, "gain", 100 * kMs, 0, 1, "drive", Between::Nothing, true},
        {"another effect 100 ms + 1 ns later", 0, "gain", 100 * kMs + 1, 0, 1, "drive", Between::Nothing, false},
        {"another effect 300 ms later", 0, "gain", 300 * kMs, 0, 1, "drive", Between::Nothing, false},
        {"another chain at once", 0, "gain", 0 * kMs, 1, 0, "gain", Between::Nothing, false},
        {"after a save", 0, "gain", 10 * kMs, 0, 0, "gain", Between::Save, false},
        {"after an undo", 0, "gain", 10 * kMs, 0, 0, "gain", Between::Undo, false},
        {"after a bypass change", 0, "gain", 10 * kMs, 0, 0, "gain", Between::Bypass, false},
        {"after an unrelated edit", 0, "gain", 10 * kMs, 0, 0, "gain", Between::Edit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.f.with([](OpenDocument& d) { d.project.tracks[1].effects = {effect("fx-1", "eq.parametric")}; });
        ASSERT_TRUE(r.param(0, c.slot1, c.param1, 3).ok);
        const std::size_t steps = r.undo_steps();
        const std::uint64_t change = counts(r.f).change;
        switch (c.between) {
            case Between::Nothing: break;
            case Between::Save: r.f.mark_saved(); break;
            case Between::Undo:
                ASSERT_TRUE(r.cmd.call("undo").ok);
                ASSERT_TRUE(r.cmd.call("redo").ok);
                break;
            case Between::Bypass:
                ASSERT_TRUE(r.bypass(1, true).ok);
                ASSERT_TRUE(r.bypass(1, false).ok);
                break;
            case Between::Edit: ASSERT_TRUE(r.f.edit({fret_edit(2, 5)})); break;
        }
        const std::size_t steps_between = r.undo_steps();
        const std::uint64_t change_between = counts(r.f).change;
        r.wait_ns(c.wait_ns);
        const std::string stamp = counts(r.f).stamp;
        const std::size_t events = changed_events(r.f);
        ASSERT_TRUE(r.param(c.track2, c.slot2, c.param2, 7).ok);
        EXPECT_EQ(r.undo_steps(), steps_between + (c.joins ? 0 : 1));
        EXPECT_NE(counts(r.f).stamp, stamp) << "a joined edit moves the stamp too";
        EXPECT_EQ(changed_events(r.f), events + 1);
        if (c.joins) {
            EXPECT_EQ(counts(r.f).change, change);
            EXPECT_EQ(steps_between, steps);
            // One undo takes the whole run back.
            ASSERT_TRUE(r.cmd.call("undo").ok);
            const project::Project p = r.project();
            EXPECT_EQ(p.tracks[0].effects, effects_project().tracks[0].effects);
        } else {
            EXPECT_NE(counts(r.f).change, change_between);
        }
    }
}

TEST(EffectParamCommands, ARunIsOneUndoStepRestoredByValues) {
    Rig r;
    // 120 values 40 ms apart over two parameters of one effect: one step, however long the run.
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(r.param(0, 0, i % 2 == 0 ? "gain" : "freq", i).ok);
        r.wait_ms(40);
    }
    EXPECT_EQ(r.undo_steps(), 1u);
    EXPECT_EQ(r.f.with([](OpenDocument& d) { return d.param_changes.size(); }), 1u);
    r.f.audio.clear_calls();
    ASSERT_TRUE(r.cmd.call("undo").ok);
    EXPECT_EQ(r.project().tracks[0].effects, effects_project().tracks[0].effects);
    EXPECT_EQ(r.f.audio.calls(), (std::vector<std::string>{"push_effect_param(tab t-1,0,freq,1000)",
                                                          "push_effect_param(tab t-1,0,gain,0)"}))
        << "value by value, no chain rebuild";
}

TEST(EffectParamCommands, UndoOfAJoinedRunPushesValuesWithoutARebuild) {
    Rig r;
    ASSERT_TRUE(r.param(0, 0, "gain", 4).ok);
    r.wait_ms(50);
    ASSERT_TRUE(r.param(0, 0, "gain", 6).ok);
    r.wait_ms(150);
    ASSERT_TRUE(r.cmd.call("set_effect_param", R"({"track":0,"slot":1,"param":"drive","value":0.5})").ok);
    ASSERT_EQ(r.undo_steps(), 2u) << "the drive is another effect after 100 ms: a step of its own";
    r.f.audio.clear_calls();
    ASSERT_TRUE(r.cmd.call("undo").ok);
    ASSERT_TRUE(r.cmd.call("undo").ok);
    EXPECT_EQ(r.f.audio.calls(), (std::vector<std::string>{"push_effect_param(tab t-1,1,drive,0.25)",
                                                          "push_effect_param(tab t-1,0,gain,0)"}))
        << "no chain rebuild, no song push";
    EXPECT_EQ(r.tab_value(0, "gain"), 0.0f);
}

TEST(EffectParamCommands, AnUnchangedValueNeitherExtendsNorEndsARun) {
    Rig r;
    ASSERT_TRUE(r.param(0, 0, "gain", 4).ok);
    r.wait_ms(300);
    ASSERT_TRUE(r.param(0, 0, "gain", 4).ok);  // the value it has
    r.wait_ms(150);
    ASSERT_TRUE(r.param(0, 0, "gain", 5).ok);
    EXPECT_EQ(r.undo_steps(), 1u) << "the run goes on past the unchanged value";
    r.wait_ms(300);
    ASSERT_TRUE(r.param(0, 0, "gain", 5).ok);
    r.wait_ms(300);
    ASSERT_TRUE(r.param(0, 0, "gain", 6).ok);
    EXPECT_EQ(r.undo_steps(), 2u) << "600 ms after the last change: the unchanged value did not extend the run";
}

TEST(EffectParamCommands, HistoryKeepsAtMostFiftyParamSteps) {
    Rig r;
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(r.param(0, 0, "gain", i + 1).ok);
        r.wait_ms(600);
    }
    const auto held = r.f.with([](OpenDocument& d) { return std::pair(d.param_changes.size(), d.undo_stack.size()); });
    EXPECT_EQ(held.first, 50u);
    EXPECT_EQ(held.second, 50u);
}

TEST(EffectParamCommands, ValuesStoredAsGivenAndSentAlsoWhenUnchanged) {
    Rig r;
    ASSERT_TRUE(r.param(0, 0, "no-such-setting", 1e6).ok);
    EXPECT_EQ(r.tab_value(0, "no-such-setting"), 1e6f) << "stored unclamped under any name";
    EXPECT_EQ(r.f.audio.calls(), std::vector<std::string>{"push_effect_param(tab t-1,0,no-such-setting,1000000)"});
    r.f.audio.clear_calls();
    r.wait_ms(1000);
    const Counts before = counts(r.f);
    const std::size_t events = changed_events(r.f);
    ASSERT_TRUE(r.param(0, 0, "gain", 0).ok);
    EXPECT_EQ(counts(r.f).undo, before.undo);
    EXPECT_EQ(counts(r.f).stamp, before.stamp);
    EXPECT_EQ(changed_events(r.f), events);
    EXPECT_EQ(r.f.audio.calls(), std::vector<std::string>{"push_effect_param(tab t-1,0,gain,0)"});
}

TEST(EffectParamCommands, Refusals) {
    struct Case {
        const char* command;
        const char* args;
        const char* reply;
    };
    const std::vector<Case> cases = {
        {"set_effect_param", R"({"track":3,"slot":0,"param":"gain","value":1})", "No such effect."},
        {"set_effect_param", R"({"track":0,"slot":2,"param":"gain","value":1})", "No such effect."},
        {"set_effect_param", R"({"track":0,"slot":0,"param":"gain","value":1e39})", "Effect settings must be numbers."},
        {"set_effect_bypass", R"({"track":1,"slot":0,"bypass":true})", "No such effect."},
        {"set_audio_effect_param", R"({"track":"a-9","slot":0,"param":"rate","value":1})", "No audio track a-9."},
        {"set_audio_effect_param", R"({"track":"a-1","slot":2,"param":"rate","value":1})", "No such effect."},
        {"set_audio_effect_param", R"({"track":"a-1","slot":1,"param":"room","value":2})",
         "Change the room from the device panel (it loads a new impulse response)."},
        {"set_audio_effect_param", R"({"track":"a-1","slot":0,"param":"rate","value":-1e39})",
         "Effect settings must be numbers."},
        {"set_audio_effect_bypass", R"({"track":"a-2","slot":0,"bypass":true})", "No audio track a-2."},
        {"set_master_effect_param", R"({"slot":2,"param":"gain","value":1})", "No such effect on the master."},
        {"set_master_effect_param", R"({"slot":0,"param":"gain","value":1e39})", "Effect settings must be numbers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Rig r;
        const project::Project before = r.project();
        const Counts counted = counts(r.f);
        const Outcome out = r.cmd.call(c.command, c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.json, sentence(c.reply));
        EXPECT_EQ(r.project(), before);
        EXPECT_EQ(counts(r.f).stamp, counted.stamp);
        EXPECT_TRUE(r.f.audio.calls().empty()) << "nothing reaches the engine";
    }
    DocumentFixture empty;
    DocumentCommands cmd(empty);
    EXPECT_EQ(cmd.call("set_effect_bypass", R"({"track":0,"slot":0,"bypass":true})").json, sentence("No song is open."));
}

TEST(EffectParamCommands, EngineSteps) {
    struct Case {
        const char* command;
        const char* args;
        std::vector<std::string> calls;
        std::size_t steps;
    };
    const std::vector<Case> cases = {
        {"set_effect_bypass", R"({"track":0,"slot":1,"bypass":true})", {"push_effect_bypass(tab t-1,1,true)"}, 1},
        {"set_effect_bypass", R"({"track":0,"slot":1,"bypass":false})", {"push_effect_bypass(tab t-1,1,false)"}, 0},
        {"set_audio_effect_param", R"({"track":"a-1","slot":0,"param":"rate","value":2})",
         {"push_effect_param(audio a-1,0,rate,2)", "push_audio_track_chain(1)"}, 1},
        {"set_master_effect_param", R"({"slot":0,"param":"gain","value":-3})", {"push_effect_param(master,0,gain,-3)"}, 1},
        {"set_master_effect_param", R"({"slot":1,"param":"room","value":3})", {"push_effect_param(master,1,room,3)"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Rig r;
        const Outcome out = r.cmd.call(c.command, c.args);
        ASSERT_TRUE(out.ok) << out.json;
        EXPECT_EQ(out.json, "null");
        EXPECT_EQ(r.f.audio.calls(), c.calls);
        EXPECT_EQ(r.undo_steps(), c.steps);
    }
    // The room of a tab track's convolution reverb rebuilds every tab and MIDI chain.
    Rig r;
    r.f.with([](OpenDocument& d) { d.project.tracks[2].effects = {effect("fx-1", "reverb.convolution")}; });
    const std::uint64_t pushes = r.f.docs.engine().pushes();
    ASSERT_TRUE(r.cmd.call("set_effect_param", R"({"track":2,"slot":0,"param":"room","value":1})").ok);
    const std::vector<std::string> names = r.f.audio.names();
    EXPECT_EQ(names, std::vector<std::string>{"push_track_chain"});
    EXPECT_EQ(r.f.docs.engine().pushes(), pushes + 1);
}

TEST(EffectParamCommands, BypassEndsARunAndClearsTheRecord) {
    Rig r;
    ASSERT_TRUE(r.param(0, 0, "gain", 1).ok);
    ASSERT_TRUE(r.bypass(0, true).ok);
    EXPECT_EQ(r.undo_steps(), 2u);
    EXPECT_FALSE(r.f.with([](OpenDocument& d) { return d.last_param_edit.has_value(); }));
    ASSERT_TRUE(r.param(0, 0, "gain", 2).ok);
    EXPECT_EQ(r.undo_steps(), 3u);
}

TEST(EffectParamCommands, AudioBypassGoesThroughTheHistoryWithoutAStep) {
    Rig r;
    ASSERT_TRUE(r.cmd.call("set_audio_effect_param", R"({"track":"a-1","slot":0,"param":"rate","value":3})").ok);
    ASSERT_TRUE(r.cmd.call("undo").ok);  // the step is now on the redo stack
    r.f.mark_saved();
    r.f.audio.clear_calls();
    const std::size_t events = changed_events(r.f);
    ASSERT_TRUE(r.cmd.call("set_audio_effect_bypass", R"({"track":"a-1","slot":0,"bypass":true})").ok);
    EXPECT_EQ(changed_events(r.f), events + 1) << "a clean document turns dirty";
    EXPECT_EQ(r.f.audio.calls(), (std::vector<std::string>{"push_effect_bypass(audio a-1,0,true)", "push_audio_track_chain(1)"}));
    EXPECT_EQ(counts(r.f).undo, 0u);
    EXPECT_EQ(counts(r.f).redo, 1u);
    ASSERT_TRUE(r.cmd.call("redo").ok);
    EXPECT_TRUE(r.project().arrangement.audio_tracks[0].effects[0].bypass) << "the redo step took the flag";
    EXPECT_EQ(r.project().arrangement.audio_tracks[0].effects[0].params.at("rate"), 3.0f);
    ASSERT_TRUE(r.cmd.call("undo").ok);
    EXPECT_TRUE(r.project().arrangement.audio_tracks[0].effects[0].bypass) << "so did the undo step";
    // Already set: still sent, nothing else; a dirty document emits nothing.
    r.f.audio.clear_calls();
    const std::size_t later = changed_events(r.f);
    ASSERT_TRUE(r.cmd.call("set_audio_effect_bypass", R"({"track":"a-1","slot":0,"bypass":true})").ok);
    EXPECT_EQ(changed_events(r.f), later);
    EXPECT_EQ(r.f.audio.calls().size(), 2u);
}

TEST(EffectParamCommands, AnEqValueReachesTheRunningEngineAsOneCommand) {
    MixerRig rig;
    project::Project p = small_project();
    const std::map<std::string, float> before = {{"b3on", 1}, {"b3gain", 0}, {"b3freq", 1000}};
    p.tracks[0].effects = {effect("fx-1", "eq.parametric", before)};
    p.tracks[1].effects = {effect("fx-1", "reverb.convolution")};
    rig.open(small_song(), p);
    audio::testing::FakeEngine& engine = rig.run_engine();
    (void)engine.take_commands();
    const std::uint64_t pushes = rig.docs().engine().pushes();

    ASSERT_TRUE(rig.call("set_effect_param", R"({"track":0,"slot":0,"param":"b3gain","value":-9})").ok);
    std::vector<audio::EngineCommand> sent = engine.take_commands();
    ASSERT_EQ(sent.size(), 1u) << "one value, one command, no chain rebuild";
    const auto* set = std::get_if<audio::cmd::SetEffectParam>(&sent[0].payload);
    ASSERT_NE(set, nullptr) << audio::engine_command_name(sent[0]);
    EXPECT_EQ(set->chain, audio::cmd::ChainIndex::rack(0));
    EXPECT_EQ(set->effect, 0u);
    EXPECT_EQ(set->value, -9.0f);
    EXPECT_EQ(rig.docs().engine().pushes(), pushes);

    // The processor the engine runs, built from the chain as it was and given the command, now
    // answers the curve of the new settings, which differs from the old one.
    auto built = build_effect(effect("fx-1", "eq.parametric", before), 48000);
    ASSERT_TRUE(built) << built.error();
    auto* eq = dynamic_cast<audio::ParametricEq*>(built->get());
    ASSERT_NE(eq, nullptr);
    const std::vector<float> old_levels = eq->eq_response_points(curve_frequencies());
    ASSERT_NE(set->param_index, audio::kNoParam);
    eq->set_param(set->param_index, set->value);
    const std::vector<float> new_levels = eq->eq_response_points(curve_frequencies());
    std::map<std::string, float> after = before;
    after["b3gain"] = -9;
    const std::vector<CurvePoint> expected = eq_response(after);
    ASSERT_EQ(expected.size(), new_levels.size());
    for (std::size_t i = 0; i < new_levels.size(); ++i) EXPECT_EQ(new_levels[i], expected[i][1]) << i;
    EXPECT_NE(new_levels, old_levels);

    // A convolution room is a new reverb: the track chains go again.
    ASSERT_TRUE(rig.call("set_effect_param", R"({"track":1,"slot":0,"param":"room","value":2})").ok);
    bool rebuilt = false;
    for (audio::EngineCommand& c : engine.take_commands())
        rebuilt = rebuilt || std::holds_alternative<audio::cmd::SetTrackChain>(c.payload);
    EXPECT_TRUE(rebuilt);
}

}  // namespace effect_param_commands_test
