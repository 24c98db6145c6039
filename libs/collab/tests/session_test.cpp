/*
 * Checks how a shared session keeps its two copies of song and project: the confirmed one, which
 * follows the sequenced changes, and the local one, which also holds the participant's pending
 * changes. The tests queue local edits, then feed the session foreign changes, acknowledgements
 * and refusals by hand, and compare the queue, the numbers and both copies after each step.
 * Sequence numbers must arrive without gaps, so the foreign() helper derives the next one from the
 * session itself. Most tests start from the same session of two tracks at sequence number 0, so
 * positions and ids in the expectations can be worked out from there.
 */
#include <gtest/gtest.h>

#include "convergence.hpp"
#include "session_changes.hpp"
#include "ortle/collab/apply.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/collab/undo.hpp"
#include "ortle/json/write/writer.hpp"
#include "song_builder.hpp"

#include <functional>
#include <string>
#include <vector>

using namespace ortle;
using namespace ortle::collab;
using core::Edit;
using collab::testing::test_session;
using collab::testing::confirmed_own;
using collab::testing::note;
using collab::testing::set_setup;

namespace {

// The ids are those of the two-track project the tests start from, in song order. An op made here
// names that list even after the session's own list has changed.
Op tab(Edit e) { return Op{Tab{std::move(e), {"t-1", "t-2"}, std::nullopt, std::nullopt}}; }

// One of ann's own changes, numbered n, made against nothing sequenced yet. Built a member at a
// time: GCC 12 at -O3 takes the author string of a braced temporary change for uninitialised.
Change own_change(std::uint64_t n, std::vector<Op> ops) {
    Change change;
    change.id.author = "ann";
    change.id.n = n;
    change.ops = std::move(ops);
    return change;
}

// Another participant's change, sequenced next.
base::Result<void> foreign(SharedSession& s, std::vector<Op> ops, std::uint64_t n = 0) {
    // Number and base both come from the session as it stands, so the change is always the
    // expected next one: at seq 1 it becomes change 2 on base 1. With the default n, repeated
    // calls reuse the id bob 0.
    return apply_remote_change(s, Sequenced{s.seq + 1, Change{ChangeId{"bob", n}, s.seq, std::move(ops)}});
}

// Keeps the queue's order and does not sort, so a test can see that renumbering leaves each change
// in its place.
std::vector<std::uint64_t> pending_numbers(const SharedSession& s) {
    std::vector<std::uint64_t> out;
    for (const Change& c : s.pending) out.push_back(c.id.n);
    return out;
}

}  // namespace

TEST(SharedSessionState, StartsWithTwoEqualCopies) {
    const SharedSession s = start_session("ann", core::testing::guitar_song(2, 2), collab::testing::project_with_tracks(2), 7);
    EXPECT_EQ(s.seq, 7u);
    EXPECT_EQ(s.next_n, 0u);
    EXPECT_EQ(s.local.song, s.confirmed.song);
    EXPECT_EQ(s.local_project, s.confirmed_project);
    EXPECT_FALSE(s.confirmed.history_enabled);
    EXPECT_FALSE(s.local.history_enabled);
    EXPECT_EQ(write_shared_status(shared_status(s)),
              R"({"seq":7,"pending":0,"checksum":")" + std::to_string(session_checksum(s)) + R"(","dropped":0})");
}

