// Installing a document into the audio side and the plug-in slots, pushing later changes, the
// id clean-up of new records, and the copies lent to other work.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document_rig.hpp"
#include "ortle/audio/dsp/amp.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/container/project_error.hpp"
#include "song_builder.hpp"

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

// Three tab tracks (guitar with a capo and automation, bass, drums with a capo) and two MIDI
// tracks (one with a chord effect and automation, one drum track), saved as a project.
struct Scene {
    core::Song song;
    // Set-ups in project.tracks match song.tracks by position. The engine numbers the MIDI tracks
    // after them, so in the expectations below 0 to 2 are the tab tracks, 3 is Keys and 4 is Kit.
    project::Project project;
};

Scene scene() {
    Scene s;
    s.song = core::testing::guitar_song(3, 2);
    // The blanks around the title are deliberate: the crash context trims and lower-cases it, so
    // the expected hash is that of "blues".
    s.song.title = "  Blues\t";
    s.song.tracks[2].drums = true;
    // This track's set-up stores no mix volume, so its practice mix entry has to fall back on this
    // 70 from the song.
    s.song.tracks[2].volume = 70;
    project::Project& p = s.project;
    p.tracks.resize(3);
    p.tracks[0].capo = 3;
    p.tracks[0].effects = {effect("fx-1", "amp.amp", {{"gain", 1}})};
    // Three kinds of target: the mixer, an effect that exists, and fx-7, which no effect in the
    // chain has. The last point is dropped on the way to the engine, hence the count of 2 for this
    // track.
    p.tracks[0].automation = {{0, "mix", "volume", 90, false}, {4, "fx-1", "gain", 2, true}, {8, "fx-7", "x", 1, false}};
    // A bare file name is resolved against the audio folder beside the project file, which gives
    // /songs/Blues Audio/kick.wav once the scene is opened as /songs/Blues.tnv.
    p.tracks[0].source = project::Sample{"kick.wav", {}};
    p.tracks[0].mix.volume = 100;
    p.tracks[0].mix.pan = 20;
    // A capo on a drum track, which must not reach the engine as a transposition.
    p.tracks[2].capo = 2;
    p.tracks[2].mix.mute = true;
    project::TrackGroup group;
    group.id = "g-1";
    // One tab track and one MIDI track share the group, so its -3 dB must appear at positions 0
    // and 3 of the levels: -3,0,0,-3,0.
    group.members = {"t-1", "m-1"};
    group.gain_db = -3;
    p.arrangement.groups = {group};
    project::MidiTrack keys;
    keys.id = "m-1";
    keys.name = "Keys";
    keys.midi_effects = {project::MidiEffect{"mfx-1", "midi.chord", {}, false}};
    keys.automation = {{0, "mix", "pan", 10, false}};
    keys.mix.solo = true;
    keys.clips = {project::MidiClip{"mc-1", 0, 4, {{0, 1, 60, 100}}, {}, false}};
    project::MidiTrack kit;
    kit.id = "m-2";
    kit.name = "Kit";
    kit.drums = true;
    p.arrangement.midi_tracks = {keys, kit};
    p.practice.speed = 0.5;
    // Stored in the document's own unit. The engine gets ticks at 240 to the unit, so 4 to 8
    // becomes 960 to 1920.
    p.practice.loop_range = std::pair(4.0, 8.0);
    p.practice.metronome = true;
    p.practice.metronome_volume = 80;
    p.practice.count_in_bars = 2;
    p.practice.ignore_repeats = true;
    p.practice.fast_stretch = true;
    // No plug-in in this scene refers to either key. Both states are still handed over on
    // installation.
    p.plugin_states = {{"k-1", {1, 2}}, {"k-2", {3}}};
    return s;
}

}  // namespace

