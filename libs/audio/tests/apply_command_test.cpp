#include "ortle/audio/engine/apply_command.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "clock_tap.hpp"
#include "fake_link.hpp"
#include "ortle/audio/engine/channel_setup.hpp"
#include "ortle/audio/engine/preview_notes.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/midi/midi_in.hpp"
#include "ortle/audio/player/chain_calls.hpp"
#include "ortle/audio/player/rigs.hpp"
#include "song_builder.hpp"
#include "test_chain.hpp"
#include "test_instrument.hpp"

namespace ortle::audio {
namespace {

using core::EffectKind;
using core::testing::SongBuilder;
using Calls = std::vector<std::string>;

struct Applied {
    Applied() = default;
    // With the song installed by a SetTimeline and every part's slot a logging source.
    explicit Applied(const core::Song& song, const std::vector<TrackAutomation>& automation = {}) {
        apply(cmd::SetTimeline{std::make_shared<const TimelinePair>(new_timeline(7, song, automation, {}))});
        for (std::size_t slot = 0; slot < rack.size(); ++slot) {
            logs.push_back(std::make_shared<testing::InstrumentLog>());
            Owned<Instrument> source = testing::test_instrument({.log = logs.back()});
            rack.rack_set_source(slot, source);
        }
    }

    EngineCommand apply(EngineCommand command) {
        apply_engine_command(*state, command, rack);
        return command;
    }
    const Transport& transport() const { return state->player.transport; }
    void clear_logs() {
        for (auto& log : logs) log->calls.clear();
    }
    // The slot's logged calls that begin with `prefix`.
    Calls calls(std::size_t slot, std::string_view prefix = "") const {
        Calls out;
        for (const std::string& c : logs.at(slot)->calls) {
            if (c.starts_with(prefix)) out.push_back(c);
        }
        return out;
    }

    std::shared_ptr<RackMeters> meters = std::make_shared<RackMeters>();
    std::unique_ptr<RenderState> state = new_render_state(48000, std::make_shared<PlayerStatus>());
    SourceRack rack{[] { return testing::test_instrument({}); }, meters};
    std::vector<std::shared_ptr<testing::InstrumentLog>> logs;
};

// Two bars of 4/4 at 120 BPM, bar 0 played twice: main ticks 0..7680 are song bar 0 twice and
// 7680..11520 bar 1; the written-order ticks are song ticks. Two guitars; track 0 (volume 80)
// pans to 30 at space 4.
core::Song repeat_song() {
    SongBuilder builder;
    builder.bars(2, 16).bar_marks(0, core::kBarCloseRepeat, 1).guitar().guitar().tempo(120);
    builder.fret(0, 0, 0, 3).fret(0, 4, 2, 5).fret(1, 4, 1, 7).fret(1, 20, 1, 9);
    builder.effect(0, 4, EffectKind::Pan, 30);
    builder.track_at(0).volume = 80;
    return builder.build();
}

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
    EXPECT_EQ(log->waits, std::vector<bool>{true}) << "an installed chain's bridges wait for their hosts";
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::rack(2), 0, testing::test_param("gain"), 0.5f});
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::rack(2), 4, testing::test_param("gain"), 0.5f});  // no such effect
    EXPECT_EQ(log->params.size(), 1u);
    a.apply(cmd::SetEffectBypass{cmd::ChainIndex::rack(2), 0, true});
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
    EXPECT_EQ(log->waits, std::vector<bool>{true});
    EXPECT_FALSE(std::get<cmd::SetAudioChain>(back.payload).chain);
    EXPECT_TRUE(a.state->sources_changed);
    back = a.apply(cmd::SetAudioChain{128, testing::one_effect_chain({})});  // past the audio tracks
    EXPECT_TRUE(std::get<cmd::SetAudioChain>(back.payload).chain);
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::audio(5), 0, testing::test_param("gain"), 0.25f});
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::audio(4), 0, testing::test_param("gain"), 0.25f});  // track 4 has no chain
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::audio(900), 0, testing::test_param("gain"), 0.25f});
    ASSERT_EQ(log->params.size(), 1u);
    EffectChain& chain = *a.state->audio_chains[5];
    a.apply(cmd::SetEffectBypass{cmd::ChainIndex::audio(5), 0, true});
    EXPECT_EQ(chain.fade[0], 480u);
    chain.fade[0] = 100;
    a.apply(cmd::SetEffectBypass{cmd::ChainIndex::audio(5), 0, false});
    EXPECT_EQ(chain.fade[0], 380u);
    a.apply(cmd::SetEffectBypass{cmd::ChainIndex::audio(5), 0, false});  // unchanged flag
    EXPECT_EQ(chain.fade[0], 380u);
    // A new chain makes the track's rigs choose again.
    a.apply(cmd::SetAudioRigs{5, make_owned<RigSet>()});
    a.state->rig_switchers[5].selection = RigSwitcher::Selection::None;
    a.apply(cmd::SetAudioChain{5, testing::one_effect_chain({})});
    EXPECT_EQ(a.state->rig_switchers[5].selection, RigSwitcher::Selection::Reselect);
}

