// The engine tracks' effect chains and the audio tracks' section rigs: only what changed is
// built and sent, a rig plan whose chains stayed the same goes as a switch list, and the section
// schedule follows the song's passes.

#include <gtest/gtest.h>

#include "audio/effect_chains.hpp"
#include "audio/song_mirror.hpp"
#include "document_fixture.hpp"
#include "audio/section_rigs.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/player/rigs.hpp"
#include "ortle/core/song/song.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::effect_chains_test {
namespace {

using testing::FakeAudio;
using testing::effect;

// The engine tracks of the SetTrackChain commands queued since the last look.
std::vector<std::uint16_t> chain_tracks(audio::testing::FakeEngine& engine) {
    std::vector<std::uint16_t> tracks;
    for (audio::EngineCommand& c : engine.take_commands()) {
        auto* chain = std::get_if<audio::cmd::SetTrackChain>(&c.payload);
        EXPECT_NE(chain, nullptr) << audio::engine_command_name(c);
        if (chain != nullptr) tracks.push_back(chain->slot);
    }
    return tracks;
}

struct Rig {
    Rig() : engine(testing::run_fake_engine(*fake.opener, fake.audio)) {}
    FakeAudio fake;
    audio::testing::FakeEngine& engine;
};

TEST(TrackChains, OnlyChangedChainsAreBuiltAndSent) {
    Rig rig;
    std::vector<project::EffectChain> chains = {
        {effect("fx-1", "drive.overdrive", {{"drive", 0.4f}})},
        {},
        {effect("fx-2", "eq.parametric"), effect("fx-3", "util.tuner")},
    };
    EXPECT_TRUE(push_track_chain(rig.fake.audio, chains).empty());
    EXPECT_EQ(chain_tracks(rig.engine), (std::vector<std::uint16_t>{0, 2}));  // a new empty chain: nothing
    EXPECT_TRUE(push_track_chain(rig.fake.audio, chains).empty());
    EXPECT_TRUE(chain_tracks(rig.engine).empty());
    chains[0][0].params["drive"] = 0.5f;
    EXPECT_TRUE(push_track_chain(rig.fake.audio, chains).empty());
    EXPECT_EQ(chain_tracks(rig.engine), (std::vector<std::uint16_t>{0}));
    chains[0][0].name = "My drive";  // the display name takes no part
    EXPECT_TRUE(push_track_chain(rig.fake.audio, chains).empty());
    EXPECT_TRUE(chain_tracks(rig.engine).empty());
    // Emptying a chain the engine holds sends the empty chain.
    chains[2].clear();
    EXPECT_TRUE(push_track_chain(rig.fake.audio, chains).empty());
    EXPECT_EQ(chain_tracks(rig.engine), (std::vector<std::uint16_t>{2}));

    // The tuner's reading is kept for the transport event while its chain played.
    chains[1] = {effect("fx-9", "util.tuner")};
    (void)push_track_chain(rig.fake.audio, chains);
    {
        const auto core = rig.fake.audio.core.lock();
        ASSERT_EQ(core->chain_meters.size(), 3u);
        ASSERT_EQ(core->chain_meters[1].size(), 1u);
        EXPECT_EQ(core->chain_meters[1][0].effect, "fx-9");
        EXPECT_NE(core->chain_meters[1][0].cell, nullptr);
    }
    (void)chain_tracks(rig.engine);
    // Tracks that go take their readings with them; nothing is sent for them.
    (void)push_track_chain(rig.fake.audio, {chains[0]});
    EXPECT_TRUE(chain_tracks(rig.engine).empty());
    const auto core = rig.fake.audio.core.lock();
    EXPECT_EQ(core->chain_meters.size(), 1u);
    EXPECT_EQ(core->track_chains.size(), 1u);
}

TEST(TrackChains, ASidechainOnABusThatIsGoneIsANumberedMessage) {
    Rig rig;
    project::Arrangement arrangement;
    arrangement.buses.resize(1);
    arrangement.buses[0].id = "b-1";
    rig.fake.audio.core.lock()->project_copy = ProjectCopy{arrangement};
    project::EffectSpec keyed = effect("fx-1", "dyn.compressor");
    keyed.sidechain = "b-7";
    project::EffectSpec kept = keyed;
    kept.sidechain = "b-1";
    EXPECT_EQ(push_track_chain(rig.fake.audio, {{kept}, {keyed}}),
              (std::vector<std::string>{"Track 2: The sidechain bus b-7 is gone; the effect follows its own signal."}));
    EXPECT_EQ(chain_tracks(rig.engine), (std::vector<std::uint16_t>{0, 1}));
}

TEST(TrackChains, WithoutAnEngineTheChainsWaitForTheNextOne) {
    FakeAudio fake;
    project::PluginRef ref;
    ref.name = "Shimmer";
    project::EffectSpec plugin = effect("fx-1", "plugin");
    plugin.plugin = ref;
    const std::vector<project::EffectChain> chains = {{}, {plugin}};
    EXPECT_TRUE(push_track_chain(fake.audio, chains).empty());
    EXPECT_TRUE(fake.fakes.plugins->synced.empty());
    EXPECT_EQ(fake.audio.core.lock()->track_chains, chains);
    auto& engine = testing::run_fake_engine(*fake.opener, fake.audio);
    (void)engine;
    // start_engine sent the waiting chain: the plug-in was started, then its effect built.
    EXPECT_EQ(fake.fakes.plugins->synced, (std::vector<std::string>{"Shimmer@48000"}));
    EXPECT_EQ(fake.fakes.plugins->built, (std::vector<std::string>{"effect Shimmer"}));
}

TEST(AuditionEffectIds, RenamesInChainOrderAndKeepsTheValues) {
    const project::EffectChain auditioned =
        audition_effect_ids({effect("fx-4", "dyn.gate"), effect("fx-1", "drive.boost", {{"level", 2.0f}})});
    EXPECT_EQ(auditioned[0].id, "audition-1");
    EXPECT_EQ(auditioned[1].id, "audition-2");
    EXPECT_EQ(auditioned[1].params.at("level"), 2.0f);
}

// A song of four 16-space bars at 120 BPM (two seconds a bar), the first bar played twice.
core::Song repeated_song() {
    core::testing::SongBuilder builder;
    builder.bars(3, 16).bar_marks(0, core::kBarOpenRepeat | core::kBarCloseRepeat, 1).tempo(120).guitar();
    return builder.build();
}

TEST(SectionSchedule, AMarkAtEachPassAndEachSectionStart) {
    FakeAudio fake;
    install_song_in_engine(fake.audio, repeated_song(), {}, {});
    const auto timeline = fake.audio.core.lock()->timeline;
    ASSERT_TRUE(timeline);
    std::vector<project::Section> sections(2);
    sections[0].space = 8;
    sections[1].space = 16;
    const std::vector<SectionMark> marks = section_schedule(timeline->main, sections);
    const std::vector<std::pair<double, std::optional<std::size_t>>> expected = {
        {0.0, std::nullopt}, {1.0, 0}, {2.0, std::nullopt}, {3.0, 0}, {4.0, 1}};
    ASSERT_EQ(marks.size(), expected.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_NEAR(marks[i].at, expected[i].first, 1e-9) << i;
        EXPECT_EQ(marks[i].section, expected[i].second) << i;
    }
}

TEST(SectionSchedule, ManyPassesStopAtTheMarkLimit) {
    // Ten thousand passes of one bar holding 200 section starts would make two million marks.
    audio::Timeline timeline;
    timeline.tempo_map = {{0, 120, 0}};
    for (std::uint64_t p = 0; p < 10000; ++p) timeline.render.play_order.push_back({0, 3840, 3840 * p});
    std::vector<project::Section> sections(200);
    for (std::size_t k = 0; k < sections.size(); ++k) sections[k].space = static_cast<std::uint32_t>(1 + k * 15 / 200);
    const std::vector<SectionMark> marks = section_schedule(timeline, sections);
    // Each pass: its start, then its 200 sections; whole passes only.
    const std::size_t per_pass = 201;
    EXPECT_EQ(marks.size(), kMaxSectionMarks / per_pass * per_pass);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back().section, std::optional<std::size_t>(199));
    EXPECT_LT(marks.back().at, 2.0 * double(marks.size() / per_pass));
    EXPECT_EQ(section_schedule(timeline, std::span(sections).first(3)).size(), 40000u);
}