TEST(InstallDocument, RecordedSequenceAgainstTheFakes) {
    DocumentRig f;
    f.audio.set_warnings({"No sample kick.wav."}, {"A plug-in did not start."}, {"Input 3 is missing."});
    PracticeState running;
    running.stretch = SlowDownQuality::Best;
    running.metronome_accent = false;
    running.metronome_sound = 2;
    // An entry for a track number the scene does not have. It must be gone afterwards, which shows
    // that the mix list is replaced as a whole and not merged.
    running.mixes = {MixEntry{7, true, false, 10, std::nullopt}};
    f.audio.set_practice(running);
    Scene s = scene();
    // The first flag asks for the project's practice settings to be restored, the second marks the
    // document as never saved. Here the practice state is wanted and the document counts as saved.
    const DocumentView view = f.open(s.song, s.project, "/songs/Blues.tnv", {true, false});

    // The whole list is compared, so a missing, extra or swapped call fails. The running mix is
    // read just before the practice state is restored, because the settings a project does not
    // store are carried over from it.
    const std::vector<std::string> expected = {
        "load_new_song(transpose 3,0,0; automation 2,0,0,1,0; midi Keys@2,Kit@9)",
        "set_track_levels(-3,0,0,-3,0)",
        "push_sound_sources(sample:/songs/Blues Audio/kick.wav,builtIn,builtIn,builtIn,builtIn)",
        "push_track_chain(1,0,0,0,0)",
        "input_monitoring_plan(t-1,t-2,t-3; 5; /songs/Blues Audio)",
        "track_mix_snapshot()",
        "restore_practice_state(3 mixes)",
    };
    EXPECT_EQ(f.audio.calls(), expected);
    // The slots learn the new plug-in references before they receive the saved states.
    EXPECT_EQ(f.slots.calls(), (std::vector<std::string>{"update_plugin_refs()", "hand_over_saved_states(k-1,k-2)"}));
    // The low half of 64-bit FNV-1a of "blues", computed apart.
    EXPECT_EQ(f.crash.lines(), (std::vector<std::pair<std::string, std::string>>{{"song", "1ea17b5a (3 tracks)"}}));

    // The engine's copy carries the capo on the guitar only; the open song is unchanged.
    EXPECT_EQ(f.audio.last_song()->tracks[0].transpose, 3);
    EXPECT_EQ(f.audio.last_song()->tracks[2].transpose, 0);
    f.with([](OpenDocument& d) { EXPECT_EQ(d.song().tracks[0].transpose, 0); });
    const AutomationLists automation = f.audio.last_automation();
    // An effect index of -1 stands for the mixer; 0 is the first effect of the chain. The gain
    // point also carries the amp's own parameter number, so the engine need not look it up by
    // name.
    EXPECT_EQ(automation[0], (std::vector<EngineAutomationPoint>{{"volume", -1, 0, 90, false},
                                                                 {"gain", 0, 4, 2, true, audio::Amp::kGain}}));

    // Practice: what the project stores replaces the running state; the rest carries over.
    const PracticeState practice = f.audio.practice();
    EXPECT_EQ(practice.speed, 0.5);
    EXPECT_EQ(practice.loop, std::pair(960.0, 1920.0));
    EXPECT_TRUE(practice.metronome);
    EXPECT_EQ(practice.metronome_volume, 80);
    EXPECT_EQ(practice.count_in_bars, 2u);
    EXPECT_TRUE(practice.ignore_repeats);
    // The scene sets fast_stretch, yet a running choice of Best stays in force.
    EXPECT_EQ(practice.stretch, SlowDownQuality::Best);
    EXPECT_FALSE(practice.metronome_accent);
    EXPECT_EQ(practice.metronome_sound, 2);
    // Only tracks with something to restore get an entry: the guitar with its stored volume and
    // pan, the muted drums with the song's volume, and the soloed Keys. Bass and Kit have none. An
    // empty pan means that the project stores no pan.
    const std::vector<MixEntry> mixes = {MixEntry{0, false, false, 100, 20}, MixEntry{2, true, false, 70, std::nullopt},
                                         MixEntry{3, false, true, 100, std::nullopt}};
    EXPECT_EQ(practice.mixes, mixes);

    // The engine's warnings reach the view at installation.
    EXPECT_EQ(view.song.warnings,
              (std::vector<std::string>{"No sample kick.wav.", "A plug-in did not start.", "Input 3 is missing."}));
    EXPECT_FALSE(view.status.dirty);
    EXPECT_EQ(f.events.changes().size(), 1u);
}