// A new audio-track set: a parameter lane that stays keeps the value it last sent; one that had
// sent a value and is gone gives its parameter back the base value and makes the track's rigs
// choose again; a lane that never sent anything, or has no base value, leaves the parameter alone.
TEST(ApplyCommand, AudioTracksGiveLeftParametersTheirBaseValues) {
    using Params = std::vector<std::pair<std::string, float>>;
    const auto lane = [](std::string name, std::uint64_t effect, bool base, float sent) {
        ParamLane l;
        l.name = name;
        l.param_index = testing::test_param(name);
        l.points = {RampPoint{0.0, 0.5f, 0}};
        l.has_default = base;
        l.default_value = 0.25f;
        l.effect = effect;
        l.cache.store(sent);
        return l;
    };
    const auto set_of = [](std::vector<std::vector<ParamLane>> lanes) {
        auto set = std::make_shared<AudioTrackSet>();
        for (auto& track : lanes) set->tracks.push_back(AudioTrackEntry{.param_lanes = std::move(track)});
        set->lanes.resize(set->tracks.size());
        return std::shared_ptr<const AudioTrackSet>(std::move(set));
    };
    const float unsent = std::numeric_limits<float>::quiet_NaN();
    Applied a;
    auto log0 = std::make_shared<testing::EffectLog>();
    auto log1 = std::make_shared<testing::EffectLog>();
    a.apply(cmd::SetAudioChain{0, testing::one_effect_chain({.log = log0})});
    a.apply(cmd::SetAudioChain{1, testing::one_effect_chain({.log = log1})});
    a.apply(cmd::SetAudioRigs{1, make_owned<RigSet>()});
    a.apply(cmd::SetAudioTracks{set_of({{lane("gain", 0, true, 0.5f), lane("mix", 0, true, unsent)},
                                        {lane("level", 0, true, 0.75f), lane("tone", 0, false, 0.75f)}})});
    log0->params.clear();
    log1->params.clear();
    a.state->rig_switchers[1].selection = RigSwitcher::Selection::None;

    // Track 0 keeps "gain" and loses "mix" (never sent); track 1 loses both of its lanes.
    const auto next = set_of({{lane("gain", 0, true, unsent)}, {}});
    a.apply(cmd::SetAudioTracks{next});
    EXPECT_EQ(next->tracks[0].param_lanes[0].cache.load(), 0.5f) << "a lane that stays keeps its value";
    EXPECT_TRUE(log0->params.empty());
    EXPECT_EQ(log1->params, (Params{{"level", 0.25f}})) << "no base value for \"tone\": it stays as it is";
    EXPECT_EQ(a.state->rig_switchers[1].selection, RigSwitcher::Selection::Reselect);

    // A set without the track at all: its lane that sent a value goes back to its base value too.
    log0->params.clear();
    a.apply(cmd::SetAudioTracks{set_of({})});
    EXPECT_EQ(log0->params, (Params{{"gain", 0.25f}}));
}

TEST(ApplyCommand, AudioTouchListNeverGrows) {
    Applied a;
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::audio(1), 2, testing::test_param("level"), true});
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::audio(1), 2, testing::test_param("level"), true});  // already there
    EXPECT_EQ(a.state->audio_touches.count, 1u);
    EXPECT_TRUE(a.state->audio_touches.contains(1, 2, testing::test_param("level")));
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::audio(9), 9, testing::test_param("nothing"), false});
    EXPECT_EQ(a.state->audio_touches.count, 1u);
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::audio(1), 2, testing::test_param("level"), false});
    EXPECT_EQ(a.state->audio_touches.count, 0u);
    for (std::uint64_t i = 0; i < 70; ++i) {
        a.apply(cmd::TouchEffectParam{cmd::ChainIndex::audio(i), 0, testing::test_param("gain"), true});
    }
    EXPECT_EQ(a.state->audio_touches.count, kTouchEntries);  // the rest were dropped
    EXPECT_TRUE(a.state->audio_touches.contains(63, 0, testing::test_param("gain")));
    EXPECT_FALSE(a.state->audio_touches.contains(64, 0, testing::test_param("gain")));
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::audio(10), 0, testing::test_param("gain"), false});
    EXPECT_FALSE(a.state->audio_touches.contains(10, 0, testing::test_param("gain")));
    EXPECT_TRUE(a.state->audio_touches.contains(63, 0, testing::test_param("gain")));
    EXPECT_EQ(a.state->audio_touches.count, kTouchEntries - 1);
}

// A processor that carries on the sound of the outgoing one whose tag it was given, and says
// which tag it took (-1: none).
class Successor final : public Effect {
public:
    Successor(int tag, int follows) : tag_(tag), follows_(follows) {}
    void process(std::span<float>, std::span<float>) override {}
    void set_param(std::size_t, float) override {}
    void reset() override {}
    bool continue_from(Effect& outgoing) override {
        auto* other = dynamic_cast<Successor*>(&outgoing);
        if (taken_ >= 0 || other == nullptr || other->tag_ != follows_) return false;
        taken_ = other->tag_;
        return true;
    }
    int taken() const { return taken_; }

private:
    int tag_, follows_;
    int taken_ = -1;
};

Owned<EffectChain> successors(std::initializer_list<std::pair<int, int>> tags) {
    std::vector<std::unique_ptr<Effect>> effects;
    for (const auto& [tag, follows] : tags) effects.push_back(std::make_unique<Successor>(tag, follows));
    return testing::owned_chain(std::move(effects));
}

