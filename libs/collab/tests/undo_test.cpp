/*
 * Follows `shared_undo` through the states an own change can be in. An unsent edit is simply
 * withdrawn, one that was handed out but not acknowledged makes undo refuse, and a confirmed one
 * is undone by a new pending change holding its inverse. That change is sent and acknowledged like
 * other changes, while `history`, `undo_log` and `sent_undos` keep track of what is undone and
 * which undo is still open. The tests therefore check these fields along with the cells of the
 * song.
 */
#include <gtest/gtest.h>

#include "convergence.hpp"
#include "session_changes.hpp"
#include "ortle/collab/apply.hpp"
#include "ortle/collab/undo.hpp"
#include "song_builder.hpp"

#include <string>
#include <vector>

using namespace ortle;
using namespace ortle::collab;
using core::Edit;
using collab::testing::test_session;
using collab::testing::confirmed_own;
using collab::testing::note;
using collab::testing::set_setup;
namespace ct = ortle::core::testing;

namespace {

constexpr const char* kStillSending = "Your last change is still being sent: undo again in a moment.";

// Reads the top string of the local song, which shows pending edits before they are acknowledged;
// a missing track throws.
core::NoteValue cell(const SharedSession& s, std::size_t track, std::uint32_t space) {
    return ct::cell_at(s.local.song.tracks.at(track), space, 0);
}
const core::NoteValue kEmpty{};
// The fret `note` sets when none is given, so a cell equal to this still has its edit in force.
const core::NoteValue kThree{core::NoteValue::Fret{3}};

// Hands out the oldest pending change and has it acknowledged.
void send_and_confirm(SharedSession& s) {
    // A failed ASSERT leaves this helper but not the test that called it. A change handed out
    // before and not yet acknowledged is handed out again.
    const std::optional<Change> out = next_outgoing(s);
    ASSERT_TRUE(out);
    ASSERT_TRUE(confirm_pending(s, out->id.n, s.seq + 1));
}

// Applies an edit by "bob" as the next change in sequence, `s.seq` + 1. His change number is taken
// from `s.seq` too, so it differs between calls as the sequence advances.
base::Result<void> foreign(SharedSession& s, Edit e) {
    return apply_remote_change(s, Sequenced{s.seq + 1, Change{ChangeId{"bob", s.seq}, s.seq,
                                                              {Op{Tab{std::move(e), {}, std::nullopt, std::nullopt}}}}});
}

}  // namespace

TEST(SharedUndo, WithdrawsAnUnsentChange) {
    SharedSession s = test_session("ann");
    ASSERT_TRUE(record_local_edit(s, note(0, 2)));
    // Recorded after the note, so the undo has to pass over a newer pending change to reach the
    // edit.
    ASSERT_TRUE(pending_changes(s, {set_setup("t-1", 4)}));
    ASSERT_TRUE(shared_undo(s));
    ASSERT_EQ(s.pending.size(), 1u);  // the project change stays
    EXPECT_TRUE(std::holds_alternative<ProjectOp>(s.pending[0].ops[0].value));
    EXPECT_EQ(cell(s, 0, 2), kEmpty);
    // The note took number 0 and the project change 1; withdrawing the note leaves a gap instead
    // of giving 0 out again.
    EXPECT_EQ(s.next_n, 2u);  // not taken back
    EXPECT_TRUE(s.sent_undos.empty());
}

TEST(SharedUndo, RefusesWhileTheChangeIsOnItsWay) {
    SharedSession s = test_session("ann");
    ASSERT_TRUE(record_local_edit(s, note(0, 2)));
    // Once handed out, the change can no longer be withdrawn quietly, and without an
    // acknowledgement there is no confirmed change to invert.
    ASSERT_TRUE(next_outgoing(s));
    const auto refused = shared_undo(s);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kStillSending);
    EXPECT_EQ(s.pending.size(), 1u);
    EXPECT_EQ(cell(s, 0, 2), kThree);

    // The same while a confirmed change is due.
    send_and_confirm(s);
    ASSERT_TRUE(pending_changes(s, {set_setup("t-1", 4)}));
    // The note is confirmed now, but its undo would have to go ahead of the pending project
    // change, and that one is already on its way.
    ASSERT_TRUE(next_outgoing(s));
    EXPECT_EQ(shared_undo(s).error(), kStillSending);
    EXPECT_FALSE(s.history.back().undone);
    EXPECT_TRUE(s.undo_log.undone.empty());
}

