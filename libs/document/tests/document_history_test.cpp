// The open document's history: steps, merging, undo and redo with their three roads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document_rig.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/upkeep/upkeep.hpp"
#include "song_builder.hpp"

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

DocStatus status_of(DocumentRig& f) {
    return f.with([](OpenDocument& d) { return build_status(d); });
}

// Returns the raw byte of string 0 on the first track: 0 for an empty cell, kCellFret | n for fret
// n. The index is widened before the multiplication.
std::uint8_t fret_at(DocumentRig& f, std::uint32_t space) {
    return f.with([&](OpenDocument& d) { return d.song().tracks[0].notes[std::size_t{space} * core::kSpaceBytes]; });
}

// An effect-parameter change as the effect commands make it: a step of its own, noted as a
// parameter-only step.
void change_effects(DocumentRig& f, const std::function<void(project::Project&)>& change) {
    f.with([&](OpenDocument& d) {
        // Snapshot and change id are taken before the change. Recording the step moves d.change
        // on, so the pair noted last spans exactly this step, which is how undo and redo can
        // recognise it.
        UndoSnapshot before = snapshot_of(d);
        const std::uint64_t from = d.change;
        change(d.project);
        record_undoable_change(d, std::move(before));
        d.param_changes.push_back({from, d.change});
    });
}

}  // namespace

TEST(History, FiftyOneEditsKeepFiftySteps) {
    DocumentRig f;
    f.open(core::testing::guitar_song(1, 8));
    // Edit i puts fret 1 on space i, so spaces 0 to 50 are filled and the step for space 0 is the
    // one that falls off the stack.
    for (std::uint32_t i = 0; i < 51; ++i) ASSERT_TRUE(f.edit({fret_edit(i, 1)}));
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.undo_stack.size(); }), 50u);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(undo(f.docs));
    // The first edit can no longer be undone.
    EXPECT_EQ(fret_at(f, 0), core::kCellFret | 1);
    // The fiftieth undo takes back the edit on space 1, the oldest step still kept.
    EXPECT_EQ(fret_at(f, 1), 0);
    const DocStatus s = status_of(f);
    EXPECT_FALSE(s.can_undo);
    EXPECT_TRUE(s.can_redo);
    // The opened state can no longer be reached, because the edit on space 0 stays in the song.
    // The document therefore remains dirty with an empty undo stack.
    EXPECT_TRUE(s.dirty);
    // Redo takes every step forward again; the stacks together never hold more than 50.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(redo(f.docs));
    EXPECT_EQ(fret_at(f, 50), core::kCellFret | 1);
    // Undo and redo move steps from one stack to the other, so the sum stays at 50 after the whole
    // way back and forth.
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.undo_stack.size() + d.redo_stack.size(); }), 50u);
}

