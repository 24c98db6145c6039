// The one parameter-set and bypass operation over every kind of chain, on the recording audio side
// and the fake clock: what reaches the engine and the document, the refusals, and runs joined by
// the chain's id.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document_rig.hpp"
#include "fake_clock.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/effect_changes.hpp"

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

constexpr std::int64_t kMs = 1'000'000;

// Set-ups t-1..t-3, audio track a-1, MIDI track m-1, bus b-1 and the master, each chain with an
// amp at slot 0; t-2, a-1 and b-1 with a convolution reverb at slot 1, m-1 another amp at 1 and
// the reverb at 2.
project::Project every_chain() {
    project::Project p = small_project();
    const auto amp = [] { return effect("fx-1", "amp.amp", {{"gain", 1}}); };
    p.tracks[0].effects = {amp()};
    p.tracks[1].effects = {amp(), effect("fx-2", "reverb.convolution", {{"room", 1}, {"mix", 0}})};
    project::AudioTrack a;
    a.id = "a-1";
    a.effects = {amp(), effect("fx-2", "reverb.convolution", {{"room", 1}})};
    p.arrangement.audio_tracks = {a};
    project::MidiTrack m;
    m.id = "m-1";
    m.effects = {amp(), effect("fx-2", "amp.amp", {{"gain", 1}}), effect("fx-3", "reverb.convolution", {{"room", 1}})};
    p.arrangement.midi_tracks = {m};
    project::Bus b;
    b.id = "b-1";
    b.effects = {amp(), effect("fx-2", "reverb.convolution", {{"room", 1}})};
    p.arrangement.buses = {b};
    p.arrangement.master.effects = {amp()};
    return p;
}

struct Rig {
    Rig() {
        f.docs.engine().set_clock(clock);
        f.open(small_song(), every_chain());
        f.audio.clear_calls();
    }
    const project::EffectSpec& stored(const ChainRef& chain, std::size_t slot) {
        kept = f.with([&](OpenDocument& d) { return (*find_chain(d, chain))[slot]; });
        return kept;
    }
    std::size_t undo_steps() {
        return f.with([](OpenDocument& d) { return d.undo_stack.size(); });
    }
    base::testing::FakeClock clock{5'000'000'000};
    DocumentRig f;
    project::EffectSpec kept;
};

}  // namespace

TEST(EffectChanges, OneOperationReachesTheEffectOfEveryKindOfChain) {
    struct Case {
        ChainRef chain;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {TabChain{"t-2"}, {"push_effect_param(tab t-2,0,gain,3)"}},
        {AudioChain{"a-1"}, {"push_effect_param(audio a-1,0,gain,3)", "push_audio_track_chain(1)"}},
        {MidiChain{"m-1"}, {"push_effect_param(midi m-1,0,gain,3)"}},
        {BusChain{"b-1"}, {"push_effect_param(bus b-1,0,gain,3)"}},
        {MasterChain{}, {"push_effect_param(master,0,gain,3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.front());
        Rig r;
        ASSERT_TRUE(set_effect_param(r.f.docs, c.chain, 0, "gain", 3));
        EXPECT_EQ(r.f.audio.calls(), c.calls);
        EXPECT_EQ(r.stored(c.chain, 0).params.at("gain"), 3.0f);
        EXPECT_EQ(r.undo_steps(), 1u);
        // The other chains keep their values.
        for (const Case& other : cases)
            if (other.chain != c.chain) {
                EXPECT_EQ(r.stored(other.chain, 0).params.at("gain"), 1.0f);
            }

        // The same value again records nothing and is still sent.
        r.f.audio.clear_calls();
        ASSERT_TRUE(set_effect_param(r.f.docs, c.chain, 0, "gain", 3));
        EXPECT_EQ(r.f.audio.calls(), c.calls);
        EXPECT_EQ(r.undo_steps(), 1u);
    }
}

TEST(EffectChanges, BypassReachesEveryKindOfChain) {
    struct Case {
        ChainRef chain;
        std::vector<std::string> calls;
        std::size_t steps;  // an audio track's flag is written through the history, no step
    };
    for (const Case& c : std::vector<Case>{
             {TabChain{"t-1"}, {"push_effect_bypass(tab t-1,0,true)"}, 1},
             {AudioChain{"a-1"}, {"push_effect_bypass(audio a-1,0,true)", "push_audio_track_chain(1)"}, 0},
             {MidiChain{"m-1"}, {"push_effect_bypass(midi m-1,0,true)"}, 1},
             {BusChain{"b-1"}, {"push_effect_bypass(bus b-1,0,true)"}, 1},
             {MasterChain{}, {"push_effect_bypass(master,0,true)"}, 1},
         }) {
        SCOPED_TRACE(c.calls.front());
        Rig r;
        ASSERT_TRUE(set_effect_bypass(r.f.docs, c.chain, 0, true));
        EXPECT_EQ(r.f.audio.calls(), c.calls);
        EXPECT_TRUE(r.stored(c.chain, 0).bypass);
        EXPECT_EQ(r.undo_steps(), c.steps);
    }
}

TEST(EffectChanges, RefusalsChangeAndSendNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        ChainRef chain;
        std::uint64_t slot;
        std::string param;
        float value;
        std::string refusal;
    };
    for (const Case& c : std::vector<Case>{
             {TabChain{"t-9"}, 0, "gain", 2, "No such effect."},
             {TabChain{"t-1"}, 1, "gain", 2, "No such effect."},
             {TabChain{"t-1"}, 0, "gain", inf, "Effect settings must be numbers."},
             {TabChain{"t-9"}, 0, "gain", inf, "Effect settings must be numbers."},  // the value comes first
             {AudioChain{"a-9"}, 0, "gain", 2, "No audio track a-9."},
             {AudioChain{"a-1"}, 2, "gain", 2, "No such effect."},
             {AudioChain{"a-1"}, 1, "room", 2,
              "Change the room from the device panel (it loads a new impulse response)."},
             {MidiChain{"m-9"}, 0, "gain", inf, "No MIDI track m-9."},  // the track comes first
             {MidiChain{"m-1"}, 3, "gain", inf, "No such effect."},
             {MidiChain{"m-1"}, 0, "gain", std::nanf(""), "Effect settings must be numbers."},
             {BusChain{"b-9"}, 0, "gain", 2, "No bus b-9."},
             {BusChain{"b-1"}, 2, "gain", 2, "No such effect."},
             {BusChain{"b-1"}, 1, "room", 2,
              "Change the room from the device panel (it loads a new impulse response)."},
             {MasterChain{}, 1, "gain", 2, "No such effect on the master."},
             {AudioChain{"t-1"}, 0, "gain", 2, "No audio track t-1."},  // a set-up's id names no audio track
         }) {
        SCOPED_TRACE(c.refusal);
        Rig r;
        const project::Project before = r.f.with([](OpenDocument& d) { return d.project; });
        const auto outcome = set_effect_param(r.f.docs, c.chain, c.slot, c.param, c.value);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.refusal);
        EXPECT_TRUE(r.f.audio.calls().empty());
        EXPECT_EQ(r.f.with([](OpenDocument& d) { return d.project; }), before);
        EXPECT_EQ(r.undo_steps(), 0u);
    }
}