TEST(SharedUndo, UndoesAConfirmedChangeAheadOfPendingProjectChanges) {
    SharedSession s = test_session("ann");
    confirmed_own(s, note(1, 5));
    ASSERT_TRUE(pending_changes(s, {set_setup("t-1", 4)}));
    ASSERT_TRUE(shared_undo(s));
    ASSERT_EQ(s.pending.size(), 2u);
    // Numbers follow creation, not place in the queue: the note had 0, the project change has 1,
    // and the undo takes 2 yet stands first.
    EXPECT_EQ(s.pending[0].id.n, 2u);
    EXPECT_EQ(s.pending[0].ops.size(), 1u);
    EXPECT_EQ(std::get<Tab>(s.pending[0].ops[0].value).tracks, (std::vector<std::string>{"t-1", "t-2"}));
    EXPECT_TRUE(std::holds_alternative<ProjectOp>(s.pending[1].ops[0].value));
    EXPECT_EQ(cell(s, 1, 5), kEmpty);
    EXPECT_TRUE(s.history.back().undone);
    // Marked undone as soon as the undo is recorded, so a further undo goes on to an older change
    // without waiting for the acknowledgement.
    EXPECT_EQ(s.undo_log.undone, (std::set<std::uint64_t>{0}));
    ASSERT_EQ(s.sent_undos.size(), 1u);
    // Links the open undo change to the position it undoes, so that a refusal can clear the mark
    // again.
    EXPECT_EQ(s.sent_undos[0].positions, (std::vector<std::uint64_t>{0}));
}

TEST(SharedUndo, AThenB) {
    SharedSession s = test_session("ann");
    confirmed_own(s, note(0, 1));  // A
    confirmed_own(s, note(0, 2));  // B
    // The newest change goes first: B is emptied and A stays.
    ASSERT_TRUE(shared_undo(s));
    EXPECT_EQ(cell(s, 0, 2), kEmpty);
    EXPECT_EQ(cell(s, 0, 1), kThree);
    send_and_confirm(s);
    EXPECT_TRUE(s.sent_undos.empty());
    EXPECT_EQ(s.history.size(), 2u);  // an undo change is no history of its own
    // A, B and the undo of B. The undo is logged without a position of its own and points to B's,
    // 1.
    ASSERT_EQ(s.undo_log.log.size(), 3u);
    EXPECT_EQ(s.undo_log.log[2].position, kNoPosition);
    EXPECT_EQ(s.undo_log.log[2].undoes, std::optional<std::uint64_t>(1));

    // Position 1 is marked undone, so this one reaches A at position 0.
    ASSERT_TRUE(shared_undo(s));
    EXPECT_EQ(cell(s, 0, 1), kEmpty);
    send_and_confirm(s);
    EXPECT_EQ(s.confirmed.song, ct::guitar_song(2, 4));
    EXPECT_EQ(shared_undo(s).error(), "Nothing of yours to undo.");
}

TEST(SharedUndo, AnUnsentUndoChangeIsLeftAlone) {
    SharedSession s = test_session("ann");
    confirmed_own(s, note(0, 1));
    confirmed_own(s, note(0, 2));
    ASSERT_TRUE(shared_undo(s));  // the undo of the second, not yet sent
    ASSERT_TRUE(record_local_edit(s, note(0, 3)));
    ASSERT_TRUE(shared_undo(s));  // withdraws the newer change
    EXPECT_EQ(cell(s, 0, 3), kEmpty);
    ASSERT_EQ(s.pending.size(), 1u);
    // An undo change is not itself undone, and the second note is already marked, so the search
    // goes back to position 0. Both undo changes then wait side by side.
    ASSERT_TRUE(shared_undo(s));  // passes the undo change and undoes the first
    EXPECT_EQ(s.pending.size(), 2u);
    EXPECT_EQ(cell(s, 0, 1), kEmpty);
    EXPECT_TRUE(s.history[0].undone);
}