TEST(History, StepsMergingAndDirtiness) {
    struct Case {
        const char* what;
        std::function<void(DocumentRig&)> run;
        std::size_t undo_steps;
        bool dirty;
        bool can_redo;
    };
    // Each case runs on a newly opened document. The numbers after the lambda are the undo steps
    // left, then whether the document is dirty and whether redo is possible.
    const std::vector<Case> cases = {
        {"edit, undo back to the opened state",
         [](DocumentRig& f) {
             ASSERT_TRUE(f.edit({fret_edit(0, 3)}));
             ASSERT_TRUE(undo(f.docs));
         },
         0, false, true},
        {"edit, save, undo",
         [](DocumentRig& f) {
             ASSERT_TRUE(f.edit({fret_edit(0, 3)}));
             // After the save the clean state is the one with the fret in it, so undoing the edit
             // makes the document differ from what was saved.
             f.mark_saved();
             ASSERT_TRUE(undo(f.docs));
         },
         0, true, true},
        {"undo, then an edit clears redo",
         [](DocumentRig& f) {
             ASSERT_TRUE(f.edit({fret_edit(0, 3)}));
             ASSERT_TRUE(undo(f.docs));
             ASSERT_TRUE(f.edit({fret_edit(1, 3)}));
         },
         1, true, false},
        {"two merging edits after opening: one step",
         [](DocumentRig& f) {
             // The second argument asks for merging. The first edit has no step to join and starts
             // one; the second joins it.
             ASSERT_TRUE(f.edit({fret_edit(0, 3)}, true));
             ASSERT_TRUE(f.edit({fret_edit(1, 3)}, true));
         },
         1, true, false},
        {"a merging edit right after a save starts its own step",
         [](DocumentRig& f) {
             ASSERT_TRUE(f.edit({fret_edit(0, 3)}, true));
             // Saving ends the merging. If the next edit joined the earlier step, undo would jump
             // over the saved state and could not stop there.
             f.mark_saved();
             ASSERT_TRUE(f.edit({fret_edit(1, 3)}, true));
         },
         2, true, false},
        {"a merging edit after an undo does not join",
         [](DocumentRig& f) {
             ASSERT_TRUE(f.edit({fret_edit(0, 3)}));
             ASSERT_TRUE(f.edit({fret_edit(1, 3)}));
             // Two steps minus the undone one leaves one. The merging edit then adds its own,
             // giving 2, and clears redo like any other new edit.
             ASSERT_TRUE(undo(f.docs));
             ASSERT_TRUE(f.edit({fret_edit(2, 3)}, true));
         },
         2, true, false},
    };
    for (const Case& c : cases) {
        DocumentRig f;
        f.open(core::testing::guitar_song());
        c.run(f);
        const DocStatus s = status_of(f);
        EXPECT_EQ(f.with([](OpenDocument& d) { return d.undo_stack.size(); }), c.undo_steps) << c.what;
        EXPECT_EQ(s.dirty, c.dirty) << c.what;
        EXPECT_EQ(s.can_redo, c.can_redo) << c.what;
    }
}

TEST(History, OneUndoTakesBackAMergedStep) {
    DocumentRig f;
    f.open(core::testing::guitar_song());
    ASSERT_TRUE(f.edit({fret_edit(0, 3)}, true));
    ASSERT_TRUE(f.edit({fret_edit(1, 4)}, true));
    // The merged step keeps the snapshot from before its first edit, so one undo empties both
    // cells and returns to the clean opened state.
    ASSERT_TRUE(undo(f.docs));
    EXPECT_EQ(fret_at(f, 0), 0);
    EXPECT_EQ(fret_at(f, 1), 0);
    EXPECT_FALSE(status_of(f).dirty);
}

TEST(History, UndoRestoresSetupsArrangementAndChangeIdAndEmits) {
    DocumentRig f;
    f.open(core::testing::guitar_song(2));
    f.events.clear();
    // The helper notes this as a parameter step although it changes a capo and a section. Undo
    // must still restore the whole project, whatever road it takes to the engine.
    change_effects(f, [](project::Project& p) {
        p.tracks[1].capo = 5;
        p.arrangement.sections.push_back({"Verse", 0, {}, {}});
    });
    // Read after the change and before the undo, so the difference of one belongs to the undo
    // alone.
    const std::uint64_t revision = f.with([](OpenDocument& d) { return d.session.revision; });
    const DocumentView view = undo(f.docs).value();
    f.with([&](OpenDocument& d) {
        EXPECT_EQ(d.project.tracks[1].capo, 0);
        EXPECT_TRUE(d.project.arrangement.sections.empty());
        // Undo returns to the id the document had when opened instead of drawing a new one. That
        // is what makes it count as clean again.
        EXPECT_EQ(d.change, 0u);
        EXPECT_EQ(d.session.revision, revision + 1);  // putting the song back counts a revision
        // Left joinable, the next merging edit would slip into a step from before the undo.
        EXPECT_FALSE(d.joinable);
    });
    EXPECT_FALSE(view.status.dirty);
    EXPECT_EQ(f.events.changes().size(), 1u);
}

