#include "ortle/collab/undo.hpp"

#include "ortle/collab/apply.hpp"
#include "ortle/core/edit/inverse.hpp"

#include <algorithm>
#include <utility>

namespace ortle::collab {

namespace {

using core::Edit;

constexpr const char* kStillSending = "Your last change is still being sent: undo again in a moment.";

bool has_tab_op(const Change& change) {
    return std::any_of(change.ops.begin(), change.ops.end(),
                       [](const Op& op) { return std::holds_alternative<core::shared::Tab>(op.value); });
}

bool is_sent_undo(const SharedSession& session, const ChangeId& id) {
    return std::any_of(session.sent_undos.begin(), session.sent_undos.end(),
                       [&](const SentUndo& u) { return u.id == id; });
}

// The edits applied after position p that the inverse must be moved over: an own edit already
// undone is left out, and so is an undo edit that cancelled an entry after p.
AnchoredList later_edits(const UndoLog& undo_log, std::uint64_t p) {
    AnchoredList out;
    const std::vector<AppliedEdit>& log = undo_log.log;
    for (std::size_t i = static_cast<std::size_t>(p) + 1; i < log.size(); ++i) {
        const AppliedEdit& entry = log[i];
        if (!entry.undoes) {
            if (undo_log.undone.contains(entry.position)) continue;
        } else {
            const std::uint64_t target = *entry.undoes;
            const bool cancels_later = target < log.size() && !log[target].undoes &&
                                       log[target].position == target && target > p;
            if (cancels_later) continue;
        }
        out.push_back(entry.edit);
    }
    return out;
}

}  // namespace

std::optional<TransformedList> invert_edit(const Edit& edit, const core::Song& song_before, const AnchoredList& later) {
    const std::optional<std::vector<Edit>> inverse = core::inverse_edits(edit, song_before);
    if (!inverse) return std::nullopt;
    core::EditSession replay = core::edit_session_from_song(song_before);
    core::set_history_enabled(replay, false);
    if (!core::session_apply_edit(replay, edit)) return std::nullopt;
    AnchoredList collected;
    for (const Edit& e : *inverse) {
        collected.push_back(anchor_edit(e, replay.song));
        if (!core::session_apply_edit(replay, e)) return std::nullopt;
    }
    if (collected.size() == 1 && (std::holds_alternative<Edit::DeleteTrack>(collected[0].edit.op) ||
                                  std::holds_alternative<Edit::MoveTrack>(collected[0].edit.op))) {
        AnchoredList current = collected;
        for (const AnchoredEdit& l : later) {
            AnchoredList next;
            for (const AnchoredEdit& e : current)
                for (AnchoredEdit& t : transform_anchored(e, l, false)) next.push_back(std::move(t));
            current = std::move(next);
        }
        if (current.empty()) return TransformedList{{}, std::move(collected)};
        return TransformedList{std::move(current), {}};
    }
    return transform_list(collected, later);
}

base::Result<void> shared_undo(SharedSession& session) {
    // A: the oldest pending change is on its way to the Hub.
    const bool blocked =
        session.in_flight && !session.pending.empty() && session.pending.front().id == *session.in_flight;

    // B: the newest own change not yet confirmed is withdrawn.
    for (std::size_t i = session.pending.size(); i-- > 0;) {
        const Change& change = session.pending[i];
        if (!has_tab_op(change)) continue;
        if (is_sent_undo(session, change.id)) break;
        if (i == 0 && blocked) return base::fail(kStillSending);
        session.pending.erase(session.pending.begin() + static_cast<std::ptrdiff_t>(i));
        rebuild_local(session);
        return {};
    }

    // C: the newest own confirmed change is undone by a change holding its inverse.
    const auto own = std::find_if(session.history.rbegin(), session.history.rend(),
                                  [](const OwnChange& c) { return !c.undone && !c.records.empty(); });
    if (own == session.history.rend()) return base::fail("Nothing of yours to undo.");
    if (blocked) return base::fail(kStillSending);
    if (own->has_project_ops) return base::fail("That change can't be undone in a shared song yet.");

    AnchoredList undo_edits;
    std::vector<Op> lost_ops;
    std::vector<std::uint64_t> positions;
    std::vector<std::uint64_t> added_marks;
    for (auto r = own->records.rbegin(); r != own->records.rend(); ++r) {
        const std::uint64_t p = r->position;
        if (session.undo_log.undone.insert(p).second) added_marks.push_back(p);
        std::optional<TransformedList> result = invert_edit(r->edit, r->song_before, later_edits(session.undo_log, p));
        if (!result) {
            for (const std::uint64_t mark : added_marks) session.undo_log.undone.erase(mark);
            return base::fail("That change can't be undone in a shared song.");
        }
        for (AnchoredEdit& e : result->edits) undo_edits.push_back(std::move(e));
        for (AnchoredEdit& e : result->lost) lost_ops.push_back(Op{tab_from_anchored(std::move(e), {})});
        positions.push_back(p);
    }

    for (Op& op : lost_ops) session.dropped.push_back(std::move(op));
    own->undone = true;
    const ChangeId id{session.me, session.next_n++};
    auto ids = project_track_ids(session.local_project);
    const std::vector<std::string> track_ids_now = ids ? std::move(*ids) : std::vector<std::string>{};
    Change undo{id, session.seq, {}};
    for (const AnchoredEdit& e : undo_edits) undo.ops.push_back(Op{tab_from_anchored(e, track_ids_now)});
    if (!session.pending.empty()) {
        rebase_pending(session, std::move(undo_edits));
        session.pending.insert(session.pending.begin(), std::move(undo));
    } else {
        session.pending.push_back(std::move(undo));
    }
    session.sent_undos.push_back(SentUndo{id, std::move(positions)});
    rebuild_local(session);
    return {};
}

}  // namespace ortle::collab