project::Arrangement rig_arrangement() {
    project::Arrangement arrangement;
    arrangement.audio_tracks.resize(2);
    arrangement.audio_tracks[0].id = "a-1";
    arrangement.audio_tracks[0].name = "Guitar";
    arrangement.audio_tracks[0].effects = {effect("fx-1", "drive.overdrive")};
    arrangement.audio_tracks[1].id = "a-2";
    arrangement.audio_tracks[1].name = "Bass";
    arrangement.sections.resize(2);
    arrangement.sections[0].name = "Verse";
    arrangement.sections[1].name = "Chorus";
    arrangement.sections[1].space = 16;
    arrangement.sections[1].rigs = {{"a-1", "Lead", {effect("fx-1", "drive.overdrive", {{"drive", 0.9f}})}}};
    return arrangement;
}

RigPlan plan_switching_at(double at, std::vector<project::EffectChain> chains = {}) {
    RigPlan plan;
    plan.start.bypass = {0};
    RigSwitch s;
    s.at = at;
    s.state.bypass = {1};
    s.state.params = {{"drive", 0, 0.9f}};
    if (!chains.empty()) s.state.chain = 0;
    plan.switches.push_back(s);
    plan.chains = std::move(chains);
    plan.messages = {"Guitar: a rig note"};
    return plan;
}