TEST(History, PresetLoadUndoneAndRedoneThroughTheSlots) {
    DocumentRig f;
    project::Project p;
    p.tracks.resize(1);
    p.tracks[0].effects = {plugin_effect("fx-1", "t-1.fx-1")};
    f.open(core::testing::guitar_song(), p);
    // The preset's slot key comes first, then the plug-in's state before the load and the state
    // after it. Undo sends the first state, redo the second.
    ASSERT_TRUE(apply_preset_state(f.docs, {"t-1.fx-1", {'o', 'l', 'd'}, {'n', 'e', 'w'}}));
    EXPECT_TRUE(status_of(f).can_undo);
    // Calls from opening and from loading the preset are dropped, so the lists below hold just the
    // three put-backs.
    f.slots.clear_calls();
    f.audio.clear_calls();

    ASSERT_TRUE(undo(f.docs));
    ASSERT_TRUE(redo(f.docs));
    ASSERT_TRUE(undo(f.docs));
    const std::vector<std::string> slot_calls = f.slots.calls();
    // The state goes into the slot before unused slots are released, and the key is still named as
    // in use at each release.
    const std::vector<std::string> expected = {
        "set_plugin_state(t-1.fx-1,old)", "release_unused_slots(t-1.fx-1)",
        "set_plugin_state(t-1.fx-1,new)", "release_unused_slots(t-1.fx-1)",
        "set_plugin_state(t-1.fx-1,old)", "release_unused_slots(t-1.fx-1)",
    };
    EXPECT_EQ(slot_calls, expected);
    // Each put-back is followed by the full push.
    const std::vector<std::string> names = f.audio.names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "reload_song"), 3);
}

TEST(History, APluginThatRefusesItsOldStateIsReportedOnce) {
    DocumentRig f;
    project::Project p;
    p.tracks.resize(1);
    p.tracks[0].effects = {plugin_effect("fx-1", "t-1.fx-1")};
    f.open(core::testing::guitar_song(), p);
    ASSERT_TRUE(apply_preset_state(f.docs, {"t-1.fx-1", {'a'}, {'b'}}));
    // The refusal is set after the preset was recorded, so it meets the put-backs of undo and redo
    // and not the load.
    f.slots.refuse("t-1.fx-1", "the plug-in crashed");

    ::testing::internal::CaptureStderr();
    // The first result is kept to show that the returned view already carries the warning. The
    // redo and second undo then fail in the same way.
    const base::Result<DocumentView> undone = undo(f.docs);
    ASSERT_TRUE(redo(f.docs));
    ASSERT_TRUE(undo(f.docs));
    const std::string err = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(undone);  // the undo itself completes
    EXPECT_NE(err.find("Tunvale: putting back plugin settings in t-1.fx-1: the plug-in crashed\n"), std::string::npos);
    const std::string warning = plugin_restore_warning("t-1.fx-1", "the plug-in crashed");
    EXPECT_EQ(warning, "Could not put back the plug-in settings in t-1.fx-1: the plug-in crashed");
    EXPECT_EQ(undone->song.warnings, std::vector<std::string>{warning});
    // Three refused put-backs with the same text leave one entry in the document's warnings, not
    // three.
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.warnings; }), std::vector<std::string>{warning});
}

TEST(History, PluginStateChangesKeepFifty) {
    OpenDocument d;
    // Call i records the change from i to i + 1. After 52 calls the pairs 0 to 1 and 1 to 2 have
    // been dropped, so the oldest kept starts at 2 and the newest ends at 52.
    for (int i = 0; i < 52; ++i) record_plugin_state_change(d, "k", {}, {});
    EXPECT_EQ(d.plugin_state_history.size(), 50u);
    EXPECT_EQ(d.plugin_state_history.front().from_change, 2u);
    EXPECT_EQ(d.plugin_state_history.back().to_change, 52u);
    // Each plug-in state change is an undo step too, and the undo stack has the same limit of 50.
    EXPECT_EQ(d.undo_stack.size(), 50u);
    EXPECT_FALSE(d.joinable);
}

