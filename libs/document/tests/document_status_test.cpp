// The open document's status, stamp, view and events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document_rig.hpp"
#include "shared_session_stub_document.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/upkeep/upkeep.hpp"
#include "song_builder.hpp"

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

// Makes a record directly, without a rig or an installed document. The warnings are left empty
// and, by default, there is no path and the project is a default one.
OpenDocument record_of(core::Song song, project::Project project = {}, std::optional<std::string> path = {}) {
    return new_document_state(core::edit_session_from_song(std::move(song)), std::move(path), {}, std::move(project));
}

}  // namespace

// The counter is shared by the whole process, so tests run earlier may already have taken ids. The
// checks therefore compare neighbours instead of fixed numbers, and hold only while nothing else
// makes a record between these three lines.
TEST(DocumentRecord, IdsFromOneCounterInTheOrderRecordsAreMade) {
    const OpenDocument a = record_of(core::testing::guitar_song());
    const OpenDocument b = record_of(core::testing::guitar_song());  // never shown, still counted
    const OpenDocument c = record_of(core::testing::guitar_song());
    EXPECT_GE(a.doc_id, 1u);
    EXPECT_EQ(b.doc_id, a.doc_id + 1);
    EXPECT_EQ(c.doc_id, b.doc_id + 1);
}

TEST(DocumentRecord, NewRecordFromSessionPathWarningsAndProject) {
    core::EditSession session = core::edit_session_from_song(core::testing::guitar_song(2, 2));
    // A step is put on the session's own undo stack by hand, so that the empty stack checked below
    // shows the record dropped it and was not merely empty from the start.
    session.undo_stack.push_back(session.song);
    project::Project p;
    p.tracks.resize(1);
    p.tracks[0].velocities = {{0, 0, 80}, {3, 0, 200}, {0, 0, 90}};  // the later of two at one place wins
    // Notes are set at both places the velocities name. Place (0, 0) is listed with 80 and then 90
    // and ends at 90; place (3, 0) asks for 200 and is held to 127, the highest MIDI velocity.
    core::testing::set_cell(session.song.tracks[0], 0, 0, core::kCellFret | 5);
    core::testing::set_cell(session.song.tracks[0], 3, 0, core::kCellFret | 7);
    OpenDocument d = new_document_state(std::move(session), "/x.kve", {"Header checksum does not match."}, p);
    // The project came with one set-up for a song of two tracks. Making the record fills the list
    // up to the track count and gives the ids t-1 and t-2.
    EXPECT_EQ(d.project.tracks.size(), 2u);
    EXPECT_EQ(project::track_setup_ids(d.project), (std::vector<std::string>{"t-1", "t-2"}));
    EXPECT_EQ(d.song().tracks[0].velocities, (std::map<core::NotePlace, std::uint8_t>{{{0, 0}, 90}, {{3, 0}, 127}}));
    // The session's history is switched off and emptied because undo steps are kept on the
    // document's own undo_stack, which holds the project as well as the song.
    EXPECT_FALSE(d.session.history_enabled);
    EXPECT_TRUE(d.session.undo_stack.empty());
    EXPECT_EQ(d.saved_change, 0u);  // the session was at its saved revision
    EXPECT_EQ(d.change, 0u);
    // The new record itself stands at change 0, so the next id to hand out is 1.
    EXPECT_EQ(d.next_change, 1u);
    EXPECT_EQ(d.warnings, std::vector<std::string>{"Header checksum does not match."});
    EXPECT_EQ(d.path, "/x.kve");
    EXPECT_FALSE(d.touched || d.joinable);

    // A session made for a new song has no saved revision to match. The marker differs from change
    // 0, which makes the document dirty before the first edit.
    core::EditSession unsaved = core::new_song_session_default(4);
    EXPECT_EQ(new_document_state(std::move(unsaved), {}, {}, {}).saved_change, kNeverSavedChange);
}

