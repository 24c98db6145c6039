// The MIDI track effect commands through the dispatcher on the recording audio side and the fake
// clock: the join table of a knob's drags (windows, targets, the save that ends a run), one undo
// for a joined drag, the engine call of every call (engine track after the tab tracks, the
// convolution room's chain rebuild; on a running engine, the one command and its slot), the
// refusals with nothing changed, the bake of the MIDI effect chain into the notes, and the
// factory presets of a kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_builders.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "effects/factory_presets.hpp"
#include "fake_clock.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/base/format.hpp"
#include "ortle/json/write/writer.hpp"

namespace midi_effect_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
using project::testing::midi_clip;

namespace {

// The fake clock counts nanoseconds; this is one millisecond.
constexpr std::int64_t kMs = 1'000'000;

// The fields not set here keep their defaults, so the track has no clips and no MIDI effects until
// a test adds them.
project::MidiTrack midi_track(std::string id, project::EffectChain effects) {
    project::MidiTrack t;
    t.id = std::move(id);
    t.name = "Keys";
    t.effects = std::move(effects);
    return t;
}

// small_project's three tab tracks, then m-1 (an EQ, a drive and a convolution reverb) and m-2
// (an EQ): m-1 is engine track 3, m-2 engine track 4.
project::Project effects_project() {
    project::Project p = small_project();
    // Both tracks use the id fx-1 for their first effect. The command finds an effect by track and
    // slot, so equal ids on different tracks must not mix them up.
    p.arrangement.midi_tracks = {
        midi_track("m-1", {effect("fx-1", "eq.parametric", {{"gain", 0}, {"freq", 1000}}),
                           effect("fx-2", "drive.overdrive", {{"drive", 0.25f}}),
                           effect("fx-3", "reverb.convolution", {{"room", 0}, {"mix", 0.3f}})}),
        midi_track("m-2", {effect("fx-1", "eq.parametric", {{"gain", 0}})})};
    return p;
}

// The members are built in the order clock, f, cmd and destroyed in reverse, so the clock outlives
// the fixture that is given it and f outlives the commands built on it. The clock is set before
// the song is opened, and the calls that opening makes are cleared, so a test starts with an empty
// record.
struct Rig {
    Rig() {
        f.docs.engine().set_clock(clock);
        f.open(small_song(), effects_project());
        f.audio.clear_calls();
    }
    Outcome param(const std::string& track, std::uint64_t slot, const std::string& name, double value) {
        // Doubled braces are literal braces in the format text; the single pairs take the
        // arguments in order.
        return cmd.call("set_midi_effect_param", base::fill(R"({{"track":"{}","slot":{},"param":"{}","value":{}}})",
                                                            track, slot, name, value));
    }
    // Returns a copy, so a test can keep it as a "before" picture while commands change the
    // document.
    project::Project project() { return f.with([](OpenDocument& d) { return d.project; }); }
    // The loop runs over a member of the temporary that project() returns, which keeps that
    // temporary alive until the loop ends. The effect is returned by value for the same reason. A
    // slot past the end throws from at().
    project::EffectSpec effect_at(const std::string& track, std::size_t slot) {
        for (const project::MidiTrack& t : project().arrangement.midi_tracks)
            if (t.id == track) return t.effects.at(slot);
        // Records the failure without stopping the test; the empty effect only gives the caller
        // something to compare.
        ADD_FAILURE() << "no track " << track;
        return {};
    }