// With 5 announced, pending change 3 is too low and takes the session's next number, 10, which
// moves next_n to 11. Change 9 is high enough and stays, so the queue reads 10, 9: the numbers
// need not ascend.
TEST(SharedSessionState, SetNextNRenumbersOnlyLowerPendingNumbers) {
    SharedSession s = test_session("ann");
    s.pending.push_back(own_change(3, {tab(note(0, 1))}));
    s.pending.push_back(own_change(9, {tab(note(0, 2))}));
    s.next_n = 10;
    // Both the in-flight mark and the sent undo refer to change 3 by id. When it becomes 10, the
    // mark is cleared, since nothing under the new number has been sent, and the undo entry must
    // follow to 10 or it would point at no change.
    s.in_flight = ChangeId{"ann", 3};
    s.sent_undos.emplace_back().id = ChangeId{"ann", 3};
    s.sent_undos.back().positions = {0};
    set_next_n(s, 5);
    EXPECT_EQ(pending_numbers(s), (std::vector<std::uint64_t>{10, 9}));
    EXPECT_EQ(s.next_n, 11u);
    EXPECT_FALSE(s.in_flight);
    EXPECT_EQ(s.sent_undos[0].id, (ChangeId{"ann", 10}));

    set_next_n(s, 2);  // no pending number below 2
    EXPECT_EQ(pending_numbers(s), (std::vector<std::uint64_t>{10, 9}));
    // raise_next_n only moves the counter up: 4 is below 11 and has no effect, 30 replaces it.
    raise_next_n(s, 4);
    EXPECT_EQ(s.next_n, 11u);
    raise_next_n(s, 30);
    EXPECT_EQ(s.next_n, 30u);
}

// Each call to record an edit takes a number, whether or not a change is queued. Here the refused
// note takes 0, the next note 1, the added track 2, the empty clear 3, the batch 4 and the edit
// without a track list 5, which leaves next_n at 6.
TEST(SharedSessionState, LocalEditsQueueChangesAndUseUpTheirNumbers) {
    SharedSession s = test_session("ann");
    const core::Song before = s.local.song;
    // The song has two tracks, so track 5 does not exist and the edit is refused before it touches
    // the local song.
    const auto refused = record_local_edit(s, note(5, 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(s.next_n, 1u);
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.local.song, before);

    ASSERT_TRUE(record_local_edit(s, note(1, 2)));
    ASSERT_EQ(s.pending.size(), 1u);
    EXPECT_EQ(s.pending[0].id, (ChangeId{"ann", 1}));
    EXPECT_NE(s.local.song, s.confirmed.song);

    // A track edit brings its track-list op; both apply to the local copy.
    ASSERT_TRUE(record_local_edit(s, Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt}));
    EXPECT_EQ(s.local.song.tracks.size(), 3u);
    // The new track's id is built from the author and the change's number, 2 here, so participants
    // who add tracks at the same time don't pick the same id.
    EXPECT_EQ(*project_track_ids(s.local_project), (std::vector<std::string>{"t-1", "t-2", "t-ann.2.0"}));

    // An edit that comes to no op (a range past every track's end) queues nothing: an empty
    // change would leave the queue even while on its way.
    ASSERT_TRUE(record_local_edit(s, Edit::Clear{{0, 1}, 500, 600, false}));
    EXPECT_EQ(s.pending.size(), 2u);
    EXPECT_EQ(s.next_n, 4u);

    // A batch is one change; the edits before a refused one stay in it.
    const std::vector<Edit> batch{note(1, 3), note(5, 3), note(1, 4)};
    // The second note names a missing track. Recording stops there, so the valid third note is not
    // taken either: one edit taken, one op in the queued change.
    const RecordedEdits recorded = record_local_edits(s, batch);
    EXPECT_EQ(recorded.taken, 1u);
    ASSERT_TRUE(recorded.refusal);
    ASSERT_EQ(s.pending.size(), 3u);
    EXPECT_EQ(s.pending[2].ops.size(), 1u);

    // Without a tracks list a tab op can't name the track ids it was made against, so even a valid
    // note is refused.
    s.local_project = json::Object{};
    const auto no_list = record_local_edit(s, note(0, 1));
    ASSERT_FALSE(no_list);
    EXPECT_EQ(no_list.error(), "invalid change: project has no tracks list");
    EXPECT_EQ(s.next_n, 6u);
}