// The cheapest road of an undo after an effect-parameter step, and redo back.
TEST(History, ParameterStepsSendOnlyTheirValues) {
    using P = project::Project;
    struct Case {
        const char* what;
        std::function<void(P&)> change;
        std::vector<std::string> undo_calls;  // empty: the full push
        std::vector<std::string> redo_calls;
    };
    // Values alone can be sent when the target value is known and the effect can take it while
    // running. Bypass on the master, the room of a convolution reverb, another effect kind and an
    // added effect expect the full push both ways.
    const std::vector<Case> cases = {
        {"tab track parameter", [](P& p) { p.tracks[1].effects[0].params["gain"] = 2; },
         {"push_effect_param(tab t-2,0,gain,1)"}, {"push_effect_param(tab t-2,0,gain,2)"}},
        {"tab track bypass", [](P& p) { p.tracks[0].effects[0].bypass = true; },
         {"push_effect_bypass(tab t-1,0,false)"}, {"push_effect_bypass(tab t-1,0,true)"}},
        {"audio track parameter", [](P& p) { p.arrangement.audio_tracks[1].effects[0].params["gain"] = 4; },
         {"push_effect_param(audio a-2,0,gain,1)", "push_audio_track_chain(2)"},
         {"push_effect_param(audio a-2,0,gain,4)", "push_audio_track_chain(2)"}},
        {"MIDI track parameter",
         [](P& p) { p.arrangement.midi_tracks[0].effects[0].params["gain"] = 5; },
         {"push_effect_param(midi m-1,0,gain,1)"}, {"push_effect_param(midi m-1,0,gain,5)"}},
        {"master parameter", [](P& p) { p.arrangement.master.effects[0].params["gain"] = 6; },
         {"push_effect_param(master,0,gain,1)"}, {"push_effect_param(master,0,gain,6)"}},
        {"a parameter the old state lacks goes back to its catalogue default",
         [](P& p) { p.tracks[0].effects[0].params["drive"] = 9; }, {"push_effect_param(tab t-1,0,drive,0.25)"},
         {"push_effect_param(tab t-1,0,drive,9)"}},
        {"a parameter the catalogue does not know: back needs its default, forward only its value",
         [](P& p) { p.tracks[0].effects[0].params["other"] = 9; }, {}, {"push_effect_param(tab t-1,0,other,9)"}},
        {"master bypass", [](P& p) { p.arrangement.master.effects[0].bypass = true; }, {}, {}},
        {"room of a convolution reverb", [](P& p) { p.tracks[1].effects[1].params["room"] = 2; }, {}, {}},
        {"another parameter of a convolution reverb", [](P& p) { p.tracks[1].effects[1].params["mix"] = 0.5f; },
         {"push_effect_param(tab t-2,1,mix,0)"}, {"push_effect_param(tab t-2,1,mix,0.5)"}},
        {"an effect that changed more than values", [](P& p) { p.tracks[0].effects[0].kind = "amp.other"; }, {}, {}},
        {"an effect added", [](P& p) { p.tracks[0].effects.push_back(effect("fx-9", "amp.amp")); }, {}, {}},
    };
    for (const Case& c : cases) {
        DocumentRig f;
        // The catalogue knows one parameter of amp.amp, drive, with default 0.25. Undoing a new
        // drive sends 0.25; undoing "other", which has no known default, needs the full push. Gain
        // needs no entry because the old state already holds its value.
        f.catalogue = {EffectInfo{"amp.amp", "Amp", "", "", {ParamSpec{"drive", "Drive", 0, 1, 0.25f}}}};
        project::Project p;
        p.tracks.resize(2);
        p.tracks[0].id = "t-1";
        p.tracks[1].id = "t-2";
        // The chains all start with an effect called fx-1, so the expected calls can be right only
        // if the track or master is identified as well.
        p.tracks[0].effects = {effect("fx-1", "amp.amp", {{"gain", 1}})};
        p.tracks[1].effects = {effect("fx-1", "amp.amp", {{"gain", 1}}),
                               effect("fx-2", "reverb.convolution", {{"room", 1}, {"mix", 0}})};
        for (const char* id : {"a-1", "a-2"}) {
            project::AudioTrack t;
            t.id = id;
            t.effects = {effect("fx-1", "amp.amp", {{"gain", 1}})};
            p.arrangement.audio_tracks.push_back(t);
        }
        project::MidiTrack m;
        m.id = "m-1";
        m.effects = {effect("fx-1", "amp.amp", {{"gain", 1}})};
        p.arrangement.midi_tracks = {m};
        p.arrangement.master.effects = {effect("fx-1", "amp.amp", {{"gain", 1}})};
        f.open(core::testing::guitar_song(2), p);
        change_effects(f, c.change);

        // Undo has to run first, since it creates the step that redo takes forward. The calls are
        // cleared before each so that the two directions are judged apart.
        for (const bool is_redo : {false, true}) {
            f.audio.clear_calls();
            ASSERT_TRUE(is_redo ? redo(f.docs) : undo(f.docs)) << c.what;
            const std::vector<std::string>& expected = is_redo ? c.redo_calls : c.undo_calls;
            // For the full push it is enough that the song was reloaded. Otherwise the whole call
            // list must match, which also proves that no reload slipped in.
            if (expected.empty()) {
                const std::vector<std::string> names = f.audio.names();
                EXPECT_NE(std::find(names.begin(), names.end(), "reload_song"), names.end())
                    << c.what << (is_redo ? " (redo)" : " (undo)");
            } else {
                EXPECT_EQ(f.audio.calls(), expected) << c.what << (is_redo ? " (redo)" : " (undo)");
            }
        }
    }
}