TEST(ApplyCommand, AChainsProcessorsMayCarryOnThoseOfTheChainItReplaces) {
    // Each kind of chain: the first install finds nothing to carry on; the second chain's
    // processors are offered the first's, and each takes the one it follows (the second position
    // follows the first chain's first processor), whatever their order.
    struct Case {
        const char* kind;
        std::function<EngineCommand(Owned<EffectChain>)> command;
        std::function<EffectChain*(Applied&)> installed;
    };
    const std::vector<Case> cases = {
        {"track", [](Owned<EffectChain> c) { return EngineCommand(cmd::SetTrackChain{2, std::move(c)}); },
         [](Applied& a) { return a.rack.chain(2); }},
        {"audio track", [](Owned<EffectChain> c) { return EngineCommand(cmd::SetAudioChain{1, std::move(c)}); },
         [](Applied& a) { return a.state->audio_chains[1].get(); }},
        {"bus", [](Owned<EffectChain> c) { return EngineCommand(cmd::SetBusChain{0, std::move(c)}); },
         [](Applied& a) { return a.state->bus_mixer.bus_chains[0].get(); }},
        {"master", [](Owned<EffectChain> c) { return EngineCommand(cmd::SetMasterChain{std::move(c)}); },
         [](Applied& a) { return a.state->master_chain.get(); }},
        {"rig",
         [](Owned<EffectChain> c) {
             auto set = make_owned<RigSet>();
             set->rigs.push_back(std::move(c));
             return EngineCommand(cmd::SetAudioRigs{1, std::move(set)});
         },
         [](Applied& a) { return a.state->rig_switchers[1].rigs[0].get(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Applied a;
        (void)a.apply(c.command(successors({{1, 9}, {2, 9}})));
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(dynamic_cast<Successor&>(chain_effect(*c.installed(a), i)).taken(), -1);
        const EngineCommand replaced = a.apply(c.command(successors({{3, 2}, {4, 1}, {5, 7}})));
        EffectChain& chain = *c.installed(a);
        EXPECT_EQ(dynamic_cast<Successor&>(chain_effect(chain, 0)).taken(), 2);
        EXPECT_EQ(dynamic_cast<Successor&>(chain_effect(chain, 1)).taken(), 1);
        EXPECT_EQ(dynamic_cast<Successor&>(chain_effect(chain, 2)).taken(), -1);
    }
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
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::master(), 0, testing::test_param("gain"), 3.0f});
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::master(), 1, testing::test_param("gain"), 3.0f});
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
    // So does the replacement of a MIDI input that played through to its track, and only that.
    source_log->calls.clear();
    auto input = make_owned<MidiInputState>();
    a.apply(cmd::SetMidiInput{std::move(input)});
    a.apply(cmd::SetMidiInput{make_owned<MidiInputState>(MidiInputState{.thru = 1, .track = 0})});
    EXPECT_TRUE(source_log->calls.empty());
    back = a.apply(cmd::SetMidiInput{nullptr});
    EXPECT_EQ(source_log->calls, std::vector<std::string>{"off soft"});
    EXPECT_EQ(std::get<cmd::SetMidiInput>(back.payload).input->thru, 1);
}

cmd::SetTransport transport(bool loop_on, double start, double end, double speed = 1.0) {
    cmd::SetTransport t;
    t.loop_on = loop_on;
    t.loop_start = start;
    t.loop_end = end;
    t.speed = speed;
    return t;
}

TEST(ApplyCommand, SetTransportClampsAndStoresTheSettings) {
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
        const Transport& t = a.transport();
        EXPECT_EQ(t.speed, c.speed);
        EXPECT_EQ(t.loop_active, c.active);
        EXPECT_EQ(t.loop_start, c.loop_start);
        EXPECT_EQ(a.state->shared->speed.load(), static_cast<std::uint32_t>(c.speed * 1000.0));
    }
    // The count-in, metronome and stretch settings are what the player plays with.
    Applied a;
    cmd::SetTransport sent = transport(false, 0, 0);
    sent.count_in_bars = 2;
    sent.count_in_volume = 50;
    sent.metronome = true;
    sent.metronome_accent = false;
    sent.metronome_sound = 2;
    sent.stretch_quality = 0;
    sent.metronome_volume = 200;
    a.apply(sent);
    const Transport& t = a.transport();
    EXPECT_EQ(t.count_in_bars, 2u);
    EXPECT_EQ(t.count_in_volume, std::optional<std::uint8_t>(50));
    EXPECT_TRUE(t.metronome_on);
    EXPECT_FALSE(t.accent_on);
    EXPECT_EQ(t.metronome_sound, 2);
    EXPECT_EQ(t.stretch_quality, 0);
    EXPECT_EQ(t.metronome_volume, 127);
}