TEST(DocStatus, KeysKindAndStamp) {
    // The upper-case extension must still give the kind "ortle", so the comparison ignores case.
    OpenDocument d = record_of(core::testing::guitar_song(), {}, "/Songs/Blues.TNV");
    d.change = 4;
    d.saved_change = 2;
    d.touch_count = 3;
    d.clipboard.resize(2);
    const DocStatus s = build_status(d);
    EXPECT_EQ(s.kind, "ortle");
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.clipboard_tracks, 2u);
    // The order is document id, shared, change, session revision, dirty, clipboard tracks, touch
    // count, path. Dirty is true here because change 4 is not the saved change 2. The id and the
    // revision are read from the record, as their values depend on what ran before.
    const std::string stamp = std::to_string(d.doc_id) + ":false:4:" + std::to_string(d.session.revision) +
                              ":true:2:3:/Songs/Blues.TNV";
    EXPECT_EQ(s.stamp, stamp);
    EXPECT_EQ(serialize_status_result(s),
              R"({"path":"/Songs/Blues.TNV","kind":"ortle","dirty":true,"canUndo":false,"canRedo":false,"revision":)" +
                  std::to_string(d.session.revision) +
                  R"(,"upgradedFrom":null,"clipboardTracks":2,"projectOnly":false,"docId":)" + std::to_string(d.doc_id) +
                  R"(,"stamp":")" + stamp + "\"}");

    struct KindCase {
        std::optional<std::string> path;
        const char* kind;
    };
    // Only the last extension decides: "b.ortle.kve" is "kve". The bare name ".tnv" counts as an
    // extension, while "tnv" without a dot does not and falls back to "kve", as does a document
    // without a path.
    const KindCase kinds[] = {{std::nullopt, "kve"}, {"/a/b.ortle.kve", "kve"}, {"/a/b.ortle", "ortle"},
                              {".tnv", "ortle"},     {"tnv", "kve"}};
    for (const KindCase& k : kinds) {
        d.path = k.path;
        EXPECT_EQ(build_status(d).kind, k.kind) << k.path.value_or("(none)");
    }
    d.path.reset();
    EXPECT_EQ(build_status(d).path, std::nullopt);
    // The 3 is the touch count set above. The colon before the path is written even when there is
    // no path, so the number of separators stays the same.
    EXPECT_TRUE(build_status(d).stamp.ends_with(":3:"));  // no path: empty last value
}

TEST(DocStatus, DirtyByChangeIdsAndTouch) {
    OpenDocument d = record_of(core::testing::guitar_song());
    struct Case {
        std::uint64_t change;
        std::uint64_t saved;
        bool touched;
        bool dirty;
    };
    // Dirty is "touched, or change differs from saved change". Only equality counts: 7 and 7 are
    // clean just as 0 and 0 are, and a touch makes even equal ids dirty.
    const Case cases[] = {{0, 0, false, false}, {1, 0, false, true}, {0, 0, true, true}, {7, 7, false, false},
                          {0, kNeverSavedChange, false, true}};
    for (const Case& c : cases) {
        d.change = c.change;
        d.saved_change = c.saved;
        d.touched = c.touched;
        EXPECT_EQ(build_status(d).dirty, c.dirty) << c.change << " " << c.saved << " " << c.touched;
    }
}

TEST(DocStatus, ProjectOnlyByItsFourRules) {
    // NaN is not equal to itself, so an effect holding one differs even from its own copy. Its
    // case below must still count as project-only data.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(OpenDocument&)> change;
        bool project_only;
    };
    // Each case changes one thing in a default project. Mix values and the set-up's velocity list
    // do not count, but a velocity held by the song does. Lanes count only when they differ from
    // what sync_lanes would make for the tracks in their present order, so listing t-1 and t-2 in
    // order changes nothing, and swapping them does.
    const std::vector<Case> cases = {
        {"a default project", [](OpenDocument&) {}, false},
        {"mixes and velocities only",
         [](OpenDocument& d) {
             d.project.tracks[0].mix.volume = 100;
             d.project.tracks[0].mix.solo = true;
             d.project.tracks[0].velocities = {{0, 0, 10}};
         },
         false},
        {"a per-note velocity in the song", [](OpenDocument& d) { d.session.song.tracks[1].velocities[{0, 0}] = 9; }, true},
        {"a capo", [](OpenDocument& d) { d.project.tracks[0].capo = 2; }, true},
        {"a name", [](OpenDocument& d) { d.project.tracks[1].name = "Lead"; }, true},
        {"an effect", [](OpenDocument& d) { d.project.tracks[0].effects = {effect("fx-1", "amp.amp")}; }, true},
        {"an effect with a NaN parameter (never equal)",
         [nan](OpenDocument& d) { d.project.tracks[0].effects = {effect("fx-1", "amp.amp", {{"g", nan}})}; }, true},
        {"lanes in step", [](OpenDocument& d) { d.project.arrangement.lanes = project::sync_lanes({}, {"t-1", "t-2"}); },
         false},
        {"lanes in another order",
         [](OpenDocument& d) { d.project.arrangement.lanes = project::sync_lanes({}, {"t-2", "t-1"}); }, true},
        {"a section", [](OpenDocument& d) { d.project.arrangement.sections.push_back({}); }, true},
        {"a media folder", [](OpenDocument& d) { d.project.arrangement.media_folder = "Takes"; }, true},
        {"a MIDI track", [](OpenDocument& d) { d.project.arrangement.midi_tracks.emplace_back(); }, true},
        {"practice settings (not part of the rules)", [](OpenDocument& d) { d.project.practice.speed = 0.5; }, false},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps one case's change from deciding the next one's answer.
        OpenDocument d = record_of(core::testing::guitar_song(2));
        c.change(d);
        EXPECT_EQ(project_only(d), c.project_only) << c.what;
    }
}

