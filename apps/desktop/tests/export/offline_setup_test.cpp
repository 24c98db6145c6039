// The capture of an offline render from the Audio state's mirror, reached through the real path:
// a project opened in Docs pushes its song and arrangement to the Audio state, first without an
// engine, then with the fake engine running. The set-up matches the mirror, shares its audio by
// handle, keeps what it took after an edit, and treats no track as armed.

#include "app/document_events.hpp"
#include "app/document_names.hpp"
#include "export/offline_setup.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/song_mirror.hpp"
#include "document_fixture.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::offline_setup_test {
namespace {

using project::AiAudioTrackSource;

// Both the first track's source and the source of the stored render in the finished-render test,
// so the two compare equal.
const project::AiDi kTele{"Tele", project::AiDiMode::Render, "b-1", "warm", 3};

project::Take take(std::string id, bool ai) {
    project::Take t;
    t.id = std::move(id);
    // Has to read t.id, because the parameter was moved from on the line above. An id of "take-1"
    // gives the file "take-1.wav".
    t.file = t.id + ".wav";
    t.length = 2.0;
    t.sample_rate = 48000;
    t.channels = 1;
    t.ai = ai;
    return t;
}

// Refers to its take by id alone, so take_id has to match a take in the same track. The length
// equals the one that take() sets.
project::AudioClip clip(std::string id, std::string take_id, bool muted = false) {
    project::AudioClip c;
    c.id = std::move(id);
    c.take = std::move(take_id);
    c.length = 2.0;
    c.muted = muted;
    return c;
}

// Two tab tracks (the first an AI DI track sending into the bus), a MIDI track, two audio tracks
// (the first plays an AI take, the second plays its AI take only from a muted clip), one bus and
// two sections.
project::Project studio_project() {
    project::Project p;
    p.tracks.resize(2);
    p.tracks[0].source = kTele;
    // The send names its target by id, which has to match the bus added further down;
    // expect_matches_mirror looks for this one send in the first slot's route.
    p.tracks[0].routing.sends = {project::BusSend{"b-1", -6.0f}};
    p.tracks[1].effects = {testing::effect("fx-1", "amp.amp", {{"gain", 1}})};
    project::MidiTrack keys;
    keys.id = "m-1";
    keys.name = "Keys";
    p.arrangement.midi_tracks = {keys};
    project::AudioTrack guitar;
    guitar.id = "a-1";
    guitar.name = "Guitar";
    // Gives this track an input, so that arming "a-1" later could make a difference; the
    // armed-track case checks that it makes none.
    guitar.input = project::AudioInput{};
    guitar.takes = {take("take-1", true), take("take-2", false)};
    // Chosen for the AI marks: take-2 is not an AI take and take-1 is used by two clips, so the
    // expected mark lists take-1 exactly once.
    guitar.clips = {clip("clip-1", "take-2"), clip("clip-2", "take-1"), clip("clip-3", "take-1")};
    project::AudioTrack vocal;
    vocal.id = "a-2";
    vocal.name = "Vocal";
    vocal.takes = {take("take-3", true)};
    // The only clip of an AI take on this track is muted, so the track is expected to have no AI
    // mark.
    vocal.clips = {clip("clip-4", "take-3", true)};
    vocal.effects = {testing::effect("fx-2", "eq.eq")};
    p.arrangement.audio_tracks = {guitar, vocal};
    project::Bus verb;
    verb.id = "b-1";
    verb.name = "Verb";
    p.arrangement.buses = {verb};
    p.arrangement.sections = {project::Section{"Intro", 0, std::nullopt, {}}, project::Section{"Verse", 8, std::nullopt, {}}};
    return p;
}

// Joins a document store to the fake audio state, so that opening a project fills the mirror
// through document events instead of by hand. The events are connected in the constructor, before
// open() can install anything. A second open() replaces the document and pushes again, which the
// tests use as an edit.
struct Studio {
    Studio() { send_document_events(fake.app(), docs); }
    void open(core::Song song = core::testing::guitar_song(2, 4), project::Project project = studio_project()) {
        install_document(docs, new_document_state(core::edit_session_from_song(std::move(song)), "/songs/s.tnv", {},
                                                  std::move(project)),
                         {});
    }
    // A failed capture marks the test as failed and returns an empty set-up, since a function that
    // returns a value cannot use ASSERT.
    OfflineRenderSetup capture() {
        auto setup = render_offline(fake.audio);
        EXPECT_TRUE(setup) << setup.error();
        return setup ? std::move(*setup) : OfflineRenderSetup{};
    }