// Switching between the timelines keeps the song place: the first time the other timeline plays
// it, its end when it never does.
TEST(ApplyCommand, SetTransportCarriesThePositionIntoTheOtherTimeline) {
    struct Case {
        const char* what;
        bool to_written;
        double from;
        double to;
    };
    const Case cases[] = {
        {"first pass of bar 0", true, 1000, 1000},
        {"second pass of bar 0 is song tick 1160", true, 5000, 1160},
        {"bar 1", true, 8000, 4160},
        {"before the song", true, -100, 0},
        {"written bar 0 back to its first pass", false, 1160, 1160},
        {"written bar 1 back to the main timeline", false, 4160, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Applied a(repeat_song());
        if (!c.to_written) {
            cmd::SetTransport ignore = transport(false, 0, 0);
            ignore.ignore_repeats = true;
            a.apply(ignore);
        }
        a.state->player.transport.position = c.from;
        cmd::SetTransport sent = transport(false, 0, 0);
        sent.ignore_repeats = c.to_written;
        a.apply(sent);
        EXPECT_EQ(a.transport().written_order, c.to_written);
        EXPECT_EQ(a.state->shared->second_timeline.load(), c.to_written ? 1 : 0);
        EXPECT_EQ(a.transport().position, c.to);
        EXPECT_EQ(a.state->shared->position.load(), c.to);
    }
    // Without a song the other timeline starts at 0.
    Applied a;
    a.state->player.transport.position = 4000;
    cmd::SetTransport ignore = transport(false, 0, 0);
    ignore.ignore_repeats = true;
    a.apply(ignore);
    EXPECT_TRUE(a.transport().written_order);
    EXPECT_EQ(a.transport().position, 0.0);
}

TEST(ApplyCommand, EnablingALoopJumpsIntoItOnlyWhilePlaying) {
    Applied a(repeat_song());
    a.apply(cmd::Play{0.0, std::nullopt});
    a.state->player.transport.position = 6000;
    const cmd::SetTransport loop = transport(true, 960, 1920);  // switches to the written order as well
    a.apply(loop);
    EXPECT_TRUE(a.transport().written_order);
    // Enabling a loop that ends before the play position jumps to its start while playing.
    cmd::SetTransport later = transport(true, 960, 2400);
    a.state->player.transport.position = 3000;
    a.apply(later);
    EXPECT_EQ(a.transport().position, 960.0);
    EXPECT_EQ(a.state->shared->position.load(), 960.0);
    // The same loop again does not move the position.
    a.state->player.transport.position = 3000;
    a.apply(later);
    EXPECT_EQ(a.transport().position, 3000.0);
    // Stopped: the position stays where it is.
    a.apply(cmd::Stop{});
    a.state->player.transport.position = 3000;
    a.apply(loop);
    EXPECT_TRUE(a.transport().loop_active);
    EXPECT_EQ(a.transport().position, 3000.0);
}

TEST(ApplyCommand, PlayAndStop) {
    Applied a(repeat_song());
    a.apply(cmd::Play{4160.0, std::vector<std::uint16_t>{1, 3, 70}});  // song bar 1: main tick 8000
    EXPECT_TRUE(a.transport().playing);
    EXPECT_EQ(a.state->shared->playing.load(), 1);
    EXPECT_EQ(a.transport().position, 8000.0);
    EXPECT_EQ(a.transport().subset.slots, 0b1010u);
    a.clear_logs();
    a.apply(cmd::Stop{});
    EXPECT_FALSE(a.transport().playing);
    EXPECT_EQ(a.state->shared->playing.load(), 0);
    EXPECT_EQ(a.calls(0), Calls{"off soft"});
    // A stop during the count-in leaves the position at the start.
    cmd::SetTransport count_in = transport(false, 0, 0);
    count_in.count_in_bars = 1;
    a.apply(count_in);
    a.apply(cmd::Play{960.0, std::nullopt});
    EXPECT_LT(a.transport().position, 960.0);
    a.apply(cmd::Stop{});
    EXPECT_EQ(a.transport().position, 960.0);
    EXPECT_EQ(a.state->shared->position.load(), 960.0);
    // Without a song nothing plays.
    Applied empty;
    empty.apply(cmd::Play{0.0, std::nullopt});
    EXPECT_FALSE(empty.transport().playing);
}

TEST(ApplyCommand, PlayWithTempoSyncWaitsForTheQuantum) {
    Applied a(repeat_song());
    auto link = std::make_unique<testing::FakeLink>();
    testing::FakeLink* fake = link.get();
    a.state->link = Owned<LinkSession>(std::move(link));
    a.state->link_output_time = 3250000;  // beat 6.5
    a.apply(cmd::Play{960.0, std::nullopt});
    EXPECT_FALSE(a.transport().playing);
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
    // A launch's start goes through the same wait, and one already waiting keeps its place.
    EXPECT_TRUE(a.state->player_hooks.synced_start(480.0, {}));
    EXPECT_TRUE(a.state->player_hooks.synced_start(720.0, {}));
    EXPECT_EQ(a.state->synced_start.position, 480.0);
    a.apply(cmd::Stop{});
    // Without shared start and stop the transport starts at once.
    fake->sync = false;
    EXPECT_FALSE(a.state->player_hooks.synced_start(480.0, {}));
    a.apply(cmd::Play{240.0, std::nullopt});
    EXPECT_TRUE(a.transport().playing);
    EXPECT_EQ(a.transport().position, 240.0);
    EXPECT_EQ(a.state->synced_start.state, SyncedStart::State::None);
}

TEST(ApplyCommand, SetTimelineResetsTheSlotsTheTransportAndThePracticeMix) {
    Applied a(repeat_song());
    EXPECT_EQ(a.rack.size(), 2u);  // one slot per part
    EXPECT_EQ(a.state->shared->timeline_generation.load(), 7u);
    const std::shared_ptr<const TimelinePair> first = a.transport().timeline;
    testing::ClockTap tap;
    a.state->player.midi_clock = tap.make_clock(25, true, true);
    a.state->player.midi_clock->clock_running = true;
    a.state->player.midi_clock->mtc_mode = 1;
    a.apply(transport(true, 0, 960));
    a.apply(cmd::Play{480.0, std::nullopt});
    a.apply(cmd::SetTrackMix{1, true, true, 90, std::uint8_t{20}});
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::rack(1), 0, testing::test_param("gain"), true});
    a.state->sources_changed = false;
    a.clear_logs();

    SongBuilder builder;
    builder.bars(1, 16).guitar().guitar().bass();
    EngineCommand back =
        a.apply(cmd::SetTimeline{std::make_shared<const TimelinePair>(new_timeline(8, builder.build(), {}, {}))});
    EXPECT_EQ(std::get<cmd::SetTimeline>(back.payload).timeline, first);  // the old song goes back
    EXPECT_EQ(a.state->shared->timeline_generation.load(), 8u);
    EXPECT_EQ(a.rack.size(), 3u);
    const Transport& t = a.transport();
    EXPECT_FALSE(t.playing);
    EXPECT_FALSE(t.loop_active);
    EXPECT_FALSE(t.written_order);  // repeats are played
    EXPECT_EQ(t.position, 0.0);
    EXPECT_TRUE(a.state->sources_changed);
    EXPECT_EQ(a.state->player.touches.size(), 0u);
    EXPECT_FALSE(a.state->player.mixer.mute[1]);
    EXPECT_FALSE(a.state->player.mixer.solo[1]);
    EXPECT_FALSE(a.state->player.mixer.volume_override[1]);
    EXPECT_FALSE(a.state->player.mixer.pan_override[1]);
    EXPECT_EQ(a.calls(0, "off").front(), "off hard");
    // The clock output stopped: a Stop went out and timecode sends a full frame next.
    EXPECT_FALSE(a.state->player.midi_clock->clock_running);
    EXPECT_EQ(a.state->player.midi_clock->mtc_mode, 0);
    const std::vector<TimedMidiMessage> sent = tap.take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().bytes[0], 0xFC);
    // Removing the song leaves no slot.
    a.apply(cmd::SetTimeline{nullptr});
    EXPECT_EQ(a.rack.size(), 0u);
}

// The volume and pan messages on track 0's channels 0, 2 and 3.
Calls mix_calls(int volume, const std::string& pan) {
    Calls out;
    for (const char* channel : {"0", "2", "3"}) {
        out.push_back(std::string("midi ") + channel + " 176 7 " + std::to_string(volume));
        out.push_back(std::string("midi ") + channel + " 176 10 " + pan);
    }
    return out;
}

