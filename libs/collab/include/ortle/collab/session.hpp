#pragma once
// The shared session of one shared song: a confirmed copy of the song and of the shared project
// value that follows the Hub's sequence exactly, a local copy that adds this participant's
// pending changes, the numbering of own changes, the undo log and own history that shared undo
// works from, and the ops that were given up. Every operation runs under the caller's lock and
// either succeeds or returns one sentence, leaving the session as it was (`next_n` aside where
// said).

#include "ortle/base/result.hpp"
#include "ortle/collab/messages.hpp"
#include "ortle/collab/rebase.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/json/value/value.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ortle::collab {

using core::shared::ProjectOp;

// The position of a log entry that belongs to an own undo change.
inline constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();
// The most own confirmed changes the history keeps (and so can be undone).
inline constexpr std::size_t kSharedHistory = 50;

// One tab edit applied to the confirmed song, anchored against the song just before it.
struct AppliedEdit {
    AnchoredEdit edit;
    std::uint64_t position = kNoPosition;  // its place in the log; none for an own undo change's edit
    std::optional<std::uint64_t> undoes;    // for an own undo change's edit: the position it undid
};

// Every tab edit applied to the confirmed song, and the positions that have been undone.
struct UndoLog {
    std::vector<AppliedEdit> log;
    std::set<std::uint64_t> undone;
};

// What undoing one tab op of an own change needs.
struct UndoRecord {
    core::Song song_before;
    core::Edit edit;
    std::uint64_t position = kNoPosition;
};

// An own confirmed change.
struct OwnChange {
    ChangeId id;
    std::vector<UndoRecord> records;  // one per tab op, in op order
    bool has_project_ops = false;
    bool undone = false;
};

// An undo change not yet confirmed, with the log positions it undoes (last op first).
struct SentUndo {
    ChangeId id;
    std::vector<std::uint64_t> positions;
};

struct SharedSession {
    std::string me;
    core::EditSession confirmed;  // history off
    json::Value confirmed_project;
    core::EditSession local;  // confirmed with the pending changes applied; history off
    json::Value local_project;
    std::vector<Change> pending;  // oldest first
    std::uint64_t next_n = 0;
    std::uint64_t seq = 0;
    std::optional<ChangeId> in_flight;
    UndoLog undo_log;
    std::vector<OwnChange> history;  // oldest first, at most kSharedHistory
    std::vector<SentUndo> sent_undos;
    std::vector<Op> dropped;
    // Own pending changes that a welcome renumbered: (former n, current n). The Hub may still
    // answer or echo a change under the number it was sent with.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> former_numbers;
    // The change the last batch of local edits went into, which a following batch that joins
    // the same undo step extends while it is still unsent.
    std::optional<ChangeId> last_edit;
};

// A session on the song and project value at sequence number `seq`, with nothing pending.
SharedSession start_session(std::string me, core::Song song, json::Value project, std::uint64_t seq);

// `next_n` becomes at least n.
void raise_next_n(SharedSession& session, std::uint64_t n);
// Raises `next_n` to n and gives every pending own change numbered below n a new number
// (such a change is no longer in flight).
void set_next_n(SharedSession& session, std::uint64_t n);

// What became of a batch of local edits: how many of them, from the first, the session took,
// and the sentence for the first one it refused.
struct RecordedEdits {
    std::size_t taken = 0;
    std::optional<std::string> refusal;
};

// Turns a batch of edits just applied to the document into one pending change, applied to the
// local copy, so that the batch is sent, refused and undone as one. A batch that joins the
// previous undo step goes into that step's change while it is the newest and not on its way.
// A refused edit ends the batch: the change holds the edits before it. Uses up a change
// number even when it refuses.
RecordedEdits record_local_edits(SharedSession& session, std::span<const core::Edit> edits, bool joins_previous = false);
// The same for one edit.
base::Result<void> record_local_edit(SharedSession& session, const core::Edit& edit);