TEST(InstallDocument, PushAfterAnEditInItsOrder) {
    DocumentRig f;
    Scene s = scene();
    f.open(s.song, s.project, "/songs/Blues.tnv");
    // Set after the document was opened, so only the push that follows the edit can meet this
    // warning.
    f.audio.set_warnings({"No sample kick.wav."}, {}, {});
    f.audio.set_live_midi_track(3);  // the first MIDI track, after the three tab tracks
    // Clears what the installation recorded, leaving the edit's own calls in both lists.
    f.audio.clear_calls();
    f.slots.clear_calls();

    const DocumentView view = f.edit({fret_edit(0, 5)}).value();
    // An edit reloads the song in place of loading a new one, and it restores no practice state.
    // The live MIDI chain comes last, after the engine has been asked which track is played live.
    const std::vector<std::string> expected = {
        "store_polymeters(0)",
        "reload_song(transpose 3,0,0; automation 2,0,0,1,0; midi Keys@2,Kit@9)",
        "set_track_levels(-3,0,0,-3,0)",
        "push_sound_sources(sample:/songs/Blues Audio/kick.wav,builtIn,builtIn,builtIn,builtIn)",
        "push_track_chain(1,0,0,0,0)",
        "input_monitoring_plan(t-1,t-2,t-3; 5; /songs/Blues Audio)",
        "push_session_state()",
        "live_midi_track()",
        "set_live_midi_effects(chord)",
    };
    EXPECT_EQ(f.audio.calls(), expected);
    // An edit can drop the last reference to a plug-in, so the push gives unused slots back. Saved
    // states are not handed over again.
    EXPECT_EQ(f.slots.calls(), std::vector<std::string>{"release_unused_slots()"});
    EXPECT_TRUE(view.song.warnings.empty());  // warnings of later pushes are dropped
    // The chord effect in the scene has no parameters of its own, so these numbers are the
    // defaults used for an empty set.
    const std::vector<LiveMidiEffect> chord = {LiveChord{7, 0, 0, 0.85f}};
    EXPECT_EQ(f.audio.last_live_chain(), chord);
}

TEST(InstallDocument, LiveMidiChainOnlyForAMidiTrackWithEffects) {
    struct Case {
        std::optional<std::size_t> live;
        bool chain;
    };
    // Of the five tracks, 0 and 2 are tab tracks, 3 is Keys with its chord effect, and 4 is Kit
    // without effects. 5 lies just past the end and must be handled like no live track.
    const Case cases[] = {{std::nullopt, false}, {0, false}, {2, false}, {3, true}, {4, false}, {5, false}};
    for (const Case& c : cases) {
        // A new rig for each case keeps a chain recorded by one case from being read in the next.
        DocumentRig f;
        Scene s = scene();
        f.open(s.song, s.project);
        f.audio.set_live_midi_track(c.live);
        ASSERT_TRUE(f.edit({fret_edit(0, 5)}));
        // The 99 only labels the case without a live track in a failure message.
        EXPECT_EQ(f.audio.last_live_chain().has_value(), c.chain) << c.live.value_or(99);
    }
    // A chain of bypassed effects only installs none.
    DocumentRig f;
    Scene s = scene();
    s.project.arrangement.midi_tracks[0].midi_effects[0].bypass = true;
    f.open(s.song, s.project);
    f.audio.set_live_midi_track(3);
    ASSERT_TRUE(f.edit({fret_edit(0, 5)}));
    EXPECT_FALSE(f.audio.last_live_chain().has_value());
}

TEST(InstallDocument, PracticeOnlyWhenAsked) {
    DocumentRig f;
    Scene s = scene();
    // Opened without flags, so the stored speed, loop and mixes of the scene must leave the
    // engine's practice state at its defaults.
    f.open(s.song, s.project);
    const std::vector<std::string> names = f.audio.names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "restore_practice_state"), 0);
    EXPECT_EQ(f.audio.practice(), PracticeState{});
}