std::vector<std::string> rig_commands(audio::testing::FakeEngine& engine) {
    std::vector<std::string> names;
    for (audio::EngineCommand& c : engine.take_commands()) {
        std::string name(audio::engine_command_name(c));
        if (auto* rigs = std::get_if<audio::cmd::SetAudioRigs>(&c.payload))
            name += " " + std::to_string(rigs->track) + " chains " + std::to_string(rigs->rigs->rigs.size());
        if (auto* sections = std::get_if<audio::cmd::SetAudioRigSections>(&c.payload))
            name += " " + std::to_string(sections->track) + " at " + std::to_string(sections->sections.at(0).start);
        names.push_back(name);
    }
    return names;
}

TEST(AudioRigs, SwitchTimesAloneGoAsASwitchListAndOtherChangesAsANewPlan) {
    Rig rig;
    const project::Arrangement arrangement = rig_arrangement();
    auto& plans = rig.fake.fakes.rigs->plans;
    const auto push = [&] {
        push_audio_track_chain(rig.fake.audio, arrangement);
        return rig_commands(rig.engine);
    };
    // The second track has no switches and had no plan: nothing for it, ever.
    plans["a-1"] = plan_switching_at(2.0);
    EXPECT_EQ(push(), (std::vector<std::string>{"SetAudioRigs 0 chains 0"}));
    EXPECT_TRUE(push().empty());
    plans["a-1"] = plan_switching_at(3.0);
    EXPECT_EQ(push(), (std::vector<std::string>{"SetAudioRigSections 0 at 3.000000"}));
    const project::EffectChain lead = {effect("fx-7", "drive.fuzz")};
    plans["a-1"] = plan_switching_at(3.0, {lead});
    EXPECT_EQ(push(), (std::vector<std::string>{"SetAudioRigs 0 chains 1"}));
    plans["a-1"] = plan_switching_at(5.0, {lead});
    EXPECT_EQ(push(), (std::vector<std::string>{"SetAudioRigSections 0 at 5.000000"}));
    plans["a-1"].chains[0][0].params["fuzz"] = 0.2f;
    EXPECT_EQ(push(), (std::vector<std::string>{"SetAudioRigs 0 chains 1"}));
    // The planner's message is a playback warning, once however often it comes.
    const auto warnings = rig.fake.audio.core.lock()->playback_warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Guitar: a rig note"), 1);
}

TEST(AudioRigs, NoSectionWithARigMeansNothingIsPlanned) {
    Rig rig;
    project::Arrangement arrangement = rig_arrangement();
    arrangement.sections[1].rigs.clear();
    rig.fake.fakes.rigs->plans["a-1"] = plan_switching_at(2.0);
    push_audio_track_chain(rig.fake.audio, arrangement);
    EXPECT_EQ(rig.fake.fakes.rigs->calls, 0);
    EXPECT_TRUE(rig.engine.take_commands().empty());
}