TEST(History, WithoutAParameterStepTheFullPushRuns) {
    DocumentRig f;
    project::Project p;
    p.tracks.resize(1);
    p.tracks[0].effects = {effect("fx-1", "amp.amp", {{"gain", 1}})};
    f.open(core::testing::guitar_song(), p);
    f.with([](OpenDocument& d) {
        UndoSnapshot before = snapshot_of(d);
        d.project.tracks[0].effects[0].params["gain"] = 2;
        // The same gain change as in the cases above, but without an entry in param_changes. Undo
        // must not conclude from the data that only a value differs, so it reloads the song.
        record_undoable_change(d, std::move(before));  // no parameter step noted
    });
    f.audio.clear_calls();
    ASSERT_TRUE(undo(f.docs));
    const std::vector<std::string> names = f.audio.names();
    EXPECT_NE(std::find(names.begin(), names.end(), "reload_song"), names.end());
}

namespace {

// A shared session that undoes by putting a fret on the song and counting its calls.
class FakeSharedSession final : public SharedSessionLink {
public:
    // Without a refusal the undo succeeds; with one, each undo fails with that text.
    explicit FakeSharedSession(std::optional<std::string> refusal) : refusal_(std::move(refusal)) {}
    base::Result<void> undo_own_change(OpenDocument& d) override {
        // Counted before the refusal is looked at, so refused calls count as well.
        ++calls;
        if (refusal_) return base::fail(*refusal_);
        // Writes fret 9 into space 0, string 0, the cell that fret_at(f, 0) reads. No local step
        // would put it there, so finding it proves the session did the undo.
        core::testing::set_cell(d.session.song.tracks[0], 0, 0, core::kCellFret | 9);
        return {};
    }
    base::Result<void> record_local_edit(const core::Edit&) override { return {}; }
    // Hands out the fake's own empty song, not the document's. The reference is valid as long as
    // the fake lives.
    const core::Song& session_song() const override { return song_; }
    int calls = 0;

private:
    std::optional<std::string> refusal_;
    core::Song song_;
};

}  // namespace