// Whether the own pending change `id` answers to number n: its own or one it had before a
// welcome renumbered it.
bool answers_to(const SharedSession& session, const ChangeId& id, std::uint64_t n);

// Queues project changes made locally (merged into the newest pending change when it is a lone
// set on the same path, never into the oldest) and applies them to the local project value.
base::Result<void> pending_changes(SharedSession& session, std::vector<ProjectOp> ops);

// The oldest pending change with the current `seq` as its base, now in flight; none when
// nothing is pending.
std::optional<Change> next_outgoing(SharedSession& session);

// Applies the Hub's next change to the confirmed copy (all its ops or none), then rebases and
// rebuilds the local copy. Refuses a number other than `seq` + 1.
base::Result<void> apply_remote_change(SharedSession& session, const Sequenced& sequenced);

// The Hub acknowledged own change n as number s.
base::Result<void> confirm_pending(SharedSession& session, std::uint64_t n, std::uint64_t s);

// The Hub refused own change n: its ops go to `dropped`, the later pending changes are moved
// over its removal (what was made on top of it stays where it was made), and a refused undo
// change gives its undone change back to undo.
base::Result<void> refuse_pending(SharedSession& session, std::uint64_t n);

// The checksum of the confirmed state.
std::uint64_t session_checksum(const SharedSession& session);

// The session's state as the status replies report it.
SharedStatus shared_status(const SharedSession& session);

// Rebases every pending change over the remote edits; ops the rebase empties go to `dropped`,
// changes left without ops leave the queue, and every change's base becomes `seq`. Given the
// number of tracks of the song the remote edits were made on, a remote layout change is moved
// past the pending track additions covering the added tracks too (cover_added_tracks), so that
// what is pending on those tracks moves with the bar lines.
void rebase_pending(SharedSession& session, AnchoredList remote, std::optional<std::size_t> remote_tracks = std::nullopt);

// Applies one tab edit as shared sessions do: as the core applies it, except at the song's end,
// where bars opened right after the last line lengthen the song (the last line moves on and a
// line stays where it was) and a line added at the last line's place is already there. A
// rebased bar insertion lands there when the bars after its place were deleted meanwhile.
base::Result<void> apply_shared_edit(core::EditSession& song, const core::Edit& edit);

// Whether the edits move the spaces of every track they insert into or delete from by as many
// spaces as their bar-line shifts move the lines: what the editor's layout changes (bars
// inserted or deleted, notes shifted, spaces inserted or deleted with the lines) all do, so
// that each track still ends at the last bar line. Edits that move no spaces are balanced.
bool layout_balanced(std::span<const core::Edit> edits);

// A change that shifts the bar lines and the spaces of the tracks it touches with them (a bar
// inserted or deleted, notes shifted with the lines, each balanced as layout_balanced says) was
// made for the tracks its author had. Every track of a song of `track_count` tracks it does not
// touch was added since (by someone else before it was sequenced or undone, or by this author
// while it waited): that track needs the spaces inserted or deleted that the first track the
// change touches gets, at the same places, to end at the last bar line too. The edits for those
// tracks, each with the index of the edit it copies (it goes right after it), in order; none
// for a change that adds, removes or moves tracks itself or shifts no lines.
struct AddedTrackEdit {
    std::size_t after = 0;
    core::Edit edit;
};
std::vector<AddedTrackEdit> layout_for_added_tracks(std::span<const core::Edit> edits, std::size_t track_count);

// The list with those edits put in.
void cover_added_tracks(AnchoredList& edits, std::size_t track_count);

// Applies one op: a tab op's edit to the song, a project op to the project value.
base::Result<void> apply_op(core::EditSession& song, json::Value& project, const Op& op);

// Makes the local copy again from the confirmed one by replaying the pending changes in order:
// track-list ops are made again from their track edits, anchors are computed afresh, and ops
// that no longer apply go to `dropped` in the order they fail.
void rebuild_local(SharedSession& session);

// Removes every entry for the change id.
void forget_sent_undo(std::vector<SentUndo>& sent_undos, const ChangeId& id);

}  // namespace ortle::collab