TEST(EffectChanges, ANewRoomOnATabOrMidiTrackSendsEveryTrackChain) {
    for (const ChainRef& chain : {ChainRef(TabChain{"t-2"}), ChainRef(MidiChain{"m-1"})}) {
        Rig r;
        const std::size_t slot = std::holds_alternative<TabChain>(chain) ? 1 : 2;
        ASSERT_TRUE(set_effect_param(r.f.docs, chain, slot, "room", 2));
        EXPECT_EQ(r.f.audio.names(), std::vector<std::string>{"push_track_chain"});
        EXPECT_EQ(r.stored(chain, slot).params.at("room"), 2.0f);
    }
}

// Runs go by the chain's id: a quick run on one chain is one step whatever its track's position,
// another chain (even at the position the run's track had) starts a step, and any other change of
// the document between two edits ends the run.
TEST(EffectChanges, RunsJoinByTheChainsId) {
    enum class Between { Nothing, OtherChain, SongEdit, TrackMoved };
    struct Case {
        const char* what;
        ChainRef chain;
        Between between;
        std::size_t steps;
    };
    for (const Case& c : std::vector<Case>{
             {"a tab track's run", TabChain{"t-2"}, Between::Nothing, 1},
             {"an audio track's run", AudioChain{"a-1"}, Between::Nothing, 1},
             {"a bus's run", BusChain{"b-1"}, Between::Nothing, 1},
             {"the master's run", MasterChain{}, Between::Nothing, 1},
             {"a MIDI track's run over two effects", MidiChain{"m-1"}, Between::Nothing, 1},
             {"another chain between", TabChain{"t-2"}, Between::OtherChain, 3},
             {"a song edit between", TabChain{"t-2"}, Between::SongEdit, 3},
             {"the track moved between", TabChain{"t-2"}, Between::TrackMoved, 3},
         }) {
        SCOPED_TRACE(c.what);
        Rig r;
        // On a MIDI track the run goes by the parameter: the second edit is of another effect.
        const std::uint64_t second_slot = std::holds_alternative<MidiChain>(c.chain) ? 1 : 0;
        ASSERT_TRUE(set_effect_param(r.f.docs, c.chain, 0, "gain", 2));
        r.clock.advance(50 * kMs);
        switch (c.between) {
            case Between::Nothing: break;
            case Between::OtherChain: ASSERT_TRUE(set_effect_param(r.f.docs, TabChain{"t-1"}, 0, "gain", 5)); break;
            case Between::SongEdit: ASSERT_TRUE(r.f.edit({fret_edit(8, 3)})); break;
            case Between::TrackMoved:
                ASSERT_TRUE(r.f.with([](OpenDocument& d) { return apply_edits(d, {{core::Edit::MoveTrack{1, 0}}}, false); }));
                break;
        }
        ASSERT_TRUE(set_effect_param(r.f.docs, c.chain, second_slot, "gain", 4));
        EXPECT_EQ(r.undo_steps(), c.steps);
        EXPECT_EQ(r.stored(c.chain, second_slot).params.at("gain"), 4.0f);
    }
}

// After the track moved the run's reference still names its set-up: the value lands on t-2 at
// its new position, and the chain now at t-2's old position is untouched.
TEST(EffectChanges, AReferenceFollowsItsSetUpWhenTheTrackMoves) {
    Rig r;
    ASSERT_TRUE(r.f.with([](OpenDocument& d) { return apply_edits(d, {{core::Edit::MoveTrack{1, 0}}}, false); }));
    r.f.audio.clear_calls();
    ASSERT_TRUE(set_effect_param(r.f.docs, TabChain{"t-2"}, 0, "gain", 7));
    EXPECT_EQ(r.f.audio.calls(), std::vector<std::string>{"push_effect_param(tab t-2,0,gain,7)"});
    const project::Project p = r.f.with([](OpenDocument& d) { return d.project; });
    ASSERT_EQ(p.tracks[0].id, "t-2");
    EXPECT_EQ(p.tracks[0].effects[0].params.at("gain"), 7.0f);
    EXPECT_EQ(p.tracks[1].effects[0].params.at("gain"), 1.0f);
}