    base::testing::FakeClock clock{5'000'000'000};
    DocumentFixture f;
    DocumentCommands cmd{f};
};

// Refusals come back as JSON strings, so the expected text needs the same quotes and escapes.
std::string sentence(const char* text) { return json::write_compact(json::Value(std::string(text))); }

}  // namespace

// Two windows decide whether a call joins the step before it: 0.5 s for a parameter the step
// already holds, 0.1 s for another parameter or effect of the same track. Another track or a save
// in between starts a new step whatever the time.
TEST(MidiEffectParam, JoinTable) {
    struct Call {
        std::int64_t after_ms;  // since the call before
        const char* track;
        std::uint64_t slot;
        const char* param;
        // The save happens before the clock moves on, so it falls between the two calls.
        bool saved_before;
        // Whether the call must add an undo step; false means that it joins the one before.
        bool new_step;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
    };
    // The time counts from the last call, not the first: the first row's drag lasts 0.9 s in steps
    // of 0.3 s and stays one step. Both limits are inclusive, as 500 ms and 100 ms join. In the
    // fourth row freq comes back after 400 ms, too late for the 0.1 s window, and joins because
    // the step took it in at 100 ms.
    const std::vector<Case> cases = {
        {"one parameter every 0.3 s is one step",
         {{0, "m-1", 0, "gain", false, true},
          {300, "m-1", 0, "gain", false, false},
          {300, "m-1", 0, "gain", false, false},
          {300, "m-1", 0, "gain", false, false}}},
        {"the same parameter 0.5 s later joins, a hair later it does not",
         {{0, "m-1", 0, "gain", false, true}, {500, "m-1", 0, "gain", false, false}, {501, "m-1", 0, "gain", false, true}}},
        {"a second parameter 0.3 s later starts a step",
         {{0, "m-1", 0, "gain", false, true}, {300, "m-1", 0, "freq", false, true}}},
        {"a second parameter within 0.1 s joins, then counts as the step's own",
         {{0, "m-1", 0, "gain", false, true}, {100, "m-1", 0, "freq", false, false}, {400, "m-1", 0, "freq", false, false}}},
        {"two tracks alternating make a step each",
         {{0, "m-1", 0, "gain", false, true},
          {50, "m-2", 0, "gain", false, true},
          {50, "m-1", 0, "gain", false, true},
          {50, "m-2", 0, "gain", false, true}}},
        {"another effect of the same track within 0.1 s joins",
         {{0, "m-1", 0, "gain", false, true}, {10, "m-1", 1, "drive", false, false}}},
        {"another effect of the same track 0.3 s later makes a step",
         {{0, "m-1", 0, "gain", false, true}, {300, "m-1", 1, "drive", false, true}}},
        {"after a save a new step even within 0.1 s",
         {{0, "m-1", 0, "gain", false, true}, {10, "m-1", 0, "gain", true, true}, {10, "m-1", 0, "gain", false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, so no run from the row before can be joined.
        Rig r;
        // Goes up with every call so that each one really changes the setting; an unchanged value
        // would move no stamp and send no event.
        double value = 1;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            const Call& call = c.calls[i];
            SCOPED_TRACE(i);
            if (call.saved_before) r.f.mark_saved();
            r.clock.advance(call.after_ms * kMs);
            // Counted after the save and the clock's move, so the differences below come from the
            // command alone.
            const Counts before = counts(r.f);
            const std::size_t events = changed_events(r.f);
            const Outcome out = r.param(call.track, call.slot, call.param, value++);
            ASSERT_TRUE(out.ok) << out.json;
            // The reply carries no document view, unlike that of the bake command.
            EXPECT_EQ(out.json, "null");
            const Counts after = counts(r.f);
            // The three counters part ways on a joined call: the undo count and the revision stand
            // still, while the stamp and the event still report the new value.
            EXPECT_EQ(after.undo, before.undo + (call.new_step ? 1 : 0));
            EXPECT_EQ(after.change != before.change, call.new_step) << "a joined change keeps the revision";
            EXPECT_NE(after.stamp, before.stamp) << "and still moves the stamp";
            EXPECT_EQ(changed_events(r.f), events + 1);
        }
    }
}

TEST(MidiEffectParam, UndoOfAJoinedDragRestoresTheValueFromBeforeIt) {
    Rig r;
    r.f.mark_saved();
    // Twenty calls 40 ms apart, gain on odd values and freq on even ones. Each follows the last
    // within 0.1 s, so all join, although the drag lasts 19 * 40 = 760 ms from first to last,
    // longer than either window.
    for (int v = 1; v <= 20; ++v) {
        ASSERT_TRUE(r.param("m-1", 0, v % 2 ? "gain" : "freq", v).ok);
        r.clock.advance(40 * kMs);
    }
    EXPECT_EQ(counts(r.f).undo, 1u);
    // The last odd value is 19; freq ends at 20.
    EXPECT_EQ(r.effect_at("m-1", 0).params.at("gain"), 19.0f);
    // Clears the drag's own calls, so that the list below holds only what undo sends.
    r.f.audio.clear_calls();
    ASSERT_TRUE(r.cmd.call("undo").ok);
    // Both parameters return to the values of a freshly built project, freq to 1000 and gain to 0,
    // and not to the values one call earlier.
    EXPECT_EQ(r.effect_at("m-1", 0), effects_project().arrangement.midi_tracks[0].effects[0]);
    // Undo sends one value for each parameter that differs, in the order of their names, and
    // neither the chain nor the song again.
    EXPECT_EQ(r.f.audio.calls(), (std::vector<std::string>{"push_effect_param(midi m-1,0,freq,1000)",
                                                          "push_effect_param(midi m-1,0,gain,0)"}))
        << "the values from before the drag, to the MIDI track's engine track";
    // The record no longer matches the document's revision: a step of its own however soon.
    ASSERT_TRUE(r.param("m-1", 0, "gain", 5).ok);
    // Undo left the history empty, so 1 means that a step was added. The clock has moved only 40
    // ms since the last drag call, so the time alone would have let it join. The new step also
    // clears the redo list.
    EXPECT_EQ(counts(r.f).undo, 1u);
    EXPECT_EQ(counts(r.f).redo, 0u);
}

TEST(MidiEffectParam, TheEngineGetsOneValueForEveryCall) {
    struct Case {
        const char* name;
        const char* track;
        std::uint64_t slot;
        const char* param;
        double value;
        std::vector<std::string> calls;
        // Serves as the expected undo count and also as the number of events, since a fresh rig
        // makes one call.
        std::size_t steps;
    };
    // The drive row sends the value already stored, 0.25: the engine still gets it, but the
    // document does not change. The room setting goes another way, as a rebuild of the chains,
    // even when its value stays 0. The last two numbers in that call match the three effects of
    // m-1 and the one of m-2.
    const std::vector<Case> cases = {
        {"m-1's EQ", "m-1", 0, "gain", -3, {"push_effect_param(midi m-1,0,gain,-3)"}, 1},
        {"m-2's EQ", "m-2", 0, "gain", 2.5, {"push_effect_param(midi m-2,0,gain,2.5)"}, 1},
        {"an unchanged value is still sent", "m-1", 1, "drive", 0.25, {"push_effect_param(midi m-1,1,drive,0.25)"}, 0},
        {"a name the effect lacks is stored and sent", "m-1", 1, "no-such", 1e6,
         {"push_effect_param(midi m-1,1,no-such,1000000)"}, 1},
        {"the convolution's other settings go as values", "m-1", 2, "mix", 0.5, {"push_effect_param(midi m-1,2,mix,0.5)"}, 1},
        {"the convolution's room rebuilds every tab and MIDI chain", "m-1", 2, "room", 2, {"push_track_chain(0,0,0,3,1)"}, 1},
        {"also when the room is unchanged", "m-1", 2, "room", 0, {"push_track_chain(0,0,0,3,1)"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        // The starting counts are taken after opening, which has already pushed to the engine.
        const std::uint64_t pushes = r.f.docs.engine().pushes();
        const std::size_t songs = song_pushes(r.f);
        const Counts before = counts(r.f);
        const std::size_t events = changed_events(r.f);
        const Outcome out = r.param(c.track, c.slot, c.param, c.value);
        ASSERT_TRUE(out.ok) << out.json;
        EXPECT_EQ(out.json, "null");
        EXPECT_EQ(r.f.audio.calls(), c.calls);
        EXPECT_EQ(song_pushes(r.f), songs) << "the song is not sent again";
        // Only a chain rebuild raises the push counter; a single value does not. Reading calls[0]
        // needs every row to expect at least one call.
        EXPECT_EQ(r.f.docs.engine().pushes(), pushes + (c.calls[0].starts_with("push_track_chain") ? 1 : 0));
        EXPECT_EQ(counts(r.f).undo, c.steps);
        // Settings are stored in single precision, so the expected value is narrowed before the
        // comparison. The 1e6 row shows that no range is applied, even to a name the effect does
        // not know.
        EXPECT_EQ(r.effect_at(c.track, c.slot).params.at(c.param), static_cast<float>(c.value)) << "stored unclamped";
        // Nothing changed: no stamp move, no event.
        EXPECT_EQ(counts(r.f).stamp == before.stamp, c.steps == 0);
        EXPECT_EQ(changed_events(r.f), events + c.steps);
    }
}

TEST(MidiEffectParam, AValueReachesTheRunningEngineOnTheMidiTracksSlot) {
    MixerRig rig;
    rig.open(small_song(), effects_project());
    // Unlike the rows above, which read recorded calls, this test looks at the commands that
    // arrive at a running engine. The ones sent when it started are taken out first, so that the
    // count below is exact.
    audio::testing::FakeEngine& engine = rig.run_engine();
    (void)engine.take_commands();
    const std::uint64_t pushes = rig.docs().engine().pushes();

    // b3gain is not among m-2's stored settings, which hold only gain; it is added to the document
    // and must still be found by the engine's EQ.
    ASSERT_TRUE(rig.call("set_midi_effect_param", R"({"track":"m-2","slot":0,"param":"b3gain","value":-9})").ok);
    std::vector<audio::EngineCommand> sent = engine.take_commands();
    ASSERT_EQ(sent.size(), 1u) << "one value, one command, no song and no chain";
    // get_if gives null for another kind of command; the ASSERT below then names that kind instead
    // of reading through the null pointer.
    const auto* set = std::get_if<audio::cmd::SetEffectParam>(&sent[0].payload);
    ASSERT_NE(set, nullptr) << audio::engine_command_name(sent[0]);
    // The slot counts from 0 across tab and MIDI tracks: tabs 0 to 2, m-1 at 3, m-2 at 4.
    EXPECT_EQ(set->chain, audio::cmd::ChainIndex::rack(4)) << "three tab tracks, then m-1 and m-2";
    EXPECT_EQ(set->effect, 0u);
    EXPECT_EQ(set->value, -9.0f);
    // The name is turned into an index against the chain at that slot. A wrong slot or an unknown
    // name would leave kNoParam.
    EXPECT_NE(set->param_index, audio::kNoParam) << "the engine's chain at that slot is m-2's EQ";
    EXPECT_EQ(rig.docs().engine().pushes(), pushes);

    // A convolution room is a new reverb: the track chains go again.
    ASSERT_TRUE(rig.call("set_midi_effect_param", R"({"track":"m-1","slot":2,"param":"room","value":2})").ok);
    bool rebuilt = false;
    // Looks through the whole batch, since a rebuild may send more than one command; neither their
    // number nor their order is fixed here.
    for (audio::EngineCommand& c : engine.take_commands())
        rebuilt = rebuilt || std::holds_alternative<audio::cmd::SetTrackChain>(c.payload);
    EXPECT_TRUE(rebuilt);
}

// The rows with two mistakes fix the order of the checks: the track, then the slot, then the
// value. m-9 with slot 7 and 1e39 is answered for the track, and m-2 with slot 1 and 1e39 for the
// slot.
TEST(MidiEffectParam, RefusalsChangeAndSendNothing) {
    struct Case {
        const char* args;
        const char* reply;
    };
    // Single precision ends near 3.4028e38, so 1e39 and -3.5e38 are both too large although they
    // are valid doubles. A tab track's id is refused like an unknown one.
    const std::vector<Case> cases = {
        {R"({"track":"m-9","slot":0,"param":"gain","value":1})", "No MIDI track m-9."},
        {R"({"track":"t-1","slot":0,"param":"gain","value":1})", "No MIDI track t-1."},
        {R"({"track":"m-9","slot":7,"param":"gain","value":1e39})", "No MIDI track m-9."},
        {R"({"track":"m-1","slot":3,"param":"gain","value":1})", "No such effect."},
        {R"({"track":"m-2","slot":1,"param":"gain","value":1e39})", "No such effect."},
        // Beyond the single-precision range: an infinity the effect would be given as it stands.
        {R"({"track":"m-1","slot":0,"param":"gain","value":1e39})", "Effect settings must be numbers."},
        {R"({"track":"m-1","slot":0,"param":"gain","value":-3.5e38})", "Effect settings must be numbers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Rig r;
        ASSERT_TRUE(r.param("m-1", 0, "gain", 4).ok);  // a run the refusal must not touch
        r.f.audio.clear_calls();
        // Taken after the first change, so the comparison also shows that its value, 4, survives
        // the refusal.
        const project::Project before = r.project();
        const Counts counted = counts(r.f);
        const std::size_t events = changed_events(r.f);
        const Outcome out = r.cmd.call("set_midi_effect_param", c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.json, sentence(c.reply));
        EXPECT_EQ(r.project(), before);
        EXPECT_EQ(counts(r.f).stamp, counted.stamp);
        EXPECT_EQ(changed_events(r.f), events);
        EXPECT_TRUE(r.f.audio.calls().empty()) << "nothing reaches the engine";
        // The run goes on as before the refusal.
        ASSERT_TRUE(r.param("m-1", 0, "gain", 5).ok);
        // The undo count stays where it was, so this value joined the step from before the
        // refusal; a refusal that ended the run would have added one.
        EXPECT_EQ(counts(r.f).undo, counted.undo);
    }
    // The largest single-precision number is a number like any other.
    Rig r;
    // This is the largest finite float written out as a double, the upper edge of what is
    // accepted.
    ASSERT_TRUE(r.param("m-1", 0, "gain", 3.4028234663852886e38).ok);
    DocumentFixture empty;
    DocumentCommands cmd(empty);
    // The value is out of range as well, so this reply shows that the missing song is noticed
    // first.
    EXPECT_EQ(cmd.call("set_midi_effect_param", R"({"track":"m-1","slot":0,"param":"gain","value":1e39})").json,
              sentence("No song is open."));
    EXPECT_EQ(cmd.call("bake_midi_effects", R"({"id":"m-1"})").json, sentence("No song is open."));
}

namespace {

project::MidiEffect midi_effect(std::string id, std::string kind, std::map<std::string, float> params,
                                bool bypass = false) {
    // The braces fill the struct by position: id, kind, settings, bypass.
    return {std::move(id), std::move(kind), std::move(params), bypass};
}

// m-1 with four clips: mc-1 (two notes and a controller move), mc-2 muted, mc-3 of length 0 and
// mc-4 at 32.
project::Project bake_project(std::vector<project::MidiEffect> chain) {
    // Only m-1 gets the MIDI effects; m-2 stays without any, which the refusals below use.
    project::Project p = effects_project();
    project::MidiTrack& t = p.arrangement.midi_tracks[0];
    t.midi_effects = std::move(chain);
    // mc-1 and mc-4 play and must be changed by a bake. mc-2 and mc-3 hold notes that do not
    // sound, one for the mute and one for the zero length, and must come through as they are.
    t.clips = {midi_clip("mc-1", 0, 16, {{0, 2, 60, 90}, {4, 2, 64, 100}}), midi_clip("mc-2", 16, 8, {{1, 1, 62, 80}}),
               midi_clip("mc-3", 24, 0, {{0, 1, 67, 70}}), midi_clip("mc-4", 32, 8, {{2, 1, 48, 20}})};
    t.clips[0].cc = {{3, 1, 64}};
    t.clips[1].muted = true;
    return p;
}

}  // namespace

// A bake runs the chain over the notes, writes the result into the clips and removes the chain,
// all as one undo step. The rows give only mc-1 and mc-4, because the other two clips must be the
// same in each.
TEST(BakeMidiEffects, ChainsBakedIntoTheNotes) {
    using Notes = std::vector<project::MidiNote>;
    const Notes mc1 = {{0, 2, 60, 90}, {4, 2, 64, 100}};
    const Notes mc2 = {{1, 1, 62, 80}};
    const Notes mc3 = {{0, 1, 67, 70}};
    const Notes mc4 = {{2, 1, 48, 20}};
    struct Case {
        const char* name;
        std::vector<project::MidiEffect> chain;
        Notes mc1, mc4;
    };
    // With low and high both 50 the velocity effect has one possible result: 90, 100 and 20 all
    // become 50. In the last row the scale 0.5 halves the lengths, 2 to 1 and 1 to 0.5, while the
    // velocities stay, which shows that the bypassed effect did not run.
    const std::vector<Case> cases = {
        {"one velocity for every note that plays",
         {midi_effect("mfx-1", "midi.velocity", {{"low", 50}, {"high", 50}})},
         {{0, 2, 60, 50}, {4, 2, 64, 50}},
         {{2, 1, 48, 50}}},
        {"only bypassed effects: removed unrun, the notes as they were",
         {midi_effect("mfx-1", "midi.velocity", {{"low", 50}, {"high", 50}}, true),
          midi_effect("mfx-2", "midi.chord", {{"shift1", 12}}, true)},
         mc1,
         mc4},
        {"a bypassed effect beside one that runs",
         {midi_effect("mfx-1", "midi.velocity", {{"low", 50}, {"high", 50}}, true),
          midi_effect("mfx-2", "midi.length", {{"scale", 0.5f}})},
         {{0, 1, 60, 90}, {4, 1, 64, 100}},
         {{2, 0.5, 48, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        // Replaces the project that Rig opened in its constructor, so the calls are cleared again
        // below.
        r.f.open(small_song(), bake_project(c.chain));
        r.f.audio.clear_calls();
        const std::size_t songs = song_pushes(r.f);
        const std::size_t events = changed_events(r.f);
        const Outcome out = r.cmd.call("bake_midi_effects", R"({"id":"m-1"})");
        ASSERT_TRUE(out.ok) << out.json;
        EXPECT_NE(out.json.find(R"("status":)"), std::string::npos) << "the document view";
        // Copied out of the temporary project, because the checks below read it several times.
        const project::MidiTrack t = r.project().arrangement.midi_tracks[0];
        EXPECT_TRUE(t.midi_effects.empty());
        EXPECT_EQ(t.clips[0].notes, c.mc1);
        EXPECT_EQ(t.clips[1].notes, mc2) << "a muted clip keeps its notes";
        EXPECT_EQ(t.clips[2].notes, mc3) << "so does a clip without a length";
        EXPECT_EQ(t.clips[3].notes, c.mc4);
        EXPECT_EQ(t.clips[0].cc, (std::vector<project::MidiCc>{{3, 1, 64}})) << "controller moves stay";
        EXPECT_EQ(t.effects, effects_project().arrangement.midi_tracks[0].effects) << "the audio chain stays";
        EXPECT_EQ(counts(r.f).undo, 1u);
        // The notes themselves change, so the song goes to the engine once more, where a knob's
        // value would go alone.
        EXPECT_EQ(song_pushes(r.f), songs + 1);
        EXPECT_EQ(changed_events(r.f), events + 1);
        // One undo brings the chain and the notes back.
        ASSERT_TRUE(r.cmd.call("undo").ok);
        // Compared with a newly built arrangement, so a bake that altered more than it recorded
        // would show here.
        EXPECT_EQ(r.project().arrangement, bake_project(c.chain).arrangement);
    }
}

TEST(BakeMidiEffects, Refusals) {
    struct Case {
        const char* args;
        std::vector<project::MidiEffect> chain;
        const char* reply;
    };
    // The last row names m-2 while the effects sit on m-1, so the command must look at the chain
    // of the track it is asked for.
    const std::vector<Case> cases = {
        {R"({"id":"m-9"})", {midi_effect("mfx-1", "midi.velocity", {})}, "No MIDI track m-9."},
        {R"({"id":"m-1"})", {}, "This MIDI track has no MIDI effects to bake."},
        {R"({"id":"m-2"})", {midi_effect("mfx-1", "midi.velocity", {})}, "This MIDI track has no MIDI effects to bake."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Rig r;
        r.f.open(small_song(), bake_project(c.chain));
        r.f.audio.clear_calls();
        const project::Project before = r.project();
        const Counts counted = counts(r.f);
        const Outcome out = r.cmd.call("bake_midi_effects", c.args);
        EXPECT_EQ(out.json, sentence(c.reply));
        EXPECT_EQ(r.project(), before);
        // An equal stamp shows that the document was not even marked as touched, which equal
        // contents alone would not prove.
        EXPECT_EQ(counts(r.f).stamp, counted.stamp);
        EXPECT_EQ(counts(r.f).undo, counted.undo);
        // Zero since clear_calls: a refused bake does not send the song.
        EXPECT_EQ(song_pushes(r.f), 0u);
    }
}

TEST(MidiEffectPresets, AnyKindsFactoryPresetsWithTheirValuesWidened) {
    Rig r;
    const Outcome length = r.cmd.call("midi_effect_presets", R"({"kind":"midi.length"})");
    ASSERT_TRUE(length.ok);
    // Settings are floats and JSON numbers doubles, so 0.4 appears as 0.4000000059604645, the
    // exact widening of the float. Rounding it in the reply would break this comparison.
    EXPECT_EQ(length.json, R"([{"name":"Staccato","params":{"legato":0.0,"scale":0.4000000059604645}},)"
                           R"({"name":"Held","params":{"legato":0.0,"scale":2.0}},)"
                           R"({"name":"Legato","params":{"legato":1.0,"scale":1.0}}])");
    // Not only MIDI kinds: the amp's list, name by name in its order.
    const Outcome amp = r.cmd.call("midi_effect_presets", R"({"kind":"amp.amp"})");
    ASSERT_TRUE(amp.ok);
    // The expected names come from the same function the presets are defined through, so a new amp
    // preset needs no change here.
    const std::vector<FactoryPreset> amps = factory_presets("amp.amp");
    // Without this an empty list would pass, as the loop below would check nothing.
    ASSERT_FALSE(amps.empty());
    std::size_t from = 0;
    for (const FactoryPreset& preset : amps) {
        // Each search starts where the last name was found, so a name that comes earlier than its
        // predecessor is not found and the order is checked too.
        const std::size_t at = amp.json.find(json::write_compact(json::Value(preset.name)), from);
        ASSERT_NE(at, std::string::npos) << preset.name;
        from = at;
    }
    for (const char* none : {"midi.none", "eq.parametric ", ""}) {
        const Outcome out = r.cmd.call("midi_effect_presets", base::fill(R"({{"kind":"{}"}})", none));
        // A kind without presets is not an error: the reply is an empty list. The kind is compared
        // exactly, so "eq.parametric " with its trailing blank matches nothing.
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.json, "[]") << none;
    }
}

}  // namespace midi_effect_commands_test