// A set replaces the newest pending change's value only when at least two changes are pending, the
// newest holds a single op on the same path, and one op is given. The oldest change is left alone
// because it may already be on its way. A merge uses no new number: in the second row, two queued
// changes and a third set leave both the count and next_n at 2.
TEST(SharedSessionState, SetsMergeOnlyPastTheOldestChange) {
    struct Row {
        std::string name;
        std::vector<std::vector<ProjectOp>> queued;  // earlier calls
        std::vector<ProjectOp> last;
        std::size_t changes;
        std::uint64_t next_n;
    };
    const std::vector<Row> rows = {
        {"one pending change: queued", {{set_setup("t-1", 1)}}, {set_setup("t-1", 2)}, 2, 2},
        {"two pending, same path: merged", {{set_setup("t-2", 1)}, {set_setup("t-1", 1)}}, {set_setup("t-1", 2)}, 2, 2},
        {"other path", {{set_setup("t-2", 1)}, {set_setup("t-1", 1)}}, {set_setup("t-2", 2)}, 3, 3},
        {"newest holds two ops", {{set_setup("t-2", 1)}, {set_setup("t-1", 1), set_setup("t-2", 1)}},
         {set_setup("t-1", 2)}, 3, 3},
        {"two ops given", {{set_setup("t-2", 1)}, {set_setup("t-1", 1)}}, {set_setup("t-1", 2), set_setup("t-2", 2)}, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SharedSession s = test_session("ann");
        for (const auto& ops : row.queued) ASSERT_TRUE(pending_changes(s, ops));
        ASSERT_TRUE(pending_changes(s, row.last));
        EXPECT_EQ(s.pending.size(), row.changes);
        EXPECT_EQ(s.next_n, row.next_n);
        const auto& last_set = std::get<ProjectOp::Set>(row.last.back().value);
        // Merged or queued, the value must be visible in the local project at once.
        const auto setup = resolve_path(s.local_project, last_set.path);
        ASSERT_TRUE(setup);
        EXPECT_EQ(**setup, last_set.value);
        // The newest change carries the newest value.
        const Change& newest = s.pending.back();
        EXPECT_EQ(std::get<ProjectOp::Set>(std::get<ProjectOp>(newest.ops.back().value).value).value,
                  std::get<ProjectOp::Set>(row.last.back().value).value);
    }
    // An empty list succeeds and queues nothing. A set on a missing track fails, and neither call
    // uses up a number, unlike a refused local edit.
    SharedSession s = test_session("ann");
    ASSERT_TRUE(pending_changes(s, {}));
    EXPECT_TRUE(s.pending.empty());
    const auto missing = pending_changes(s, {set_setup("t-9", 1)});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "no longer there: tracks.[t-9]");
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.next_n, 0u);
}

// The note is recorded at base 0, then a foreign change moves the session to seq 1. The outgoing
// copy must carry base 1, because a sequencer treats a change on an older base as stale.
TEST(SharedSessionState, OutgoingCarriesTheCurrentSeq) {
    SharedSession s = test_session("ann");
    EXPECT_FALSE(next_outgoing(s));
    ASSERT_TRUE(record_local_edit(s, note(0, 1)));
    ASSERT_TRUE(foreign(s, {Op{set_setup("t-2", 5)}}));
    const std::optional<Change> out = next_outgoing(s);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->base, 1u);
    EXPECT_EQ(s.in_flight, out->id);
    // The refusal empties the queue and must also clear the in-flight mark, which would otherwise
    // name a change that no longer exists.
    ASSERT_TRUE(refuse_pending(s, out->id.n));
    EXPECT_FALSE(next_outgoing(s));
    EXPECT_FALSE(s.in_flight);
}