TEST(ApplyCommand, TrackMixSendsVolumeAndPanAndSilencesWhatItDrops) {
    const std::vector<TrackAutomation> automation = {
        {{0, std::nullopt, "volume", 50, false},
         {0, std::nullopt, "pan", 10, false},
         {0, 0, "gain", 0.5f, false, testing::test_param("gain")}}};
    Applied a(repeat_song(), automation);
    a.state->player.transport.position = 1200;  // past the pan change to 30
    std::fill(a.state->player.lane_values.begin(), a.state->player.lane_values.end(), 1.0f);
    // Volume 40 against the track's 80 sends 50; the pan goes out after it, on each of the
    // track's channels (its own, then those of its strings' bends).
    a.apply(cmd::SetTrackMix{0, false, false, 40, std::uint8_t{100}});
    EXPECT_EQ(a.calls(0, "midi"), mix_calls(50, "100"));
    auto values = track_lane_values(a.state->player, 0);
    EXPECT_TRUE(std::isnan(values[0]));  // "volume"
    EXPECT_TRUE(std::isnan(values[1]));  // "pan": it changed
    EXPECT_EQ(values[2], 1.0f);          // an effect's lane keeps its value
    // The same pan again re-arms the volume lane alone.
    std::fill(values.begin(), values.end(), 1.0f);
    a.clear_logs();
    a.apply(cmd::SetTrackMix{0, false, false, 80, std::uint8_t{100}});
    EXPECT_EQ(a.calls(0, "midi"), mix_calls(100, "100"));
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ(values[1], 1.0f);
    // Without a pan the override goes and the song's pan at the play position comes back.
    a.clear_logs();
    a.apply(cmd::SetTrackMix{0, false, false, 80, std::nullopt});
    EXPECT_EQ(a.calls(0, "midi"), mix_calls(100, "30"));
    EXPECT_TRUE(std::isnan(values[1]));
    EXPECT_FALSE(a.state->player.mixer.pan_override[0]);

    // Soloing track 0 silences track 1: All Notes Off on its channel, to every source.
    a.clear_logs();
    a.apply(cmd::SetTrackMix{0, false, true, 80, std::nullopt});
    const Calls off = {"midi 1 176 123 0"};
    EXPECT_EQ(a.calls(0, "midi 1"), off);
    EXPECT_EQ(a.calls(1, "midi 1"), off);
    // Muting the soloed track silences it too; track 1 was silent already.
    a.clear_logs();
    a.apply(cmd::SetTrackMix{0, true, true, 80, std::nullopt});
    EXPECT_EQ(a.calls(1, "midi 0 176 123"), Calls{"midi 0 176 123 0"});
    EXPECT_TRUE(a.calls(1, "midi 1 176 123").empty());
    // Un-muting and un-soloing silences nothing.
    a.clear_logs();
    a.apply(cmd::SetTrackMix{0, false, false, 80, std::nullopt});
    EXPECT_TRUE(a.calls(1, "midi 0 176 123").empty());
    EXPECT_TRUE(a.calls(1, "midi 1 176 123").empty());
    // A slot of 64 or more changes nothing.
    a.clear_logs();
    a.apply(cmd::SetTrackMix{64, true, true, 1, std::nullopt});
    EXPECT_TRUE(a.calls(0).empty());
}

TEST(ApplyCommand, PracticeMixWithoutASongIsStoredOnly) {
    Applied a;
    a.apply(cmd::SetTrackMix{5, true, false, 200, std::uint8_t{130}});
    const PracticeMixer& mixer = a.state->player.mixer;
    EXPECT_TRUE(mixer.mute[5]);
    EXPECT_FALSE(mixer.solo[5]);
    EXPECT_EQ(mixer.volume_override[5], std::optional<std::uint8_t>(127));
    EXPECT_EQ(mixer.pan_override[5], std::optional<std::uint8_t>(127));
    a.apply(cmd::SetTrackMix{5, false, true, 64, std::nullopt});
    EXPECT_FALSE(mixer.pan_override[5]);
    EXPECT_EQ(mixer.volume_override[5], std::optional<std::uint8_t>(64));
}

TEST(ApplyCommand, TrackLevelsResendTheVolumes) {
    Applied a(repeat_song());
    a.apply(cmd::SetTrackMix{0, false, false, 40, std::nullopt});  // 50 before the offset
    a.clear_logs();
    EngineCommand back = a.apply(cmd::SetTrackLevels{{-6.0f, 3.0f}});
    EXPECT_EQ(a.state->player.mixer.level_offset_db[0], -6.0f);
    EXPECT_EQ(a.state->player.mixer.level_offset_db[1], 3.0f);
    EXPECT_EQ(std::get<cmd::SetTrackLevels>(back.payload).level_offsets_db.size(), 2u);  // freed by the sender
    EXPECT_EQ(a.calls(0, "midi"), Calls{"midi 0 176 7 35"});   // 50 × 10^(−0.15) = 35.4
    EXPECT_EQ(a.calls(1, "midi"), Calls{"midi 1 176 7 119"});  // 100 × 10^(0.075) = 118.9
    // A shorter list leaves the other tracks without an offset.
    a.clear_logs();
    a.apply(cmd::SetTrackLevels{{}});
    EXPECT_EQ(a.calls(1, "midi"), Calls{"midi 1 176 7 100"});
}