TEST(SharedUndo, ChangesThatCannotBeUndone) {
    SharedSession s = test_session("ann");
    ASSERT_TRUE(record_local_edit(s, Edit::SetTempo{90}));
    send_and_confirm(s);
    const auto refused = shared_undo(s);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "That change can't be undone in a shared song.");
    EXPECT_TRUE(s.undo_log.undone.empty());
    EXPECT_FALSE(s.history.back().undone);
    // A refused undo uses up no change number: the tempo edit took 0, and 1 is still free.
    EXPECT_EQ(s.next_n, 1u);

    // An own change with a project op: the track addition carries its track-list insert.
    ASSERT_TRUE(record_local_edit(s, Edit::AddTrack{core::InstrumentKind::Bass{4}, std::nullopt}));
    send_and_confirm(s);
    // The track addition is now the newest change, and the refusal stops there: the answer is its
    // own sentence, not the one for the older tempo change.
    EXPECT_EQ(shared_undo(s).error(), "That change can't be undone in a shared song yet.");
    EXPECT_TRUE(s.pending.empty());
}

TEST(SharedUndo, EveryInverseLostStillCountsAsUndone) {
    SharedSession s = test_session("ann");
    confirmed_own(s, note(1, 5));
    // The note's track is gone, so its inverse has nowhere to apply.
    ASSERT_TRUE(foreign(s, Edit::DeleteTrack{1}));
    ASSERT_TRUE(shared_undo(s));
    EXPECT_TRUE(s.history.back().undone);
    EXPECT_TRUE(s.pending.empty());  // the emptied undo change was removed again
    ASSERT_EQ(s.dropped.size(), 1u);
    const Tab& lost = std::get<Tab>(s.dropped[0].value);
    EXPECT_TRUE(lost.tracks.empty());
    // The lost inverse is kept as it was made, still naming track 1 and space 5, while its list of
    // track ids is empty.
    EXPECT_EQ(lost.edit, Edit(Edit::SetNote{1, 5, 0, core::NoteValue::Empty{}}));
}

TEST(SharedUndo, ARefusedUndoCanBeTriedAgain) {
    SharedSession s = test_session("ann");
    confirmed_own(s, note(0, 4));
    ASSERT_TRUE(shared_undo(s));
    const std::optional<Change> out = next_outgoing(s);
    ASSERT_TRUE(out);
    // A refusal takes back what the undo did: the link and both marks are cleared and the fret
    // returns, which is why a second try finds the change again.
    ASSERT_TRUE(refuse_pending(s, out->id.n));
    EXPECT_TRUE(s.sent_undos.empty());
    EXPECT_FALSE(s.history.back().undone);
    EXPECT_TRUE(s.undo_log.undone.empty());
    EXPECT_EQ(cell(s, 0, 4), kThree);
    ASSERT_TRUE(shared_undo(s));
    EXPECT_EQ(cell(s, 0, 4), kEmpty);
}

TEST(SharedUndo, LaterEditsLeaveOutWhatWasUndone) {
    // The inverse of an insertion at 2 is moved over every later edit still in force: a later
    // insertion before it moves it; a later own change that was undone (with its undo) does not.
    SharedSession s = test_session("ann");
    confirmed_own(s, Edit::InsertSpaces{{0}, 4, 2});  // A, position 0
    confirmed_own(s, Edit::InsertSpaces{{0}, 0, 3});  // B, position 1
    ASSERT_TRUE(shared_undo(s));                       // undoes B
    send_and_confirm(s);                               // position none, undoes 1
    ASSERT_TRUE(foreign(s, Edit::InsertSpaces{{0}, 0, 1}));  // position 3
    // Taken after bob's insertion, so the difference below is A's two spaces alone.
    const std::uint32_t before = s.local.song.tracks[0].space_count;
    ASSERT_TRUE(shared_undo(s));  // undoes A, moved over the foreign insertion only
    ASSERT_EQ(s.pending.size(), 1u);
    // A put 2 spaces at 4, so its inverse deletes 2 at 4, and bob's single space at 0 moves that
    // to 5. Counting B's 3 spaces without their undo would give 8 and delete the wrong ones.
    EXPECT_EQ(std::get<Tab>(s.pending[0].ops[0].value).edit, Edit(Edit::DeleteSpaces{{0}, 5, 2}));
    EXPECT_EQ(s.local.song.tracks[0].space_count, before - 2);
}