TEST(InstallDocument, EngineSongCapoRules) {
    core::Song song = core::testing::guitar_song(4);
    song.tracks[0].transpose = 120;
    song.tracks[1].midi_channel = 9;
    song.tracks[2].drums = true;
    song.tracks[3].transpose = -5;
    std::vector<project::TrackSetup> setups(4);
    // Each track gets the same capo, so the differences below come from the tracks alone: 120 + 12
    // = 132 is held at 127, and -5 + 12 gives 7.
    for (auto& s : setups) s.capo = 12;
    const core::Song copy = engine_song_copy(song, setups);
    EXPECT_EQ(copy.tracks[0].transpose, 127);  // saturates
    EXPECT_EQ(copy.tracks[1].transpose, 0);    // channel 9
    EXPECT_EQ(copy.tracks[2].transpose, 0);    // drums
    EXPECT_EQ(copy.tracks[3].transpose, 7);

    std::vector<project::TrackSetup> one(1);  // set-ups fewer than tracks: the rest unchanged
    one[0].capo = 1;
    EXPECT_EQ(engine_song_copy(song, one).tracks[3].transpose, -5);

    // Receives a copy only when one is needed. Without a capo the result refers to the argument
    // itself, so a caller must keep both the song and this storage alive while using the result.
    std::optional<core::Song> storage;
    const core::Song& same = engine_song(song, std::vector<project::TrackSetup>(4), storage);
    EXPECT_EQ(&same, &song);  // no capo: the song itself
    EXPECT_FALSE(storage);
}

TEST(InstallDocument, CrashContextOfTheTitle) {
    struct Case {
        std::string title;
        std::size_t tracks;
        std::string line;
    };
    // Each line is eight hex digits and the track count, without the title itself. For an empty
    // title nothing is hashed, so the digits are the low half of the FNV-1a start value
    // cbf29ce484222325.
    const Case cases[] = {
        {"  Blues\t", 3, "1ea17b5a (3 tracks)"},
        {"", 1, "84222325 (1 tracks)"},
        {"\xC3\x84RGER", 2, "13a54da6 (2 tracks)"},  // "ÄRGER" lower-cased to "ärger"
    };
    for (const Case& c : cases) {
        core::Song song = core::testing::guitar_song(c.tracks);
        song.title = c.title;
        EXPECT_EQ(song_crash_context(song), c.line);
    }
}

TEST(InstallDocument, SavedSongsAreCleanAndImportsNeverSaved) {
    DocumentRig f;
    f.open(core::testing::guitar_song());
    EXPECT_FALSE(current_view(f.docs)->status.dirty);

    f.events.clear();
    // The second flag is what makes this document dirty although nothing has been edited.
    const DocumentView imported = f.open(core::testing::guitar_song(), {}, {}, {true, true});
    EXPECT_TRUE(imported.status.dirty);
    const auto events = f.events.changes();
    ASSERT_EQ(events.size(), 1u);  // one announcement, already dirty
    EXPECT_NE(json::write_compact(events[0]).find(":0:0:true:0:0:\""), std::string::npos) << json::write_compact(events[0]);
    // There is no edit to take back. Undo still returns a view, and it must not make the import
    // look saved.
    EXPECT_TRUE(undo(f.docs)->status.dirty);
}

TEST(InstallDocument, ANewDocumentDropsTheOldHistoryAndClipboard) {
    DocumentRig f;
    f.open(core::testing::guitar_song());
    ASSERT_TRUE(f.edit({fret_edit(0, 1)}));
    // Placed in the clipboard directly; one blank entry is enough to see whether opening another
    // document empties it.
    f.with([](OpenDocument& d) { d.clipboard.resize(1); });
    const std::uint64_t first = f.with([](OpenDocument& d) { return d.doc_id; });
    const DocumentView view = f.open(core::testing::guitar_song(2));
    // Each opened document gets the next number, so work begun for the old document can tell that
    // it has been replaced.
    EXPECT_EQ(view.status.doc_id, first + 1);
    EXPECT_FALSE(view.status.can_undo);
    EXPECT_EQ(view.status.clipboard_tracks, 0u);
}