TEST(ApplyCommand, PreviewNotesSoundForThreeQuartersOfASecond) {
    Applied a(repeat_song());
    a.apply(cmd::PreviewNote{200, 3, 1});
    EXPECT_EQ(a.calls(1, "note"), Calls{"note 1 127 100 3"});
    EXPECT_EQ(a.state->preview_voices[0].remaining, 36000u);
    EXPECT_EQ(a.state->preview_voices[0].track, 1);
    // Notes go to voices until all 128 sound; then they are dropped.
    for (int i = 1; i < 130; ++i) a.apply(cmd::PreviewNote{60, 0, 0});
    EXPECT_EQ(a.calls(0, "note").size(), 127u);
    EXPECT_TRUE(std::all_of(a.state->preview_voices.begin(), a.state->preview_voices.end(),
                            [](const PreviewVoice& v) { return v.remaining != 0; }));
    // The render side ends each note when its time is up.
    a.clear_logs();
    end_preview_notes(*a.state, a.rack, 35999);
    EXPECT_TRUE(a.calls(1, "midi").empty());
    end_preview_notes(*a.state, a.rack, 64);
    EXPECT_EQ(a.calls(1, "midi"), Calls{"midi 1 128 127 0"});
    EXPECT_EQ(a.calls(0, "midi").size(), 127u);
    EXPECT_EQ(a.state->preview_voices[0].remaining, 0u);
    // A track past the song's parts, or no song: nothing.
    a.clear_logs();
    a.apply(cmd::PreviewNote{60, 0, 2});
    EXPECT_TRUE(a.calls(0).empty());
    Applied empty;
    empty.apply(cmd::PreviewNote{60, 0, 0});
    EXPECT_EQ(empty.state->preview_voices[0].remaining, 0u);
}

TEST(ApplyCommand, PreviewLengthAtAnyRate) {
    struct Case {
        double rate;
        std::uint64_t samples;
    };
    const Case cases[] = {{48000, 36000}, {44100, 33075}, {1, 1}, {0, 1}, {std::nan(""), 1}, {1e300, UINT64_MAX}};
    for (const Case& c : cases) EXPECT_EQ(preview_samples(c.rate), c.samples) << c.rate;
}

TEST(ApplyCommand, ANewSourceGetsItsChannelsSetUp) {
    Applied a(repeat_song());
    a.state->player.transport.position = 1200;  // past the pan change to 30
    a.apply(cmd::SetTrackMix{0, false, false, 40, std::nullopt});
    auto log = std::make_shared<testing::InstrumentLog>();
    a.apply(cmd::SetSource{0, testing::test_instrument({.log = log})});
    // Channel by channel the bend range, then the volume; then the settings in force.
    Calls reset;
    for (const char* channel : {"0", "2", "3"}) {
        for (const char* control : {"101 0", "100 0", "6 24", "38 0", "101 127", "100 127", "7 50"}) {
            reset.push_back(std::string("midi ") + channel + " 176 " + control);
        }
    }
    ASSERT_GT(log->calls.size(), reset.size());
    EXPECT_EQ(Calls(log->calls.begin(), log->calls.begin() + 21), reset);
    const Calls rest(log->calls.begin() + 21, log->calls.end());
    auto count = [&](const Calls& calls, const std::string& call) { return std::count(calls.begin(), calls.end(), call); };
    EXPECT_EQ(count(rest, "midi 0 176 10 30"), 1);
    EXPECT_EQ(count(rest, "midi 0 176 7 50"), 0);
    // The practice pan replaces the song's.
    a.apply(cmd::SetTrackMix{0, false, false, 40, std::uint8_t{90}});
    log->calls.clear();
    a.apply(cmd::SetSource{0, testing::test_instrument({.log = log})});
    EXPECT_EQ(count(log->calls, "midi 0 176 10 90"), 1);
    EXPECT_EQ(count(log->calls, "midi 0 176 10 30"), 0);
    // Before the pan change the song has no pan of its own for the track.
    a.apply(cmd::SetTrackMix{0, false, false, 40, std::nullopt});
    a.state->player.transport.position = 0;
    log->calls.clear();
    a.apply(cmd::SetSource{0, testing::test_instrument({.log = log})});
    EXPECT_EQ(count(log->calls, "midi 0 176 10 30"), 0);
    // A slot that is no part of the song only gets its source.
    log->calls.clear();
    a.apply(cmd::SetSource{5, testing::test_instrument({.log = log})});
    EXPECT_TRUE(log->calls.empty());
    EXPECT_EQ(a.rack.size(), 6u);
}

TEST(ApplyCommand, TablatureParametersTouchesAndTheirLanes) {
    const std::vector<TrackAutomation> automation = {
        {{0, 0, "drive", 0.5f, false, testing::test_param("drive")},
         {0, 0, "tone", 0.5f, false, testing::test_param("tone")},
         {0, 1, "drive", 0.5f, false, testing::test_param("drive")}}};
    Applied a(repeat_song(), automation);
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(testing::test_effect({}));
    effects.push_back(testing::test_effect({}));
    a.apply(cmd::SetTrackChain{0, testing::owned_chain(std::move(effects))});
    auto values = track_lane_values(a.state->player, 0);
    std::fill(values.begin(), values.end(), 1.0f);
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::rack(0), 0, testing::test_param("drive"), 0.25f});
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ(values[1], 1.0f);
    EXPECT_EQ(values[2], 1.0f);

    std::fill(values.begin(), values.end(), 1.0f);
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::rack(0), 1, testing::test_param("drive"), true});
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::rack(0), 1, testing::test_param("drive"), true});  // already there
    EXPECT_EQ(a.state->player.touches.size(), 1u);
    for (std::uint16_t slot = 1; slot < 66; ++slot) {
        a.apply(cmd::TouchEffectParam{cmd::ChainIndex::rack(slot), 1, testing::test_param("level"), true});
    }
    EXPECT_EQ(a.state->player.touches.size(), 64u);  // the rest were dropped
    EXPECT_TRUE(a.state->player.touches.contains(63, 1, testing::test_param("level")));
    EXPECT_FALSE(a.state->player.touches.contains(64, 1, testing::test_param("level")));
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::rack(7), 1, testing::test_param("level"), false});
    EXPECT_FALSE(a.state->player.touches.contains(7, 1, testing::test_param("level")));
    EXPECT_TRUE(a.state->player.touches.contains(63, 1, testing::test_param("level")));
    EXPECT_EQ(values[2], 1.0f);
    // Ending the touch hands the lane back: it sends its value again.
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::rack(0), 1, testing::test_param("drive"), false});
    EXPECT_TRUE(std::isnan(values[2]));
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(a.state->player.touches.size(), 62u);
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::rack(0), 1, testing::test_param("drive"), false});  // ended already
    EXPECT_EQ(a.state->player.touches.size(), 62u);
    a.apply(cmd::TouchEffectParam{cmd::ChainIndex::rack(64), 1, testing::test_param("drive"), true});  // past the slots
    EXPECT_EQ(a.state->player.touches.size(), 62u);
}