    testing::FakeAudio fake;
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    // Declared last because it is built from references to the members above. Members are
    // constructed in declaration order and destroyed in reverse, so docs goes before what it
    // refers to.
    Docs docs{DocumentEngine::Parts{fake.audio, slots, crash, {}, testing::kUnsavedAudio}};
};

// Compares a set-up already taken with the mirror's present state, so no edit may come between the
// capture and this call. The handle from lock() is kept until the function returns.
void expect_matches_mirror(Studio& s, const OfflineRenderSetup& setup) {
    const auto core = s.fake.audio.core.lock();
    EXPECT_EQ(setup.timeline, core->timeline);  // shared, not copied
    EXPECT_EQ(setup.sources, core->sources);
    EXPECT_EQ(setup.sources.size(), 3u);  // the tab tracks, then the MIDI track
    EXPECT_EQ(setup.track_chains, core->track_chains);
    EXPECT_EQ(setup.practice_mix, core->track_mixes);
    EXPECT_EQ(setup.track_levels, core->track_levels);
    EXPECT_EQ(setup.instruments_folder, core->instruments_dir);
    EXPECT_EQ(setup.soundfont, core->soundfont);
    // Without an engine there is no device rate to read, and the capture falls back to 48000.
    EXPECT_EQ(setup.sample_rate, core->engine ? core->engine->sample_rate : 48000u);
    EXPECT_EQ(setup.bus_ids, (std::vector<std::string>{"b-1"}));
    ASSERT_EQ(setup.audio_chains.size(), 2u);
    // The second audio track is the one with an effect in the project, so this also checks that
    // the chains keep track order.
    EXPECT_EQ(setup.audio_chains[1].size(), 1u);
    EXPECT_EQ(setup.bus_chains.size(), 1u);
    EXPECT_EQ(setup.rig_schedule.size(), 2u);
    ASSERT_TRUE(setup.audio_lanes);
    EXPECT_EQ(setup.audio_lanes->tracks.size(), 2u);
    ASSERT_TRUE(setup.bus_graph);
    EXPECT_EQ(setup.bus_graph->buses.size(), 1u);
    // Has to stop the function when the list is empty, because the next line reads element 0, the
    // AI DI track's route.
    ASSERT_FALSE(setup.bus_graph->slot_routes.empty());
    EXPECT_EQ(setup.bus_graph->slot_routes[0].sends.size(), 1u);
    EXPECT_TRUE(setup.notes.empty());
    // In clip order, each take once; a muted clip's take is not played.
    EXPECT_EQ(setup.ai_take_marks, (std::vector<std::optional<AiAudioTrackSource>>{
                                       AiAudioTrackSource{1, {"take-1"}}, std::nullopt}));
    // One entry for each source, with the MIDI track included, even though no render is stored.
    ASSERT_EQ(setup.aidi_audio.size(), 3u);
    ASSERT_EQ(setup.aidi_marks.size(), 3u);
}

TEST(OfflineSetup, MatchesTheMirrorWithoutAndWithAnEngine) {
    Studio s;
    s.open();
    OfflineRenderSetup before_engine = s.capture();
    expect_matches_mirror(s, before_engine);
    EXPECT_EQ(before_engine.sample_rate, 48000u);  // still starting

    audio::testing::FakeDevice device;
    // Differs from the 48000 fallback, so a capture that ignored the running engine would be
    // noticed.
    device.sample_rate = 44100;
    testing::run_fake_engine(*s.fake.opener, s.fake.audio, device);
    // Opens the project again with the engine running, so the second comparison covers a mirror
    // filled in that state.
    s.open();
    const OfflineRenderSetup running = s.capture();
    expect_matches_mirror(s, running);
    EXPECT_EQ(running.sample_rate, 44100u);
    // The lanes were built for the capture, at its rate, with no track armed.
    ASSERT_FALSE(s.fake.fakes.lanes->rates.empty());
    // The fake appends one rate for each build of the lanes, so the last element belongs to the
    // capture just taken.
    EXPECT_EQ(s.fake.fakes.lanes->rates.back(), 44100u);
    EXPECT_TRUE(s.fake.fakes.lanes->armed.back().empty());
    // Through the take audio cache that playback's lanes use, so decoded takes are shared.
    const auto& caches = s.fake.fakes.lanes->caches;
    // Also keeps size() - 2 below from wrapping around, since the size is unsigned.
    ASSERT_GE(caches.size(), 2u);
    EXPECT_EQ(caches.back(), &s.fake.audio.core.lock()->take_cache);
    EXPECT_EQ(caches.back(), caches[caches.size() - 2]);
}

TEST(OfflineSetup, TakesFinishedAiDiRendersByHandle) {
    Studio s;
    s.open();
    const auto audio = std::make_shared<const std::vector<float>>(4800, 0.5f);
    AidiRenderEntry entry;
    entry.source = kTele;
    entry.audio = audio;
    entry.rendered = true;
    entry.render_ids = {"r-1"};
    // Stored for index 0, the track whose source is kTele, and only after open() has put that
    // source into the mirror.
    s.fake.fakes.aidi->store_aidi_render(0, entry);
    const OfflineRenderSetup setup = s.capture();
    // Compares addresses, not samples: a copy with equal contents would fail.
    EXPECT_EQ(setup.aidi_audio[0].get(), audio.get());
    // The mark counts tracks from 1, so index 0 becomes 1. "warm" comes from the source and "r-1"
    // from the stored render.
    EXPECT_EQ(setup.aidi_marks[0], (project::AiTabTrackSource{1, "warm", {"r-1"}}));
    // The second tab track has no AI DI render, so its place in both lists is present but empty.
    EXPECT_EQ(setup.aidi_audio[1], nullptr);
    EXPECT_FALSE(setup.aidi_marks[1]);
}

// Each block builds its own fixture, so changes made to one mirror or fake do not reach the next;
// the trace text names the block in a failure.
TEST(OfflineSetup, EdgeCases) {
    {
        SCOPED_TRACE("no song");
        testing::FakeAudio fake;
        const auto setup = render_offline(fake.audio);
        ASSERT_FALSE(setup);
        EXPECT_EQ(setup.error(), "No song is open.");
    }
    {
        SCOPED_TRACE("no arrangement: the tracks are there, nothing of the arrangement");
        testing::FakeAudio fake;
        // Puts the song into the audio state directly, without Docs, so no arrangement comes with
        // it. The two sources are then set by hand on the next line.
        install_song_in_engine(fake.audio, core::testing::guitar_song(2, 2), {}, {});
        fake.audio.core.lock()->sources.assign(2, project::BuiltIn{});
        auto setup = render_offline(fake.audio);
        ASSERT_TRUE(setup) << setup.error();
        EXPECT_EQ(setup->sample_rate, 48000u);
        EXPECT_EQ(setup->sources.size(), 2u);
        EXPECT_TRUE(setup->ai_take_marks.empty());
        EXPECT_TRUE(setup->audio_chains.empty());
        EXPECT_TRUE(setup->rig_schedule.empty());
        EXPECT_TRUE(setup->bus_chains.empty());
        EXPECT_TRUE(setup->master_chain.empty());
        EXPECT_TRUE(setup->bus_ids.empty());
        EXPECT_TRUE(setup->notes.empty());
        // Lanes and bus graph are expected as empty objects, not null pointers, and the lines
        // below dereference both.
        ASSERT_TRUE(setup->audio_lanes && setup->bus_graph);
        EXPECT_TRUE(setup->audio_lanes->tracks.empty());
        EXPECT_TRUE(setup->bus_graph->buses.empty());
    }
    {
        SCOPED_TRACE("notes in the order met: lanes, the routing's error, the bus graph's");
        Studio s;
        s.open();
        // Plants a problem in the lane plan, which must come out as the first note.
        s.fake.fakes.lanes->adjust = [](AudioLanePlan& plan) { plan.problems = {"take-9.wav: missing"}; };
        {
            // The inner block ends the lifetime of this handle before s.capture() needs the same
            // state.
            auto core = s.fake.audio.core.lock();
            // Edits the mirror's copy of the project, not the document, so the capture meets a
            // loop: bus b-1 sends its output to b-1.
            core->project_copy->arrangement.buses[0].routing.output = "b-1";  // feeds itself
            // Track 2's instrument takes its input from itself.
            core->sources[1] = project::Plugin{project::PluginRef{"vst3", "/x.vst3", "c", "Synth", "M", "k"},
                                               core->project_copy->track_ids[1]};
        }
        const OfflineRenderSetup setup = s.capture();
        // Stops before the indexed reads below if a note is missing. The three problems come from
        // different steps, so their order shows the order of those steps.
        ASSERT_EQ(setup.notes.size(), 3u);
        EXPECT_EQ(setup.notes[0], "take-9.wav: missing");
        EXPECT_EQ(setup.notes[1], "A bus feeds itself through its output.");
        EXPECT_NE(setup.notes[2].find("Its input is off."), std::string::npos) << setup.notes[2];
        EXPECT_TRUE(setup.bus_graph->buses.empty());  // the empty routing
        EXPECT_EQ(setup.audio_lanes->tracks.size(), 2u);  // otherwise complete
    }
    {
        SCOPED_TRACE("an armed track renders like any other; no input is monitored");
        Studio s;
        s.open();
        // Arms the track that has an input. An empty armed list and an input_kind of 0 then show
        // that the capture leaves the mirror's arming out.
        s.fake.audio.core.lock()->armed = {"a-1"};
        const OfflineRenderSetup setup = s.capture();
        EXPECT_TRUE(s.fake.fakes.lanes->armed.back().empty());
        EXPECT_EQ(setup.audio_lanes->tracks[0].input_kind, 0);
    }
}

// Installs a different song between two captures and checks both sides: the second set-up has new
// objects, and the first still holds the old ones.
TEST(OfflineSetup, ASetUpTakenBeforeAnEditKeepsWhatItTook) {
    Studio s;
    s.open();
    const OfflineRenderSetup setup = s.capture();
    // Copies the contents, not the handle, so the later comparison would notice if the shared
    // timeline were changed in place.
    const audio::TimelinePair old_timeline = *setup.timeline;
    // A plain pointer is enough, as setup keeps the lanes alive. For the same reason the new lanes
    // cannot be given the same address, so the later inequality is meaningful.
    const audio::AudioTrackSet* old_lanes = setup.audio_lanes.get();
    s.open(core::testing::guitar_song(1, 8));
    const OfflineRenderSetup after = s.capture();
    EXPECT_NE(after.timeline, setup.timeline);
    EXPECT_NE(after.audio_lanes.get(), old_lanes);
    EXPECT_EQ(*setup.timeline, old_timeline);  // still whole, still the old song
    EXPECT_EQ(setup.audio_lanes->tracks.size(), 2u);
}

}  // namespace
}  // namespace ortle::desktop::offline_setup_test