// A push of the open document that runs while an installation's engine steps run leaves the
// audio side on the old document: the installation pushes the new one again before anyone
// sees it.
TEST(InstallDocument, APushDuringTheEngineStepsIsFollowedByAnotherPush) {
    DocumentRig f;
    f.open(core::testing::guitar_song(1));
    // The callback stays registered for the later opens as well. This flag lets it act once, so
    // the last installation in this test runs without a push in between.
    bool pushed = false;
    f.audio.on_load_new_song([&] {
        if (pushed) return;
        pushed = true;
        // The edit comes from another thread, and the join holds the installation inside its load
        // step until that edit is complete. This can finish only if an installation does not block
        // edits during its engine steps; otherwise the test hangs.
        std::thread edit([&] { ASSERT_TRUE(f.edit({fret_edit(0, 9)})); });
        edit.join();
    });
    project::Project p;
    p.tracks.resize(2);
    p.tracks[1].capo = 4;
    f.open(core::testing::guitar_song(2), p);

    const std::vector<std::string> names = f.audio.names();
    // The log still holds the first open, so this finds that open's load. An undisturbed
    // installation adds no reload_song, which leaves exactly two to count: the edit's and the
    // repeated push.
    const auto load = std::find(names.begin(), names.end(), "load_new_song");
    ASSERT_NE(load, names.end());
    // The edit's push of the old song, then the new document's steps, then its push again.
    EXPECT_EQ(std::count(load, names.end(), "reload_song"), 2);
    // This is the last step of a push, so the repeated push ran to its end and did not stop after
    // the song.
    EXPECT_EQ(names.back(), "set_live_midi_effects");
    // Comparing with a copy made from the open document also covers the capo of 4 on the second
    // track.
    EXPECT_EQ(f.audio.last_song(), f.with([](OpenDocument& d) { return engine_song_copy(d.song(), d.project.tracks); }));
    EXPECT_EQ(f.audio.last_song()->tracks.size(), 2u);

    // Without a push in between, an installation sends the song once.
    f.audio.clear_calls();
    f.open(core::testing::guitar_song(3));
    const std::vector<std::string> quiet = f.audio.names();
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), "reload_song"), 0);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), "load_new_song"), 1);
}

TEST(InstallDocument, NoEngineKeepsPracticeAndSavedStates) {
    // The program's stand-ins: what a document hands over comes back unchanged.
    NoEngineAudio audio;
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs(DocumentEngine::Parts{audio, slots, crash, {}, kUnsavedAudio});
    Scene s = scene();
    install_document(docs, new_document_state(core::edit_session_from_song(s.song), "/x.tnv", {}, s.project),
                     {true, false});
    // With no engine running, the snapshot returns what the installation restored, including the
    // three mix entries of the scene.
    const PracticeState practice = audio.track_mix_snapshot();
    EXPECT_EQ(practice.speed, 0.5);
    EXPECT_EQ(practice.mixes.size(), 3u);
    EXPECT_EQ(slots.plugin_states(), s.project.plugin_states);
    EXPECT_TRUE(undo(docs));
    // A stored state under k-1 is not a running plug-in, so there is nothing to set and the call
    // reports failure.
    EXPECT_FALSE(slots.set_plugin_state("k-1", std::vector<std::uint8_t>{1}));
}

TEST(DedupeIds, EffectIdsPerChain) {
    using Ids = std::vector<std::string>;
    struct Case {
        Ids in;
        Ids out;
    };
    // An id that occurs more than once is replaced everywhere, the first occurrence included;
    // empty ids are filled in too. New ids take the lowest free number: with fx-2 present, the two
    // blanks of the third case become fx-1 and fx-3.
    const Case cases[] = {
        {{"a", "a", ""}, {"fx-1", "fx-2", "fx-3"}},
        {{"fx-1", ""}, {"fx-1", "fx-2"}},
        {{"fx-2", "", "b", ""}, {"fx-2", "fx-1", "b", "fx-3"}},
        {{"fx-3", "fx-3", "fx-1"}, {"fx-2", "fx-4", "fx-1"}},  // a repeated id is not handed out again
        {{"x", "y"}, {"x", "y"}},
    };
    for (const Case& c : cases) {
        OpenDocument d;
        d.project.tracks.resize(1);
        // The same ids go into a track's chain and a bus's chain. If numbering ran across chains,
        // the second would continue where the first stopped.
        d.project.arrangement.buses.resize(1);
        for (const std::string& id : c.in) {
            d.project.tracks[0].effects.push_back(effect(id, "amp.amp"));
            d.project.arrangement.buses[0].effects.push_back(effect(id, "amp.amp"));
        }
        dedupe_ids(d);
        Ids tab;
        Ids bus;
        for (const auto& e : d.project.tracks[0].effects) tab.push_back(e.id);
        for (const auto& e : d.project.arrangement.buses[0].effects) bus.push_back(e.id);
        EXPECT_EQ(tab, c.out);
        EXPECT_EQ(bus, c.out);  // counted within each chain
    }
}