TEST(ApplyCommand, ANewMidiClockStopsTheOldOneFirst) {
    Applied a;
    testing::ClockTap tap;
    a.state->player.midi_clock = tap.make_clock(25, false, true);
    a.state->player.midi_clock->clock_running = true;
    testing::ClockTap next;
    EngineCommand back = a.apply(cmd::SetMidiClock{next.make_clock(25, false, true)});
    const Owned<MidiClock>& old = std::get<cmd::SetMidiClock>(back.payload).clock;
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->clock_running);
    const std::vector<TimedMidiMessage> sent = tap.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[0], 0xFC);
    EXPECT_TRUE(a.state->player.midi_clock);
}

// Three buses into the master; bus 1 automates effect 0's "gain", and the master its effect 0's.
std::shared_ptr<const BusGraph> three_buses() {
    std::vector<BusEntry> buses(3);
    EffectLane lane;
    lane.effect = 0;
    lane.param = "gain";
    lane.param_index = testing::test_param("gain");
    buses[1].effect_lanes.push_back(std::move(lane));
    auto graph = compile_bus_graph({}, {}, std::move(buses));
    EXPECT_TRUE(graph) << graph.error();
    auto shared = std::make_shared<BusGraph>(std::move(*graph));
    EffectLane master;
    master.effect = 0;
    master.param = "gain";
    master.param_index = testing::test_param("gain");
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
    // Another parameter: the lane keeps its value.
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::bus(1), 0, testing::test_param("mix"), 0.75f});
    EXPECT_EQ(lane.load(), 0.5f);
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::bus(1), 0, testing::test_param("gain"), 0.75f});
    EXPECT_TRUE(std::isnan(lane.load()));
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::bus(1), 3, testing::test_param("gain"), 0.75f});  // no such effect
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::bus(0), 0, testing::test_param("gain"), 0.75f});  // a bus without a chain
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::bus(70), 0, testing::test_param("gain"), 0.75f});
    ASSERT_EQ(log->params.size(), 2u);
    EXPECT_EQ(log->params[1], std::make_pair(std::string("gain"), 0.75f));

    const LaneValue& master_lane = graph->master_effect_lanes[0].last;
    master_lane.store(0.5f);
    a.apply(cmd::SetMasterChain{testing::one_effect_chain({})});
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::master(), 0, testing::test_param("gain"), 2.0f});
    EXPECT_TRUE(std::isnan(master_lane.load()));
}


namespace chains {

// One place of each kind, with the command that builds a chain there and the chain built.
struct Place {
    const char* name;
    std::uint16_t index;
    EngineCommand (*build)(Owned<EffectChain> chain);
    EffectChain* (*built)(Applied& a);
};

const Place kPlaces[] = {
    {"rack slot 2", cmd::ChainIndex::rack(2), [](Owned<EffectChain> c) { return EngineCommand(cmd::SetTrackChain{2, std::move(c)}); },
     [](Applied& a) { return a.rack.chain(2); }},
    {"audio track 5", cmd::ChainIndex::audio(5),
     [](Owned<EffectChain> c) { return EngineCommand(cmd::SetAudioChain{5, std::move(c)}); },
     [](Applied& a) { return a.state->audio_chains.size() > 5 ? a.state->audio_chains[5].get() : nullptr; }},
    {"bus 1", cmd::ChainIndex::bus(1), [](Owned<EffectChain> c) { return EngineCommand(cmd::SetBusChain{1, std::move(c)}); },
     [](Applied& a) { return a.state->bus_mixer.bus_chains.size() > 1 ? a.state->bus_mixer.bus_chains[1].get() : nullptr; }},
    {"master", cmd::ChainIndex::master(), [](Owned<EffectChain> c) { return EngineCommand(cmd::SetMasterChain{std::move(c)}); },
     [](Applied& a) { return a.state->master_chain.get(); }},
};

using Params = std::vector<std::pair<std::string, float>>;

}  // namespace chains

// With a logging chain on every kind of place, a parameter or bypass flag sent to one index
// reaches that place's chain and no other; indexes past the table reach nothing.
TEST(ApplyCommand, EffectRecordsReachTheChainAtTheirIndex) {
    Applied a;
    std::vector<std::shared_ptr<testing::EffectLog>> logs;
    for (const chains::Place& place : chains::kPlaces) {
        logs.push_back(std::make_shared<testing::EffectLog>());
        a.apply(place.build(testing::one_effect_chain({.log = logs.back()})));
    }
    for (std::size_t p = 0; p < std::size(chains::kPlaces); ++p) {
        const chains::Place& place = chains::kPlaces[p];
        for (const auto& log : logs) log->params.clear();
        const float value = 0.125f * static_cast<float>(p + 1);
        a.apply(cmd::SetEffectParam{place.index, 0, testing::test_param("gain"), value});
        a.apply(cmd::SetEffectParam{place.index, 1, testing::test_param("gain"), 9.0f});  // no such effect
        for (std::size_t other = 0; other < logs.size(); ++other) {
            const chains::Params expected = other == p ? chains::Params{{"gain", value}} : chains::Params{};
            EXPECT_EQ(logs[other]->params, expected)
                << place.name << " → " << chains::kPlaces[other].name;
        }
        a.apply(cmd::SetEffectBypass{place.index, 0, true});
        for (std::size_t other = 0; other < logs.size(); ++other) {
            EffectChain* chain = chains::kPlaces[other].built(a);
            ASSERT_NE(chain, nullptr) << chains::kPlaces[other].name;
            EXPECT_EQ(chain_bypassed(*chain, 0), other == p) << place.name << " → " << chains::kPlaces[other].name;
        }
        a.apply(cmd::SetEffectBypass{place.index, 0, false});
        a.apply(cmd::SetEffectBypass{place.index, 3, true});  // no such effect
        EXPECT_FALSE(chain_bypassed(*place.built(a), 0)) << place.name;
    }
    for (const auto& log : logs) log->params.clear();
    for (const std::uint16_t outside : {cmd::kNoChain, std::uint16_t{cmd::kNoChain + 1}, std::uint16_t{0xFFFF}}) {
        a.apply(cmd::SetEffectParam{outside, 0, testing::test_param("gain"), 1.0f});
        a.apply(cmd::SetEffectBypass{outside, 0, true});
        a.apply(cmd::TouchEffectParam{outside, 0, testing::test_param("gain"), true});
    }
    for (std::size_t p = 0; p < logs.size(); ++p) {
        EXPECT_TRUE(logs[p]->params.empty()) << chains::kPlaces[p].name;
        EXPECT_FALSE(chain_bypassed(*chains::kPlaces[p].built(a), 0)) << chains::kPlaces[p].name;
    }
    EXPECT_EQ(a.state->player.touches.size(), 0u);
    EXPECT_EQ(a.state->audio_touches.count, 0u);
}