// The session stands at seq 1, so only change 2 is acceptable: 1 is a repeat and 3 leaves a gap. A
// rejected call must leave seq and the confirmed song as they were.
TEST(SharedSessionState, SequenceAndReplyChecks) {
    SharedSession s = test_session("ann");
    ASSERT_TRUE(foreign(s, {tab(note(0, 1))}));
    struct Row {
        std::string name;
        std::function<base::Result<void>(SharedSession&)> call;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"already applied", [](SharedSession& x) { return apply_remote_change(x, Sequenced{1, Change{{"bob", 4}, 0, {}}}); },
         "expected change 2, got 1"},
        {"a gap", [](SharedSession& x) { return apply_remote_change(x, Sequenced{3, Change{{"bob", 4}, 0, {}}}); },
         "expected change 2, got 3"},
        {"ack with nothing pending", [](SharedSession& x) { return confirm_pending(x, 0, 2); },
         "ack for change 0, which is not my next pending one"},
        {"refusal with nothing pending", [](SharedSession& x) { return refuse_pending(x, 0); },
         "refusal of change 0, which is not my next pending one"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row works on its own copy, so no row depends on what an earlier one did.
        SharedSession copy = s;
        const auto result = row.call(copy);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), row.message);
        EXPECT_EQ(copy.seq, 1u);
        EXPECT_EQ(copy.confirmed.song, s.confirmed.song);
    }
    // The pending change has number 0. An answer for 7 fails on the number; an acknowledgement for
    // 0 at seq 5 fails on the sequence, as 2 is next. The change stays queued through all three.
    ASSERT_TRUE(record_local_edit(s, note(0, 2)));
    EXPECT_EQ(confirm_pending(s, 7, 2).error(), "ack for change 7, which is not my next pending one");
    EXPECT_EQ(refuse_pending(s, 7).error(), "refusal of change 7, which is not my next pending one");
    EXPECT_EQ(confirm_pending(s, 0, 5).error(), "expected change 2, got 5");
    EXPECT_EQ(s.pending.size(), 1u);
}

TEST(SharedSessionState, OwnChangesComeBackConfirmed) {
    SharedSession s = test_session("ann");
    confirmed_own(s, note(1, 4));
    EXPECT_TRUE(s.pending.empty());
    EXPECT_FALSE(s.in_flight);
    EXPECT_EQ(s.seq, 1u);
    EXPECT_EQ(s.local.song, s.confirmed.song);
    ASSERT_EQ(s.history.size(), 1u);
    EXPECT_EQ(s.history[0].id, (ChangeId{"ann", 0}));
    ASSERT_EQ(s.history[0].records.size(), 1u);
    EXPECT_EQ(s.history[0].records[0].position, 0u);
    // The record keeps the song from before the edit, here the untouched starting song.
    EXPECT_EQ(s.history[0].records[0].song_before, core::testing::guitar_song(2, 4));
    EXPECT_FALSE(s.history[0].has_project_ops);
    ASSERT_EQ(s.undo_log.log.size(), 1u);

    // An echo with other ops is someone else's change: the queue is rebased and stays.
    ASSERT_TRUE(record_local_edit(s, Edit::InsertSpaces{{0}, 2, 1}));
    // The foreign change borrows the pending change's id but has other ops, so the id alone must
    // not count as a confirmation. Its two spaces at 0 push the pending insert from 2 to 4, and
    // history doesn't grow.
    const ChangeId mine = s.pending[0].id;
    ASSERT_TRUE(apply_remote_change(s, Sequenced{2, Change{mine, 1, {tab(Edit::InsertSpaces{{0}, 0, 2})}}}));
    ASSERT_EQ(s.pending.size(), 1u);
    EXPECT_EQ(std::get<Tab>(s.pending[0].ops[0].value).edit, Edit(Edit::InsertSpaces{{0}, 4, 1}));
    EXPECT_EQ(s.pending[0].base, 2u);
    EXPECT_EQ(s.history.size(), 1u);
}

TEST(SharedSessionState, HistoryKeepsTheLastFiftyOwnChanges) {
    SharedSession s = test_session("ann");
    // Numbers 0 to 50 are confirmed, so 0 falls out of the history while the undo log keeps all 51
    // entries. The space repeats every 16 rounds but the fret has moved on by then: space 0 gets
    // fret 1 at i = 0 and fret 8 at i = 16, so each round really changes the song.
    for (int i = 0; i < 51; ++i) confirmed_own(s, note(0, static_cast<std::uint64_t>(i % 16), static_cast<std::uint8_t>(1 + i % 9)));
    ASSERT_EQ(s.history.size(), 50u);
    EXPECT_EQ(s.history.front().id.n, 1u);
    EXPECT_EQ(s.history.back().id.n, 50u);
    EXPECT_EQ(s.undo_log.log.size(), 51u);
}

