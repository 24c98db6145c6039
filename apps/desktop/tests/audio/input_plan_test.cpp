// The arrangement's push: lanes with the memory warning and the feedback rule, chains of audio
// tracks, buses and the master only where they changed, the bus graph (empty when the routing
// loops), the launch quantise, and the track levels and live MIDI effects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/input_plan.hpp"
#include "fake_audio.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "file_bytes.hpp"
#include "song_builder.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/dsp/wsola.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/live_midi.hpp"
#include "ortle/project/audio/audio_memory.hpp"

namespace ortle::desktop::input_plan_test {
namespace {

using testing::FakeAudio;

// Only the id and the name are set; the other fields keep their defaults, so a test spells out
// just the fields it is about.
project::AudioTrack audio_track(std::string id, std::string name) {
    project::AudioTrack track;
    track.id = std::move(id);
    track.name = std::move(name);
    return track;
}

project::Bus bus(std::string id, std::string name) {
    project::Bus b;
    b.id = std::move(id);
    b.name = std::move(name);
    return b;
}

// Keeps the order of the commands and leaves them in place, so an index found in the names can be
// used on the same vector to read a payload, as with first[0] and third[3] below.
std::vector<std::string> names_of(std::vector<audio::EngineCommand>& commands) {
    std::vector<std::string> names;
    for (audio::EngineCommand& c : commands) names.emplace_back(audio::engine_command_name(c));
    return names;
}

// An engine that is already running, and the document pushed to it. The fake start leaves nothing
// of its own in the ring: the tests rely on their first take_commands() holding only what their
// own push sent.
struct Rig {
    Rig() : engine(testing::run_fake_engine(*fake.opener, fake.audio)) {}
    // Returns the warnings of the push; what was sent has to be fetched with
    // engine.take_commands(). With the default arguments the document has no tab tracks. The media
    // folder is only named here, not created.
    std::vector<std::string> plan(const project::Arrangement& arrangement, std::vector<std::string> ids = {},
                                  std::vector<project::Routing> routings = {}) {
        return input_monitoring_plan(fake.audio, arrangement, ids, routings, fake.temp.path / "media");
    }
    // Must stay declared before engine: members are initialised in declaration order, and the
    // initialiser of engine uses both the opener and the audio side of fake.
    FakeAudio fake;
    audio::testing::FakeEngine& engine;
};

// Three pushes to one engine, with the ring emptied after each, so each list of names holds the
// commands of one push only.
TEST(InputPlan, SendsLanesChainsGraphAndMasterThenOnlyWhatChanged) {
    Rig rig;
    project::Arrangement arrangement;
    arrangement.audio_tracks = {audio_track("a-1", "Guitar"), audio_track("a-2", "Vocal")};
    arrangement.buses = {bus("b-1", "Drums")};
    arrangement.master.effects = {{"fx-1", "master.limiter", {}, false, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt}};
    EXPECT_TRUE(rig.plan(arrangement).empty());
    auto first = rig.engine.take_commands();
    // The launch quantise first; new audio tracks and buses are sent even with empty chains.
    EXPECT_EQ(names_of(first), (std::vector<std::string>{"SessionCommand", "SetAudioTracks", "SetAudioChain",
                                                          "SetAudioChain", "SetBuses", "SetBusChain",
                                                          "SetMasterChain"}));
    EXPECT_EQ(std::get<audio::cmd::SetLaunchQuantise>(std::get<audio::cmd::SessionCommand>(first[0].payload).command)
                  .quantise,
              5);  // one bar
    {
        // The block ends the lock before the next plan, which takes the same lock itself.
        const auto core = rig.fake.audio.core.lock();
        EXPECT_EQ(core->master_chain_meters.size(), 1u);
        EXPECT_EQ(core->audio_lane_count, 2u);
        ASSERT_TRUE(core->project_copy);
        EXPECT_EQ(core->project_copy->media_folder, rig.fake.temp.path / "media");
        // No tab track ids were passed, so this list is empty, while the audio tracks are listed
        // by id in the arrangement's order.
        EXPECT_TRUE(core->session_players.tab_tracks.empty());
        EXPECT_EQ(core->session_players.audio_tracks, (std::vector<std::string>{"a-1", "a-2"}));
    }
    // Lanes and the graph go every time; unchanged chains and master do not.
    EXPECT_TRUE(rig.plan(arrangement).empty());
    auto second = rig.engine.take_commands();
    EXPECT_EQ(names_of(second), (std::vector<std::string>{"SetAudioTracks", "SetBuses"}));
    // Two changes at once: a chain on an existing track, and a new bus whose chain is empty.
    // Guitar, Drums and the master stay as they were, so no chain is expected for them.
    arrangement.audio_tracks[1].effects = {{"fx-2", "dyn.gate", {}, false, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt}};
    arrangement.buses.push_back(bus("b-2", "Verb"));
    EXPECT_TRUE(rig.plan(arrangement).empty());
    auto third = rig.engine.take_commands();
    // Must stop the test on a mismatch, since the lines below index the commands and std::get
    // throws on another kind of payload. Both indices are 1: the second track and the second bus,
    // counted from 0.
    ASSERT_EQ(names_of(third), (std::vector<std::string>{"SetAudioTracks", "SetAudioChain", "SetBuses",
                                                          "SetBusChain"}));
    EXPECT_EQ(std::get<audio::cmd::SetAudioChain>(third[1].payload).track, 1u);
    EXPECT_EQ(std::get<audio::cmd::SetBusChain>(third[3].payload).bus, 1u);
}

// The push comes before there is an engine: its document is kept in project_copy, and starting the
// engine later sends from that copy without a second call of input_monitoring_plan.
TEST(InputPlan, WithoutAnEngineTheBasisIsKeptAndTheNextEngineGetsEverything) {
    FakeAudio fake;
    project::Arrangement arrangement;
    arrangement.audio_tracks = {audio_track("a-1", "Guitar")};
    arrangement.session.launch_quantise = project::Quantise::Quarter;
    EXPECT_TRUE(input_monitoring_plan(fake.audio, arrangement, {"t-1"}, {project::Routing{}}, "/media").empty());
    {
        const auto core = fake.audio.core.lock();
        ASSERT_TRUE(core->project_copy);
        EXPECT_EQ(core->project_copy->track_ids, (std::vector<std::string>{"t-1"}));
        EXPECT_EQ(core->launch_quantise_sent, 255);  // the send failed: not remembered
    }
    // Without an engine the lane planner has not been asked for a plan at all.
    EXPECT_TRUE(fake.fakes.lanes->rates.empty());
    auto& engine = testing::run_fake_engine(*fake.opener, fake.audio);
    (void)engine;
    // The folder was given only to the earlier push, so finding it here shows that the start used
    // the kept copy. One entry means the lanes were planned once.
    EXPECT_EQ(fake.fakes.lanes->media_folders, (std::vector<std::filesystem::path>{"/media"}));
    const auto core = fake.audio.core.lock();
    // The quarter set above has the value 3, which replaces the 255 now that the command has
    // reached an engine.
    EXPECT_EQ(core->launch_quantise_sent, 3);
    ASSERT_EQ(core->audio_track_chains.size(), 1u);
    // Neither the track nor the master has effects. An empty chain that was sent is still
    // remembered as a value, which tells it apart from a chain that was not sent.
    EXPECT_TRUE(core->audio_track_chains[0].has_value());
    EXPECT_TRUE(core->master_chain.has_value());
}

// A recording that cannot play is named when a project opens, with or without an engine running
// to load it, in the words the lanes give once one runs: a missing file and one that is no WAV
// file; a muted clip's missing file and a playable recording say nothing.
TEST(InputPlan, OpeningAProjectNamesTheRecordingsThatCannotPlay) {
    testing::MixerRig rig;
    project::Project p = testing::mixer_project();
    project::AudioTrack& a = p.arrangement.audio_tracks[0];
    a.name = "Guitar";
    // The length agrees with the file written below for the playable take: 48,000 frames at 48,000
    // Hz are 1.0 second.
    const auto take = [](std::string id, std::string file) {
        project::Take t;
        t.id = std::move(id);
        t.file = std::move(file);
        t.length = 1.0;
        t.sample_rate = 48000;
        return t;
    };
    const auto clip = [](std::string id, std::string take_id, double start, bool muted) {
        project::AudioClip c;
        c.id = std::move(id);
        c.take = std::move(take_id);
        c.start = start;
        c.length = 1.0;
        c.muted = muted;
        return c;
    };
    // Four cases, one clip for each take: playable, missing, not a WAV file, and missing but
    // muted. The clips follow each other without overlap, and the warnings are expected in this
    // order.
    a.takes = {take("take-1", "good.wav"), take("take-2", "gone.wav"), take("take-3", "junk.wav"),
               take("take-4", "also gone.wav")};
    a.clips = {clip("clip-1", "take-1", 0.0, false), clip("clip-2", "take-2", 1.0, false),
               clip("clip-3", "take-3", 2.0, false), clip("clip-4", "take-4", 3.0, true)};
    const core::Song song = core::testing::SongBuilder().bars(4, 16).guitar().tempo(120).build();
    // This first open only serves to learn the media folder, which comes from the open document.
    // The files are written after it, and the warnings are read from a fresh open.
    rig.open(song, p);
    std::filesystem::path media;
    {
        auto guard = rig.docs().lock();
        media = rig.docs().engine().media_folder(**guard);
    }
    std::filesystem::create_directories(media);
    ASSERT_TRUE(base::testing::write_file_bytes(media / "good.wav", audio::wav_bytes(48000, 1, std::vector<float>(48000, 0.1f))));
    ASSERT_TRUE(base::testing::write_file_bytes(media / "junk.wav", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'}));
    // Opens the project again on each call, so the files are examined anew. The warnings are
    // returned by value: the copy is made while the guard still holds the document.
    const auto opened_warnings = [&] {
        rig.open(song, p);
        auto guard = rig.docs().lock();
        return (**guard).warnings;
    };

    const std::vector<std::string> without_engine = opened_warnings();
    ASSERT_EQ(without_engine.size(), 2u) << ::testing::PrintToString(without_engine);
    // The missing file's text is compared whole, including the system's wording for error 2. For
    // the junk file only the beginning is fixed, since the reason after it belongs to the WAV
    // reader; rfind with position 0 matches at the start or not at all.
    EXPECT_EQ(without_engine[0], "Guitar: " + (media / "gone.wav").string() + ": No such file or directory (os error 2)");
    EXPECT_EQ(without_engine[1].rfind("Guitar: " + (media / "junk.wav").string() + ": ", 0), 0u) << without_engine[1];

    rig.run_engine();
    // The whole lists are compared, so texts and order must be the same whether the files are
    // checked without an engine or loaded for one.
    EXPECT_EQ(opened_warnings(), without_engine);
}

TEST(InputPlan, TheMemoryEstimateCountsEachTakeOnceAndWarnsAboveThreeBillionBytes) {
    // The limit itself is still silent and one byte more warns. The amount is given in units of
    // 1,000,000,000 bytes with one decimal, so 3,000,000,001 reads 3.0 and 12,345,678,901 reads
    // 12.3.
    EXPECT_EQ(memory_warning(3'000'000'000ull), std::nullopt);
    EXPECT_EQ(memory_warning(3'000'000'001ull),
              "This song's audio needs about 3.0 GB of memory to play. If the computer slows down, bounce or delete "
              "takes you don't use, or mute clips.");
    // The 35 characters end just after "12.3 ". With value_or a missing warning fails the
    // comparison instead of throwing.
    EXPECT_EQ(memory_warning(12'345'678'901ull).value_or("").substr(0, 35), "This song's audio needs about 12.3 ");

    project::AudioTrack track = audio_track("a-1", "Guitar");
    project::Take stereo;
    stereo.id = "take-1";
    stereo.file = "001 Guitar.wav";
    stereo.channels = 2;
    stereo.length = 7812.5;  // 375,000,000 frames at 48 kHz: exactly 3,000,000,000 bytes in stereo
    // Copied from the stereo take, so the id, file, channels and length all have to be replaced to
    // make it a different take.
    project::Take silent = stereo;
    silent.id = "take-2";
    silent.file = "002 Guitar.wav";
    silent.channels = 0;  // counts as mono
    silent.length = 1.0;
    track.takes = {stereo, silent};
    project::AudioClip clip;
    clip.take = "take-1";
    project::AudioClip again = clip;  // the same take twice: counted once
    project::AudioClip muted = clip;
    muted.take = "take-2";
    muted.muted = true;
    track.clips = {clip, again, muted};
    project::Arrangement arrangement;
    arrangement.audio_tracks = {track};
    // 375,000,000 frames × 2 channels × 4 bytes. Counting the repeated clip again would give
    // 6,000,000,000, and counting the muted one would add 192,000.
    EXPECT_EQ(project::audio_memory_bytes(arrangement, 48000), 3'000'000'000ull);

    Rig rig;
    EXPECT_TRUE(rig.plan(arrangement).empty());
    // The sum stood exactly at the limit, so the unmuted second is enough to cross it: 48,000
    // frames × 1 channel × 4 bytes = 192,000 bytes.
    arrangement.audio_tracks[0].clips[2].muted = false;  // 48,000 mono frames more
    EXPECT_EQ(project::audio_memory_bytes(arrangement, 48000), 3'000'192'000ull);
    EXPECT_EQ(rig.plan(arrangement), (std::vector<std::string>{*memory_warning(3'000'192'000ull)}));
    // The plan takes the audio core's lock itself: it is made before the core is locked to read.
    const std::vector<std::string> planned = rig.plan(arrangement);
    EXPECT_EQ(rig.fake.audio.core.lock()->playback_warnings, planned);
}

TEST(InputPlan, AnInputThatCarriesTheMixBackIsNotMonitored) {
    Rig rig;
    {
        auto core = rig.fake.audio.core.lock();
        // The record has to carry the key of the running engine to apply. Its last value is the
        // input channel that brings the mix back, counted from 0: the 2 here is "input 3" in the
        // message.
        core->config.latencies = {{latency_key(*core->engine), 0.012, 2}};
        core->armed = {"a-1", "a-2"};
    }
    project::Arrangement arrangement;
    arrangement.audio_tracks = {audio_track("a-1", "Guitar"), audio_track("a-2", "Bass")};
    // The first track listens to the channel named in the record and the second to the one beside
    // it, so only the first may be refused although both are armed.
    arrangement.audio_tracks[0].input = project::AudioInput{std::nullopt, 2};
    arrangement.audio_tracks[1].input = project::AudioInput{std::nullopt, 1};
    EXPECT_EQ(rig.plan(arrangement),
              (std::vector<std::string>{"Guitar: input 3 carries the interface's own mix back, so it can't be "
                                        "monitored (it would feed back). Choose your instrument's input."}));
    const auto core = rig.fake.audio.core.lock();
    ASSERT_TRUE(core->audio_lanes);
    EXPECT_EQ(core->audio_lanes->tracks[0].input_kind, 0);  // switched off in the lane sent
    EXPECT_EQ(core->audio_lanes->tracks[1].input_kind, 1);
    EXPECT_EQ(core->audio_lanes->tracks[1].input_channel, 1);
    // The refusal touches only the input in the lane that is sent; the lane planner still gets
    // both tracks as armed.
    EXPECT_EQ(rig.fake.fakes.lanes->armed.back(), (std::vector<std::string>{"a-1", "a-2"}));
}

TEST(InputPlan, WithoutALatencyRecordNoInputIsRefused) {
    Rig rig;
    // The same channel 2 as in the test above, but under the key of another device, so the record
    // must not be applied to this engine.
    rig.fake.audio.core.lock()->config.latencies = {{"wasapi|Other|48000|256", 0.012, 2}};
    project::Arrangement arrangement;
    arrangement.audio_tracks = {audio_track("a-1", "Guitar")};
    arrangement.audio_tracks[0].input = project::AudioInput{std::nullopt, 2};
    arrangement.audio_tracks[0].monitor = project::Monitor::On;
    EXPECT_TRUE(rig.plan(arrangement).empty());
    EXPECT_EQ(rig.fake.audio.core.lock()->audio_lanes->tracks[0].input_kind, 1);
}

TEST(InputPlan, ARoutingLoopPlaysAsIfThereWereNoBuses) {
    Rig rig;
    project::Arrangement arrangement;
    arrangement.buses = {bus("b-1", "One"), bus("b-2", "Two")};
    // Two buses that output into each other: b-1 to b-2 and back to b-1.
    arrangement.buses[0].routing.output = "b-2";
    arrangement.buses[1].routing.output = "b-1";
    EXPECT_EQ(rig.plan(arrangement), (std::vector<std::string>{"A bus feeds itself through its output."}));
    // Guards against an empty pass: if no SetBuses came, the check inside the loop would not run
    // and the test would still succeed. An empty graph has to be sent.
    bool seen = false;
    for (audio::EngineCommand& c : rig.engine.take_commands()) {
        if (auto* buses = std::get_if<audio::cmd::SetBuses>(&c.payload)) {
            seen = true;
            EXPECT_TRUE(buses->buses->buses.empty());
        }
    }
    EXPECT_TRUE(seen);
}

TEST(InputPlan, ChainMessagesNameTheirOwner) {
    Rig rig;
    project::Arrangement arrangement;
    arrangement.audio_tracks = {audio_track("a-1", "Guitar")};
    arrangement.audio_tracks[0].effects = {{"fx-1", "wah.wah", {}, false, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt}};
    arrangement.buses = {bus("b-1", "Drums")};
    // The same unknown effect on three owners gives three messages, not one. They come in the
    // order tracks, buses, master, each starting with the owner's name, or "Master" where there is
    // none to take.
    arrangement.buses[0].effects = arrangement.audio_tracks[0].effects;
    arrangement.master.effects = arrangement.audio_tracks[0].effects;
    EXPECT_EQ(rig.plan(arrangement), (std::vector<std::string>{"Guitar: Unknown effect \"wah.wah\".",
                                                                "Drums: Unknown effect \"wah.wah\".",
                                                                "Master: Unknown effect \"wah.wah\"."}));
}

TEST(AudioTrackSet, ClipsSortedStretchersSharedAndGuideMutesSilenceTheirTabTrack) {
    FakeAudio fake;
    AudioLanePlan plan;
    plan.lanes.resize(2);
    auto take = std::make_shared<const std::vector<float>>(480, 0.5f);
    // Given in the wrong order, 4.0 before 1.0, so that the starts checked below show the sorting.
    plan.lanes[0].clips = {{take, 4.0, 1.0, 1, 0, 0.0, 0.0, 1.0f, false}, {take, 1.0, 1.0, 1, 0, 0.0, 0.0, 1.0f, false}};
    plan.lanes[0].input = 3;
    plan.lanes[1].effect_lanes = {{"drive", {{0.0, 0.5f, 0}}, 0.25f, 2}};
    // Two time ranges that mute tab track 1. The set holds one list per tab track, so with 2 tab
    // tracks list 0 is empty and list 1 has both ranges.
    plan.guide_mutes = {{{{1.0, 2.0}, {4.0, 5.0}}, 1}};
    // Held to the end of the test: audio_track_set works on the core it is handed, and the
    // stretchers are taken over from one call to the next through it.
    auto core = fake.audio.core.lock();
    const auto set = audio_track_set(*core, plan, 2, 48000);
    ASSERT_EQ(set->lanes.size(), 2u);
    EXPECT_EQ(set->lanes[0][0].start, 1.0);
    EXPECT_EQ(set->lanes[0][1].start, 4.0);
    EXPECT_EQ(set->tracks[0].input_kind, 1);
    EXPECT_EQ(set->tracks[0].input_channel, 3);
    ASSERT_EQ(set->tracks[1].param_lanes.size(), 1u);
    EXPECT_TRUE(set->tracks[1].param_lanes[0].has_default);
    EXPECT_EQ(set->tracks[1].param_lanes[0].effect, 2u);
    ASSERT_EQ(set->silenced.size(), 2u);
    EXPECT_TRUE(set->silenced[0].empty());
    EXPECT_EQ(set->silenced[1].size(), 2u);
    ASSERT_EQ(set->stretchers.size(), 2u);
    ASSERT_EQ(set->clip_stretchers.size(), 2u);
    EXPECT_NE(set->stretchers[0], set->clip_stretchers[0]);
    const auto again = audio_track_set(*core, plan, 2, 48000);
    EXPECT_EQ(again->stretchers[1], set->stretchers[1]);  // the same rate and quality: shared
    // Changes the stretch quality while the plan and the rate stay the same, so a different
    // stretcher afterwards can only come from the quality.
    core->transport.stretch = 2;
    const auto best = audio_track_set(*core, plan, 2, 48000);
    EXPECT_NE(best->stretchers[1], set->stretchers[1]);
}

// Material of a constant level at every time.
class LevelSource final : public audio::StretchSource {
public:
    void read(double, std::span<float> left, std::span<float> right) override {
        for (float& x : left) x += 0.5f;
        for (float& x : right) x += 0.5f;
    }
};

// The stretchers of tracks 0..8 come staggered by eighths of a hop (track i by i mod 8), so that
// their heavy steps fall into different blocks from the first stretched block on: stretcher i
// gives hop × (i mod 8) ÷ 8 silent samples before its first window rises.
TEST(AudioTrackSet, NewStretchersAreStaggeredFromTheStart) {
    FakeAudio fake;
    AudioLanePlan plan;
    // One lane more than the eight steps of the stagger, so that track 8 shows the wrap back to no
    // delay.
    plan.lanes.resize(9);
    auto core = fake.audio.core.lock();
    const auto set = audio_track_set(*core, plan, 0, 48000);
    for (const auto* list : {&set->stretchers, &set->clip_stretchers}) {
        ASSERT_EQ(list->size(), 9u);
        for (std::size_t i = 0; i < list->size(); ++i) {
            audio::WsolaStretcher& stretcher = *(*list)[i];
            const std::size_t hop = stretcher.hop();
            LevelSource source;
            // Two hops are long enough for the largest delay of 7/8 hop. Should the output stay
            // silent, the search below ends at 2 × hop and the upper bound fails.
            std::vector<float> left(2 * hop), right(2 * hop);
            audio::wsola_stretch(stretcher, source, 0.0, 1.0, 48000.0, left, right);
            const auto first = static_cast<std::size_t>(
                std::find_if(left.begin(), left.end(), [](float x) { return x != 0.0f; }) - left.begin());
            // Multiplied before dividing, because (i % 8) / 8 alone would be 0 in integers. With a
            // hop of 800, track 3 waits 800 × 3 / 8 = 300 samples and track 8 waits none.
            const std::size_t delay = hop * (i % 8) / 8;
            EXPECT_GE(first, delay) << i;
            EXPECT_LE(first, delay + 1) << i;  // the window's first sample is 0 itself
        }
    }
}

TEST(TrackLevels, SentOnlyWhenTheyChange) {
    Rig rig;
    set_track_levels(rig.fake.audio, {-3.0f, 0.0f});
    auto sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<audio::cmd::SetTrackLevels>(sent[0].payload).level_offsets_db, (std::vector<float>{-3.0f, 0.0f}));
    set_track_levels(rig.fake.audio, {-3.0f, 0.0f});
    EXPECT_TRUE(rig.engine.take_commands().empty());
    // The first two values are the same as before; the extra 0.0 alone makes it a different list,
    // which is sent.
    set_track_levels(rig.fake.audio, {-3.0f, 0.0f, 0.0f});
    EXPECT_EQ(rig.engine.take_commands().size(), 1u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    set_track_levels(rig.fake.audio, {nan});
    // The repeat is what matters here: the first NaN differs from the list before it anyway, and
    // only the failed comparison with itself brings the count to 2.
    set_track_levels(rig.fake.audio, {nan});
    EXPECT_EQ(rig.engine.take_commands().size(), 2u);  // a NaN never equals
}

TEST(LiveMidiEffects, SentWhenTheyChangeAndRemovedWithNone) {
    Rig rig;
    const std::vector<LiveMidiEffect> chain = {LiveScale{2, 0x0AB5}, LiveArpeggiator{2, 1, 0.5, 0.8}};
    set_live_midi_effects(rig.fake.audio, chain);
    auto sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    // A reference into the taken commands, so sent has to outlive it; the later takes therefore go
    // into variables of their own.
    const auto& player = std::get<audio::cmd::SetLiveMidiEffects>(sent[0].payload).player;
    ASSERT_TRUE(player);
    EXPECT_EQ(player->step_unit_ticks, 240.0);
    EXPECT_EQ(player->arpeggiator.kind, audio::LiveMidiEffect::kArpeggiator);
    EXPECT_EQ(player->arpeggiator.step_length, 0.5);
    set_live_midi_effects(rig.fake.audio, chain);
    EXPECT_TRUE(rig.engine.take_commands().empty());
    // No chain and an empty chain are two states: std::nullopt sends a null player, while an empty
    // vector sends a player without effects. Going from one to the other counts as a change, so
    // both calls send.
    set_live_midi_effects(rig.fake.audio, std::nullopt);
    auto removed = rig.engine.take_commands();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_FALSE(std::get<audio::cmd::SetLiveMidiEffects>(removed[0].payload).player);
    set_live_midi_effects(rig.fake.audio, std::vector<LiveMidiEffect>{});
    auto empty = rig.engine.take_commands();
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(std::get<audio::cmd::SetLiveMidiEffects>(empty[0].payload).player);  // an empty list plays through
}

TEST(LiveMidiEffects, RecordsCompareByKindAndValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two separate lists with the same values must be equal; a list with another kind of effect,
    // or of another length, must not.
    const std::vector<LiveMidiEffect> a = {LiveVelocity{10, 100, 0.5f, 0}};
    const std::vector<LiveMidiEffect> b = {LiveVelocity{10, 100, 0.5f, 0}};
    const std::vector<LiveMidiEffect> c = {LiveChord{4, 7, 0, 0.5f}};
    const std::vector<LiveMidiEffect> n = {LiveVelocity{10, 100, nan, 0}};
    EXPECT_TRUE(midi_effect_records_equal(a, b));
    EXPECT_FALSE(midi_effect_records_equal(a, c));
    EXPECT_FALSE(midi_effect_records_equal(a, {}));
    // The list is compared with itself, so the result rests on the values and not on identity: one
    // NaN field makes it unequal.
    EXPECT_FALSE(midi_effect_records_equal(n, n));
}

}  // namespace
}  // namespace ortle::desktop::input_plan_test