// The table follows the chains: a rebuilt chain takes the next parameter, a removed one takes
// none, and a place that never had a chain drops the parameter.
TEST(ApplyCommand, TheChainTableFollowsRebuiltChains) {
    for (const chains::Place& place : chains::kPlaces) {
        Applied a;
        a.apply(cmd::SetEffectParam{place.index, 0, testing::test_param("gain"), 0.5f});  // nothing built yet
        auto first = std::make_shared<testing::EffectLog>();
        auto second = std::make_shared<testing::EffectLog>();
        a.apply(place.build(testing::one_effect_chain({.log = first})));
        a.apply(place.build(testing::one_effect_chain({.log = second})));
        a.apply(cmd::SetEffectParam{place.index, 0, testing::test_param("gain"), 0.5f});
        EXPECT_TRUE(first->params.empty()) << place.name;
        EXPECT_EQ(second->params, (chains::Params{{"gain", 0.5f}})) << place.name;
        a.apply(place.build(nullptr));
        a.apply(cmd::SetEffectParam{place.index, 0, testing::test_param("gain"), 0.75f});
        a.apply(cmd::SetEffectBypass{place.index, 0, true});
        EXPECT_EQ(second->params.size(), 1u) << place.name << ": a removed chain takes nothing";
        a.apply(place.build(testing::one_effect_chain({.log = first})));
        a.apply(cmd::SetEffectParam{place.index, 0, testing::test_param("gain"), 0.25f});
        EXPECT_EQ(first->params, (chains::Params{{"gain", 0.25f}})) << place.name;
        EXPECT_FALSE(chain_bypassed(*place.built(a), 0)) << place.name;
    }
}

// A new song with fewer parts drops the rack's chains past them, and their table places with them.
TEST(ApplyCommand, ASmallerSongDropsTheRackChainsFromTheTable) {
    Applied a(repeat_song());  // two parts
    auto kept = std::make_shared<testing::EffectLog>();
    auto dropped = std::make_shared<testing::EffectLog>();
    a.apply(cmd::SetTrackChain{0, testing::one_effect_chain({.log = kept})});
    a.apply(cmd::SetTrackChain{1, testing::one_effect_chain({.log = dropped})});
    SongBuilder builder;
    builder.bars(1, 16).guitar().tempo(120);
    a.apply(cmd::SetTimeline{std::make_shared<const TimelinePair>(new_timeline(8, builder.build(), {}, {}))});
    ASSERT_EQ(a.rack.chain(1), nullptr);
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::rack(0), 0, testing::test_param("gain"), 0.5f});
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::rack(1), 0, testing::test_param("gain"), 0.5f});
    EXPECT_EQ(kept->params, (chains::Params{{"gain", 0.5f}}));
    EXPECT_TRUE(dropped->params.empty());
    // A chain installed again after the song puts the place back.
    a.apply(cmd::SetTrackChain{1, testing::one_effect_chain({.log = dropped})});
    a.apply(cmd::SetEffectParam{cmd::ChainIndex::rack(1), 0, testing::test_param("gain"), 0.5f});
    EXPECT_EQ(dropped->params, (chains::Params{{"gain", 0.5f}}));
}

// Touches are kept by place (the rack's slots and the audio tracks), whether a chain is built there
// or not; the other kinds keep none.
TEST(ApplyCommand, TouchesAreKeptForTheirPlaces) {
    struct Case {
        std::uint16_t index;
        std::size_t rack_touches;
        std::size_t audio_touches;
    };
    const Case cases[] = {
        {cmd::ChainIndex::rack(3), 1, 0},
        {cmd::ChainIndex::audio(3), 0, 1},
        {cmd::ChainIndex::bus(3), 0, 0},
        {cmd::ChainIndex::master(), 0, 0},
    };
    for (const Case& c : cases) {
        Applied a;
        a.apply(cmd::TouchEffectParam{c.index, 1, testing::test_param("gain"), true});
        EXPECT_EQ(a.state->player.touches.size(), c.rack_touches) << c.index;
        EXPECT_EQ(a.state->audio_touches.count, c.audio_touches) << c.index;
        EXPECT_EQ(a.state->player.touches.contains(3, 1, testing::test_param("gain")), c.rack_touches != 0);
        EXPECT_EQ(a.state->audio_touches.contains(3, 1, testing::test_param("gain")), c.audio_touches != 0);
        a.apply(cmd::TouchEffectParam{c.index, 1, testing::test_param("gain"), false});
        EXPECT_EQ(a.state->player.touches.size(), 0u) << c.index;
        EXPECT_EQ(a.state->audio_touches.count, 0u) << c.index;
    }
}

}  // namespace
}  // namespace ortle::audio