TEST(History, SharedSongsUndoThroughTheSessionAndCannotRedo) {
    DocumentRig f;
    f.open(core::testing::guitar_song());
    auto link = std::make_shared<FakeSharedSession>(std::nullopt);
    // The test keeps its own shared pointer beside the document's, so it can still read the call
    // count afterwards.
    f.with([&](OpenDocument& d) { d.shared_session = link; });
    ASSERT_TRUE(f.edit({fret_edit(1, 1)}));
    const std::uint64_t before = f.with([](OpenDocument& d) { return d.change; });

    const DocumentView view = undo(f.docs).value();
    EXPECT_EQ(link->calls, 1);
    EXPECT_EQ(fret_at(f, 0), core::kCellFret | 9);
    f.with([&](OpenDocument& d) {
        // Undo in a shared song is a new change with the newest id, while a local undo goes back
        // to an earlier id.
        EXPECT_EQ(d.change, d.next_change - 1);
        EXPECT_GT(d.change, before);
        EXPECT_EQ(d.undo_stack.size(), 1u);  // the local stacks are not touched
    });
    EXPECT_TRUE(view.status.stamp.find(":true:") != std::string::npos);
    EXPECT_EQ(redo(f.docs).error(), "Redo is not available in a shared song yet.");

    auto refusing = std::make_shared<FakeSharedSession>("Nothing of yours to undo.");
    f.with([&](OpenDocument& d) { d.shared_session = refusing; });
    // Taken just before the refused undo: a refusal must leave the status stamp as it was.
    const std::string stamp = status_of(f).stamp;
    EXPECT_EQ(undo(f.docs).error(), "Nothing of yours to undo.");
    EXPECT_EQ(status_of(f).stamp, stamp);
}

TEST(History, RealignTrackSetups) {
    using Ids = std::vector<std::string>;
    struct Case {
        const char* what;
        Ids setups;  // ids of the current set-ups
        Ids before;
        Ids after;
        std::size_t song_tracks;
        Ids expected;  // the set-ups' names afterwards ("" for a new one), by id order
    };
    // Set-ups follow their ids from the old list to the new. In "moved", a, b, c belong to t-1,
    // t-2, t-3, so the order c, a, b gives t-3, t-1, t-2. With a repeated id the third "a" finds
    // both set-ups taken and gets a new one.
    const std::vector<Case> cases = {
        {"equal lists only fit the song", {"t-1", "t-2"}, {"x", "y"}, {"x", "y"}, 3, {"t-1", "t-2", ""}},
        {"moved", {"t-1", "t-2", "t-3"}, {"a", "b", "c"}, {"c", "a", "b"}, 3, {"t-3", "t-1", "t-2"}},
        {"one removed, one added", {"t-1", "t-2"}, {"a", "b"}, {"b", "z"}, 2, {"t-2", ""}},
        {"a repeated id takes each set-up once", {"t-1", "t-2"}, {"a", "a"}, {"a", "a", "a"}, 3, {"t-1", "t-2", ""}},
        {"positions past the set-ups are ignored", {"t-1"}, {"a", "b"}, {"b", "a"}, 2, {"", "t-1"}},
    };
    for (const Case& c : cases) {
        OpenDocument d;
        // The song already has its new number of tracks, and the set-ups are fitted to it: two
        // set-ups for three tracks gain a third even when the id lists are equal.
        d.session.song = core::testing::guitar_song(c.song_tracks);
        for (const std::string& id : c.setups) {
            project::TrackSetup s;
            s.id = id;
            s.name = id;  // names follow the set-ups through the move
            d.project.tracks.push_back(s);
        }
        realign_track_setups(d, c.before, c.after);
        Ids names;
        for (const project::TrackSetup& s : d.project.tracks) names.push_back(s.name.value_or(""));
        EXPECT_EQ(names, c.expected) << c.what;
        const Ids ids = project::track_setup_ids(d.project);
        // A newly made set-up must get an id of its own that does not clash with those moved
        // along, so the set has as many entries as the list.
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << c.what;  // all unique
        for (const std::string& id : ids) EXPECT_FALSE(id.empty()) << c.what;
    }
}