namespace {

// An empty key stands for a new reference that dedupe_ids still has to name.
project::SoundSource plugin_source(std::optional<std::string> key) {
    return project::Plugin{project::PluginRef{"vst3", "/p.vst3", "c", "P", "M", std::move(key)}, std::nullopt};
}

std::optional<std::string> source_key(const project::SoundSource& s) {
    // Works for plug-in sources only; std::get throws for any other kind, which fails the test.
    return std::get<project::Plugin>(s).plugin.state;
}

}  // namespace

TEST(DedupeIds, PluginStateKeys) {
    OpenDocument d;
    project::Project& p = d.project;
    p.tracks.resize(3);
    p.tracks[0].id = "t-1";
    p.tracks[0].source = plugin_source(std::nullopt);
    // A new key is the owner's id, a dot and the effect's id, with characters that a state name
    // cannot hold turned into underscores: "fx 1" gives t-1.fx_1. A key that is already there
    // stays as it is, even with a slash and blanks.
    p.tracks[0].effects = {plugin_effect("fx 1"), plugin_effect("fx-2", "kept/as it is")};
    p.tracks[1].id = "t-2";
    // This key belongs to a later track than the one that would like it. Existing keys therefore
    // have to be collected before the first new one is made.
    p.tracks[1].source = plugin_source("t-1.source");  // already the key of another reference
    // A track with this id asks for the same key as the master chain, master.fx-1.
    p.tracks[2].id = "master";
    p.tracks[2].effects = {plugin_effect("fx-1")};
    project::AudioTrack audio;
    audio.id = "a-1";
    audio.effects = {plugin_effect("fx-1")};
    p.arrangement.audio_tracks = {audio};
    project::Bus bus;
    bus.id = "b-1";
    bus.effects = {plugin_effect("fx-1")};
    p.arrangement.buses = {bus};
    project::MidiTrack midi;
    midi.id = "m-1";
    midi.source = plugin_source(std::nullopt);
    p.arrangement.midi_tracks = {midi};
    p.arrangement.master.effects = {plugin_effect("fx-1"), effect("fx-2", "amp.amp")};
    d.project.plugin_states = {{"t-1.source-2", {}}};  // a stored state's name is not a used key
    dedupe_ids(d);

    // t-1.source is taken by the second track's reference, so the first number tried is 2.
    EXPECT_EQ(source_key(p.tracks[0].source), "t-1.source-2");
    EXPECT_EQ(p.tracks[0].effects[0].plugin->state, "t-1.fx_1");
    EXPECT_EQ(p.tracks[0].effects[1].plugin->state, "kept/as it is");
    EXPECT_EQ(source_key(p.tracks[1].source), "t-1.source");
    EXPECT_EQ(p.tracks[2].effects[0].plugin->state, "master.fx-1");  // set-ups come before the master
    EXPECT_EQ(p.arrangement.audio_tracks[0].effects[0].plugin->state, "a-1.fx-1");
    EXPECT_EQ(source_key(p.arrangement.midi_tracks[0].source), "m-1.source");
    // The track named master got the plain key first, so the real master chain moves on to -2.
    EXPECT_EQ(p.arrangement.master.effects[0].plugin->state, "master.fx-1-2");
    EXPECT_EQ(p.arrangement.buses[0].effects[0].plugin->state, "b-1.fx-1");
    EXPECT_FALSE(p.arrangement.master.effects[1].plugin);

    // With -2 taken as well the next number follows.
    OpenDocument e;
    e.project.tracks.resize(3);
    e.project.tracks[0].id = "t-1";
    e.project.tracks[0].source = plugin_source(std::nullopt);
    e.project.tracks[1].source = plugin_source("t-1.source");
    e.project.tracks[2].source = plugin_source("t-1.source-2");
    dedupe_ids(e);
    EXPECT_EQ(source_key(e.project.tracks[0].source), "t-1.source-3");
}