TEST(SharedSessionState, ForeignChangesRebaseThePendingQueue) {
    SharedSession s = test_session("ann");
    ASSERT_TRUE(record_local_edit(s, note(1, 3)));
    ASSERT_TRUE(record_local_edit(s, note(0, 5)));
    ASSERT_TRUE(pending_changes(s, {set_setup("t-1", 3)}));

    // Project ops only: the tab ops stay as they were, every base moves on.
    const std::vector<Change> before = s.pending;
    ASSERT_TRUE(foreign(s, {Op{set_setup("t-2", 9)}}));
    ASSERT_EQ(s.pending.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.pending[i].ops, before[i].ops);
        EXPECT_EQ(s.pending[i].base, 1u);
    }

    // The track of the first change goes: that change leaves the queue, a copy of its op in dropped.
    ASSERT_TRUE(foreign(s, {tab(Edit::DeleteTrack{1}), Op{ProjectOp{ProjectOp::Remove{{{Step::Kind::Field, "tracks"}}, "t-2"}}}}));
    ASSERT_EQ(s.pending.size(), 2u);
    // The second note aims at track 0 and the set at t-1, so both outlive the deletion of the
    // other track. The survivors keep their numbers.
    EXPECT_EQ(s.pending[0].id.n, 1u);
    ASSERT_EQ(s.dropped.size(), 1u);
    EXPECT_EQ(s.dropped[0], before[0].ops[0]);
    EXPECT_EQ(s.local.song.tracks.size(), 1u);
    EXPECT_EQ(core::testing::cell_at(s.local.song.tracks[0], 5, 0), core::NoteValue(core::NoteValue::Fret{3}));
}

// The last op names track 7, which the song lacks, so the failure comes after other ops of the
// same change could be applied. Song, project, seq, undo log and queue must all read as before.
TEST(SharedSessionState, AFailedSequencedChangeChangesNothing) {
    SharedSession s = test_session("ann");
    ASSERT_TRUE(record_local_edit(s, note(0, 1)));
    // This entry has the id foreign() gives its change, so a failed change that consumed the
    // matching sent undo would show up in the size check.
    s.sent_undos.emplace_back().id = ChangeId{"bob", 0};
    s.sent_undos.back().positions = {0};
    const SharedSession before = s;
    // The first op applies, the second does not: nothing of the change may stay.
    const auto failed = foreign(s, {tab(note(0, 2)), Op{set_setup("t-1", 4)}, tab(note(7, 0))});
    ASSERT_FALSE(failed);
    // Finding the text at position 0 makes this a test of the prefix only; the reason that follows
    // it is left open.
    EXPECT_EQ(failed.error().rfind("server change 1 doesn't apply: ", 0), 0u) << failed.error();
    EXPECT_EQ(s.confirmed.song, before.confirmed.song);
    EXPECT_EQ(s.confirmed_project, before.confirmed_project);
    EXPECT_EQ(s.seq, 0u);
    EXPECT_TRUE(s.undo_log.log.empty());
    EXPECT_EQ(s.sent_undos.size(), 1u);
    EXPECT_EQ(s.pending, before.pending);
    const auto project_fails = foreign(s, {Op{set_setup("t-9", 4)}});
    EXPECT_EQ(project_fails.error(), "server change 1 doesn't apply: no longer there: tracks.[t-9]");
    // The session is not wedged: the next good change applies.
    ASSERT_TRUE(foreign(s, {tab(note(0, 2))}));
    EXPECT_EQ(s.seq, 1u);
}