TEST(AudioRigs, SessionSlotsWithRigsBecomeSectionsFarBeyondTheSong) {
    project::Arrangement arrangement = rig_arrangement();
    project::TrackSlots slots;
    slots.track = "t-2";
    slots.sections.resize(2);
    slots.sections[0].start = 32;
    slots.sections[0].rigs = {{"a-2", "Fat", {effect("fx-3", "drive.boost")}}};
    slots.sections[1].start = 4;
    slots.sections[1].rigs = {{"a-2", "Thin", {}}};
    project::TrackSlots other;
    other.track = "t-1";
    other.sections.resize(1);
    other.sections[0].start = 20;
    other.sections[0].rigs = {{"a-9", "Nobody's", {}}};
    arrangement.session.tracks = {slots, other};
    testing::FakeRigs planner;
    const std::vector<SectionMark> marks = {{0.0, 0}};
    (void)audio_rig_plans(arrangement, marks, planner);
    EXPECT_EQ(planner.calls, 2);
    ASSERT_EQ(planner.last_sections.size(), 5u);
    // Sorted by track id, then start.
    EXPECT_EQ(planner.last_sections[2].name, "slot t-1 20");
    EXPECT_EQ(planner.last_sections[3].name, "slot t-2 4");
    EXPECT_EQ(planner.last_sections[4].name, "slot t-2 32");
    // Every audio track gets a rig, in track order: a track without its own slot rig takes the
    // arrangement's rig in force at the slot's start, else its own chain with an empty name.
    const auto& at20 = planner.last_sections[2].rigs;
    ASSERT_EQ(at20.size(), 2u);
    EXPECT_EQ(at20[0].track, "a-1");
    EXPECT_EQ(at20[0].name, "Lead");
    EXPECT_EQ(at20[1].track, "a-2");
    EXPECT_EQ(at20[1].name, "");
    const auto& at4 = planner.last_sections[3].rigs;
    ASSERT_EQ(at4.size(), 2u);  // before the chorus: a-1's own chain
    EXPECT_EQ(at4[0].track, "a-1");
    EXPECT_EQ(at4[0].name, "");
    EXPECT_EQ(at4[0].effects, arrangement.audio_tracks[0].effects);
    EXPECT_EQ(at4[1].name, "Thin");
    ASSERT_EQ(planner.last_marks.size(), 4u);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(planner.last_marks[1 + j].at, 10000000.0 + double(j));
        EXPECT_EQ(planner.last_marks[1 + j].section, 2 + j);
    }
}

// The program's planner on the recording engine: a rig with the track's pedals goes as a rig set
// without chains; a rig of other pedals carries one prepared chain, whichever sections hold it.
TEST(AudioRigs, TheSectionRigPlannerPreparesOneChainPerDistinctRig) {
    Rig rig;
    install_song_in_engine(rig.fake.audio, repeated_song(), {}, {});
    (void)rig.engine.take_commands();
    AudioServices services = rig.fake.audio.services();
    services.rigs = section_rig_planner();
    struct Sent {
        std::uint64_t track;
        std::size_t chains, sections;
        bool operator==(const Sent&) const = default;
    };
    const auto push = [&](const project::Arrangement& arrangement) {
        (void)push_audio_rigs(*rig.fake.audio.core.lock(), arrangement, 48000, services, {});
        std::vector<Sent> sent;
        for (audio::EngineCommand& c : rig.engine.take_commands())
            if (auto* rigs = std::get_if<audio::cmd::SetAudioRigs>(&c.payload))
                sent.push_back({rigs->track, rigs->rigs->rigs.size(), rigs->rigs->sections.size()});
        return sent;
    };
    project::Arrangement arrangement = rig_arrangement();
    EXPECT_EQ(push(arrangement), (std::vector<Sent>{{0, 0, 1}})) << "the live switch at the chorus";

    const project::SectionRig fuzz{"a-1", "Fuzz", {effect("fx-1", "drive.fuzz")}};
    project::Section bridge;
    bridge.name = "Bridge";
    bridge.space = 32;
    bridge.rigs = {fuzz};
    arrangement.sections[0].rigs = {fuzz};
    arrangement.sections.push_back(bridge);
    // Verse: the fuzz chain; chorus: back to the track's processors; bridge: the fuzz chain again.
    EXPECT_EQ(push(arrangement), (std::vector<Sent>{{0, 1, 3}}));
}

}  // namespace
}  // namespace ortle::desktop::effect_chains_test