TEST(DedupeIds, HostileIdsEndWithValidUniqueKeys) {
    // Too long for a key even without the owner's id in front, so the name has to be cut.
    const std::string long_id(101, 'e');
    OpenDocument d;
    project::Project& p = d.project;
    p.tracks.resize(3);
    p.tracks[0].id = "t-1";
    p.tracks[0].effects = {plugin_effect(long_id), plugin_effect(long_id + "x")};
    // A leading dot is replaced, which gives _x.source.
    p.tracks[1].id = ".x";
    p.tracks[1].source = plugin_source(std::nullopt);
    p.tracks[2].id = std::string(120, '.');
    p.tracks[2].source = plugin_source(std::nullopt);
    for (int i = 0; i < 1000; ++i) {  // a thousand references that all want one key
        project::MidiTrack m;
        m.id = "m-1";
        m.source = plugin_source(std::nullopt);
        p.arrangement.midi_tracks.push_back(m);
    }
    dedupe_ids(d);

    // The key is cut to make room for its number: 4 + 94 + 2 = 100 characters. The uncut name is
    // too long, so even the first effect gets a number. The second id is the same once cut and
    // takes -3.
    EXPECT_EQ(p.tracks[0].effects[0].plugin->state, "t-1." + std::string(94, 'e') + "-2");
    EXPECT_EQ(p.tracks[0].effects[1].plugin->state, "t-1." + std::string(94, 'e') + "-3");
    EXPECT_EQ(source_key(p.tracks[1].source), "_x.source");
    EXPECT_EQ(source_key(p.arrangement.midi_tracks[0].source), "m-1.source");
    // The first reference keeps the plain key and the second takes -2, so the thousandth ends in
    // -1000.
    EXPECT_EQ(source_key(p.arrangement.midi_tracks[999].source), "m-1.source-1000");
    std::set<std::string> keys;
    for (const project::PluginRef* ref : project::plugin_refs(p)) {
        // Stops here when a key is missing, since the next lines read through the optional.
        ASSERT_TRUE(ref->state);
        EXPECT_TRUE(project::is_valid_state_name(*ref->state)) << *ref->state;
        keys.insert(*ref->state);
    }
    // A repeated key would make the set smaller than the list of references.
    EXPECT_EQ(keys.size(), project::plugin_refs(p).size());
}

TEST(LentSnapshots, CopiesOfTheOpenDocument) {
    DocumentRig f;
    // Before a document is opened, each of these calls returns an error and not an empty result.
    EXPECT_EQ(song_snapshot(f.docs).error(), "No song is open.");
    EXPECT_EQ(render_snapshot(f.docs).error(), "No song is open.");
    EXPECT_EQ(song_bar_starts(f.docs).error(), "No song is open.");
    EXPECT_EQ(apply_preset_state(f.docs, {}).error(), "No song is open.");

    project::Project p;
    p.tracks.resize(1);
    p.tracks[0].capo = 2;
    p.arrangement.media_folder = "Takes";
    f.open(core::testing::guitar_song(1, 2), p, "/songs/Blues.tnv");
    const SongSnapshot song = song_snapshot(f.docs).value();
    // The lent copy already includes the capo, ready for playing or rendering, while the open song
    // keeps its written pitch.
    EXPECT_EQ(song.song.tracks[0].transpose, 2);
    EXPECT_EQ(song.setups.size(), 1u);
    f.with([](OpenDocument& d) { EXPECT_EQ(d.song().tracks[0].transpose, 0); });
    const RenderSnapshot render = render_snapshot(f.docs).value();
    // A relative media folder is resolved against the folder of the song file. The arrangement in
    // the same snapshot keeps the name as stored.
    EXPECT_EQ(render.media_folder, std::filesystem::path("/songs/Takes"));
    EXPECT_EQ(render.arrangement.media_folder, "Takes");
    // Two bars give three values: the start of each bar, 16 apart, and the end of the last one.
    EXPECT_EQ(song_bar_starts(f.docs).value(), (std::vector<double>{0, 16, 32}));

    f.events.clear();
    // Applying a preset counts as an edit: it adds an undo step, marks the document dirty and
    // sends one event, although no plug-in here uses the key.
    const DocumentView view = apply_preset_state(f.docs, {"k", {1}, {2}}).value();
    EXPECT_TRUE(view.status.can_undo);
    EXPECT_TRUE(view.status.dirty);
    EXPECT_EQ(f.events.changes().size(), 1u);
}