TEST(SharedSessionState, RefusedChangesGoToDropped) {
    SharedSession s = test_session("ann");
    ASSERT_TRUE(record_local_edit(s, note(0, 1)));
    ASSERT_TRUE(record_local_edit(s, note(0, 2)));
    const std::vector<Op> first = s.pending[0].ops;
    ASSERT_TRUE(next_outgoing(s));
    ASSERT_TRUE(refuse_pending(s, 0));
    EXPECT_EQ(s.dropped, first);
    ASSERT_EQ(s.pending.size(), 1u);
    // The local copy no longer shows the refused note at space 1, while the note at space 2, still
    // pending, is there with its fret 3.
    EXPECT_EQ(core::testing::cell_at(s.local.song.tracks[0], 1, 0), core::NoteValue());
    EXPECT_EQ(core::testing::cell_at(s.local.song.tracks[0], 2, 0), core::NoteValue(core::NoteValue::Fret{3}));
}

TEST(SharedSessionState, RebuildReplaysTheQueue) {
    SharedSession s = test_session("ann");
    // A change that adds a track keeps its insert, made again against the current list.
    ASSERT_TRUE(record_local_edit(s, Edit::AddTrack{core::InstrumentKind::Bass{4}, 0}));
    // The pending track went in after track 0, so index 1 is the new bass track in the local song,
    // and this note lands on it.
    ASSERT_TRUE(record_local_edit(s, note(1, 6)));
    // A track-list insert without its track edit is lost.
    s.pending.push_back(own_change(9, {Op{ProjectOp{ProjectOp::Insert{{{Step::Kind::Field, "tracks"}}, std::nullopt,
                                                                  json::Object{{"id", "t-x"}}}}}}));
    // A tab op the song now refuses, and a project op whose target is gone, in that order.
    s.pending.push_back(own_change(10, {tab(note(9, 0)), Op{set_setup("t-9", 1)}}));
    // The foreign change removes the first track before the pending ones.
    ASSERT_TRUE(foreign(s, {tab(Edit::DeleteTrack{0}), Op{ProjectOp{ProjectOp::Remove{{{Step::Kind::Field, "tracks"}}, "t-1"}}}}));

    // Adding after the deleted track became an addition and a move (the rebase's rule); each
    // is followed by its track-list op, made against the list as it then stands.
    ASSERT_EQ(s.pending.size(), 2u);
    // Once t-1 is gone, the new track is added after t-2 at index 1 and then moved to 0, which
    // puts it in front. The tab ops still name t-1 and t-2, the ids they were recorded with, while
    // the track-list ops are made anew.
    const Change& added = s.pending[0];
    std::vector<std::string> texts;
    for (const Op& op : added.ops) texts.push_back(json::write_compact(op));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         json::write_compact(Op{Tab{Edit::AddTrack{core::InstrumentKind::Bass{4}, 0}, {"t-1", "t-2"},
                                                    std::nullopt, std::nullopt}}),
                         R"({"kind":"project","op":{"op":"insert","path":[{"field":"tracks"}],"after":"t-2","item":{"id":"t-ann.0.0"}}})",
                         json::write_compact(Op{Tab{Edit::MoveTrack{1, 0}, {"t-1", "t-2"}, std::nullopt, std::nullopt}}),
                         R"({"kind":"project","op":{"op":"move","path":[{"field":"tracks"}],"id":"t-ann.0.0","after":null}})",
                     }));
    EXPECT_EQ(*project_track_ids(s.local_project), (std::vector<std::string>{"t-ann.0.0", "t-2"}));
    // The lone insert, change 9, leaves no trace here. Change 10 adds both its ops, and its note
    // reads track 8 instead of 9 because a track before it was deleted.
    ASSERT_EQ(s.dropped.size(), 2u);
    EXPECT_EQ(s.dropped[0], tab(note(8, 0)));  // as the rebase left it in its change
    EXPECT_EQ(s.dropped[1], Op{set_setup("t-9", 1)});
    EXPECT_EQ(s.local.song.tracks.size(), 2u);
}