TEST(DocumentView, SongViewAndStatusTogether) {
    DocumentRig f;
    project::Project p;
    p.tracks.resize(1);
    p.tracks[0].name = "Lead";
    f.open(core::testing::guitar_song(), p, "/songs/a.kve");
    const DocumentView view = current_view(f.docs).value();
    EXPECT_EQ(view.song.path, "/songs/a.kve");
    // The name was set on the project's set-up and is read back from the song view, so the view
    // joins song and project data.
    EXPECT_EQ(view.song.tracks.at(0).name, "Lead");
    EXPECT_EQ(view.status, f.with([](OpenDocument& d) { return build_status(d); }));
    const std::string text = serialize_view_result(view);
    EXPECT_EQ(text, json::write_compact(view));  // the fast writer writes the described form
    EXPECT_TRUE(text.starts_with("{\"song\":{\"path\":\"/songs/a.kve\""));
    // The optional forms must write exactly what the plain forms write when there is a value, and
    // the word null when there is none, so a reader needs only one parser for both.
    EXPECT_EQ(serialize_optional_view(view), text);
    EXPECT_EQ(serialize_optional_view(std::nullopt), "null");
    EXPECT_EQ(serialize_optional_status(std::nullopt), "null");
    EXPECT_EQ(serialize_optional_status(view.status), serialize_status_result(view.status));
}

// Calls that must have a song answer with the same sentence, while the optional forms answer with
// no value instead of an error. Neither kind may reach the event port or the audio side.
TEST(DocumentState, WithoutASong) {
    DocumentRig f;
    EXPECT_EQ(current_view(f.docs).error(), "No song is open.");
    EXPECT_EQ(undo(f.docs).error(), "No song is open.");
    EXPECT_EQ(redo(f.docs).error(), "No song is open.");
    EXPECT_EQ(optional_view(f.docs), std::nullopt);
    EXPECT_EQ(optional_status(f.docs), std::nullopt);
    touch_document(f.docs);  // does nothing and emits nothing
    EXPECT_TRUE(f.events.changes().empty());
    EXPECT_TRUE(f.audio.calls().empty());
}

TEST(DocumentState, StampGuardEmitsOnlyWhenTheStampMoves) {
    DocumentRig f;
    f.open(core::testing::guitar_song());
    // Drops whatever opening the song sent, so that the counts below start at zero.
    f.events.clear();

    EXPECT_TRUE(current_view(f.docs));  // reads only
    // Undo with nothing to undo succeeds and leaves the stamp alone, so it sends no event.
    EXPECT_TRUE(undo(f.docs));          // an empty stack: the unchanged view
    EXPECT_TRUE(f.events.changes().empty());

    // One touch raises the touch count from 0 to 1 and sets the touched mark, which can change
    // both the count and the dirty field of the stamp. The guard compares once, after the body, so
    // one event is sent and not two.
    touch_document(f.docs);
    const auto events = f.events.changes();
    ASSERT_EQ(events.size(), 1u);
    f.with([&](OpenDocument& d) {
        // The expected text is built inside the access to the document because the id and the new
        // stamp are known only there.
        EXPECT_EQ(json::write_compact(events[0]), "{\"docId\":" + std::to_string(d.doc_id) + ",\"stamp\":\"" +
                                         document_stamp(d) + "\",\"shared\":false}");
        EXPECT_EQ(d.touch_count, 1u);
        EXPECT_TRUE(d.touched);
    });
}

TEST(DocumentState, NothingEmittedBeforeThePortIsStored) {
    DocumentRig f;
    // The port is taken away before the song is opened, so both the opening and the touch, which
    // would move the stamp, run without one. They must manage with a null port, and the rig's
    // recorder must stay empty.
    f.docs.set_events(nullptr);
    f.open(core::testing::guitar_song());
    touch_document(f.docs);
    EXPECT_TRUE(f.events.changes().empty());
}

// The stamp guard compares the stamp's fields: each field that moves sends one
// `document-changed` carrying the new stamp, and a body that moves none (whatever else it
// changes) sends nothing. The fields compare as their formatted stamps do.
TEST(DocumentState, StampGuardSendsOnEveryStampFieldAndOnNothingElse) {
    struct Case {
        const char* name;
        std::function<void(OpenDocument&)> body;
        bool moves;
    };
    // The cases that send nothing fall into three groups: fields outside the stamp, such as
    // warnings and part revisions; values set to what they already are, such as saving a clean
    // document; and changes that format alike, such as an empty path for none. Raising and
    // lowering the touch count also sends nothing, because only the states before and after the
    // body are compared.
    const std::vector<Case> cases = {
        {"another doc id", [](OpenDocument& d) { d.doc_id += 1000; }, true},
        {"a shared session attached", [](OpenDocument& d) { d.shared_session = std::make_shared<SharedSessionStub>(); }, true},
        {"a new change id", [](OpenDocument& d) { advance_change(d); }, true},
        {"a song revision", [](OpenDocument& d) { d.session.revision += 1; }, true},
        {"dirty by the saved change", [](OpenDocument& d) { d.saved_change = d.change + 1; }, true},
        {"dirty by a touch", [](OpenDocument& d) { d.touched = true; }, true},
        {"a clip on the clipboard", [](OpenDocument& d) { d.clipboard.emplace_back(); }, true},
        {"the touch count", [](OpenDocument& d) { d.touch_count += 1; }, true},
        {"a path given", [](OpenDocument& d) { d.path = "/songs/a.kve"; }, true},
        {"saved, dirty no longer", [](OpenDocument& d) { d.saved_change = d.change; d.touched = false; }, false},
        {"nothing", [](OpenDocument&) {}, false},
        {"the joinable mark", [](OpenDocument& d) { d.joinable = !d.joinable; }, false},
        {"an undo step without a new change id", [](OpenDocument& d) { d.undo_stack.push_back(snapshot_of(d)); }, false},
        {"a warning", [](OpenDocument& d) { d.warnings.push_back("w"); }, false},
        {"the part revisions", [](OpenDocument& d) { bump_parts(d, kAllParts); }, false},
        {"an empty path for none", [](OpenDocument& d) { d.path = std::string(); }, false},
        {"a field moved and put back", [](OpenDocument& d) { d.touch_count += 1; d.touch_count -= 1; }, false},
    };
    // Every case opens its own rig, since a body leaves the document changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.open(core::testing::guitar_song());
        // A saved, clean document without a path, so that every field can move.
        f.with([](OpenDocument& d) {
            // Without this the document could already be dirty, and the cases that make it dirty
            // would then leave the stamp as it was.
            d.saved_change = d.change;
            d.touched = false;
            d.path.reset();
        });
        // Setting the starting state above may itself have moved the stamp; clearing here leaves
        // only events caused by the case's body.
        f.events.clear();
        // The fields and the formatted text are both taken, before and after, to show that
        // comparing one is as good as comparing the other.
        const auto [fields_before, stamp_before] =
            f.with([](OpenDocument& d) { return std::pair(stamp_fields(d), document_stamp(d)); });
        // The body runs through with_open_document because its guard is what is being tested.
        ASSERT_TRUE(with_open_document(f.docs, [&](OpenDocument& d) { c.body(d); }));
        const auto [fields_after, stamp_after] =
            f.with([](OpenDocument& d) { return std::pair(stamp_fields(d), document_stamp(d)); });
        EXPECT_EQ(fields_after != fields_before, c.moves);
        EXPECT_EQ(stamp_after != stamp_before, c.moves);
        const auto events = f.events.changes();
        ASSERT_EQ(events.size(), c.moves ? 1u : 0u);
        if (c.moves) {
            // The event must carry the stamp as it stands after the body, not the one it was
            // compared with.
            EXPECT_EQ(events[0].stamp, stamp_after);
            EXPECT_EQ(events[0].shared, fields_after.shared);
        }
    }
}

// The stamp formatted from its fields, field by field in its order.
TEST(DocumentState, StampIsItsFieldsJoinedByColons) {
    // The path comes last, so a colon inside it, as in "/a:b.kve", cannot shift the seven fields
    // before it.
    EXPECT_EQ(document_stamp(StampFields{7, true, 3, 9, false, 2, 5, "/a:b.kve"}), "7:true:3:9:false:2:5:/a:b.kve");
    EXPECT_EQ(document_stamp(StampFields{1, false, 0, 0, true, 0, 0, ""}), "1:false:0:0:true:0:0:");
}
