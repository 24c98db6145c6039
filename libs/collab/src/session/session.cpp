#include "ortle/collab/session.hpp"

#include "ortle/collab/apply.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace ortle::collab {

namespace {

using core::Edit;

core::EditSession quiet_session(core::Song song) {
    core::EditSession session = core::edit_session_from_song(std::move(song));
    core::set_history_enabled(session, false);
    return session;
}

bool has_project_op(const std::vector<Op>& ops) {
    return std::any_of(ops.begin(), ops.end(), [](const Op& op) { return std::holds_alternative<ProjectOp>(op.value); });
}

// Whether an op from `from` on closes bar lines from `space` on (a shift of bar lines with a
// negative count at that place): a removal of the line at `space` before it is the first line
// of the stretch it closes.
bool closes_from(const std::vector<Op>& ops, std::size_t from, std::uint32_t space) {
    for (std::size_t k = from; k < ops.size(); ++k)
        if (const auto* tab = std::get_if<core::shared::Tab>(&ops[k].value))
            if (const auto* shift = std::get_if<Edit::ShiftBarLines>(&tab->edit.op); shift && shift->at == space && shift->count < 0)
                return true;
    return false;
}

// Whether the ops insert or delete spaces or shift bar lines.
bool moves_layout(const std::vector<Op>& ops) {
    return std::any_of(ops.begin(), ops.end(), [](const Op& op) {
        const auto* tab = std::get_if<core::shared::Tab>(&op.value);
        return tab && (std::holds_alternative<Edit::InsertSpaces>(tab->edit.op) ||
                       std::holds_alternative<Edit::DeleteSpaces>(tab->edit.op) ||
                       std::holds_alternative<Edit::ShiftBarLines>(tab->edit.op));
    });
}

// Whether the ops insert or delete spaces.
bool moves_spaces(const std::vector<Op>& ops) {
    return std::any_of(ops.begin(), ops.end(), [](const Op& op) {
        const auto* tab = std::get_if<core::shared::Tab>(&op.value);
        return tab && (std::holds_alternative<Edit::InsertSpaces>(tab->edit.op) || std::holds_alternative<Edit::DeleteSpaces>(tab->edit.op));
    });
}

// What takes back the places a change moved, last first, for other edits to be moved over:
// an insertion of spaces is taken back by their deletion and the other way round, a shift of
// bar lines by the opposite shift at its place, an added line by its removal and a removed one
// by its addition. Edits that only write values move nothing. Given the number of tracks the
// change was made on, its track edits are taken back too (an added track removed, a removed
// one put back at its place, a move made the other way), so that what was made on top of the
// change keeps to its tracks.
AnchoredList layout_taken_back(const std::vector<Op>& ops, std::optional<std::uint64_t> tracks_before = std::nullopt) {
    // The number of tracks after each op, for the places of added tracks.
    std::vector<std::uint64_t> tracks_after;
    if (tracks_before) {
        std::uint64_t n = *tracks_before;
        for (const Op& op : ops) {
            if (const auto* tab = std::get_if<core::shared::Tab>(&op.value)) {
                if (std::holds_alternative<Edit::AddTrack>(tab->edit.op)) ++n;
                else if (const auto* d = std::get_if<Edit::DeleteTrack>(&tab->edit.op); d && d->track < n && n > 1) --n;
            }
            tracks_after.push_back(n);
        }
    }
    AnchoredList out;
    for (std::size_t k = ops.size(); k-- > 0;) {
        const auto* tab = std::get_if<core::shared::Tab>(&ops[k].value);
        if (!tab) continue;
        std::vector<Edit> back;
        if (const auto* e = std::get_if<Edit::InsertSpaces>(&tab->edit.op)) back.push_back(Edit::DeleteSpaces{e->tracks, e->at, e->count});
        else if (const auto* e = std::get_if<Edit::DeleteSpaces>(&tab->edit.op)) back.push_back(Edit::InsertSpaces{e->tracks, e->at, e->count});
        else if (const auto* e = std::get_if<Edit::ShiftBarLines>(&tab->edit.op); e && e->count != std::numeric_limits<std::int32_t>::min())
            back.push_back(Edit::ShiftBarLines{e->at, -e->count});
        else if (const auto* e = std::get_if<Edit::AddBarLine>(&tab->edit.op)) back.push_back(Edit::RemoveBarLine{e->space});
        else if (const auto* e = std::get_if<Edit::RemoveBarLine>(&tab->edit.op)) back.push_back(Edit::AddBarLine{e->space});
        else if (!tracks_before) {
        } else if (const auto* e = std::get_if<Edit::AddTrack>(&tab->edit.op)) {
            // The track count before this op is one less than after it.
            const std::uint64_t n = tracks_after[k] - 1;
            back.push_back(Edit::DeleteTrack{e->after && *e->after < n ? *e->after + 1 : n});
        } else if (const auto* e = std::get_if<Edit::DeleteTrack>(&tab->edit.op)) {
            if (e->track > 0) {
                back.push_back(Edit::AddTrack{core::InstrumentKind::Guitar{6}, e->track - 1});
            } else {
                back.push_back(Edit::AddTrack{core::InstrumentKind::Guitar{6}, 0});
                back.push_back(Edit::MoveTrack{1, 0});
            }
        } else if (const auto* e = std::get_if<Edit::MoveTrack>(&tab->edit.op)) {
            const std::uint64_t last = tracks_after[k] == 0 ? 0 : tracks_after[k] - 1;
            back.push_back(Edit::MoveTrack{std::min(e->to, last), e->from});
        }
        for (Edit& e : back) out.push_back(AnchoredEdit{std::move(e), std::nullopt, std::nullopt});
    }
    return out;
}

// Whether every track the edit names is deleted by the track edits of the lists, applied in
// turn: the edit is then gone with its tracks, not refused.
bool gone_with_its_tracks(const Edit& edit, std::initializer_list<const AnchoredList*> lists) {
    const std::vector<std::uint64_t> tracks = edit_tracks(edit);
    if (tracks.empty()) return false;
    return std::all_of(tracks.begin(), tracks.end(), [&](std::uint64_t t) {
        std::optional<std::uint64_t> at = t;
        for (const AnchoredList* list : lists)
            for (const AnchoredEdit& b : *list) {
                if (!at) return true;
                at = map_track_index(*at, b.edit);
            }
        return !at;
    });
}

// The edits of the tab ops, in order.
std::vector<Edit> tab_edits(const std::vector<Op>& ops) {
    std::vector<Edit> out;
    for (const Op& op : ops)
        if (const auto* tab = std::get_if<core::shared::Tab>(&op.value)) out.push_back(tab->edit);
    return out;
}

// Former numbers are kept only for changes still pending.
void forget_former_numbers(SharedSession& session) {
    std::erase_if(session.former_numbers, [&](const auto& pair) {
        return std::none_of(session.pending.begin(), session.pending.end(),
                            [&](const Change& c) { return c.id.n == pair.second; });
    });
}

}  // namespace

SharedSession start_session(std::string me, core::Song song, json::Value project, std::uint64_t seq) {
    SharedSession s;
    s.me = std::move(me);
    s.local = quiet_session(song);
    s.confirmed = quiet_session(std::move(song));
    s.local_project = project;
    s.confirmed_project = std::move(project);
    s.seq = seq;
    return s;
}

void raise_next_n(SharedSession& session, std::uint64_t n) { session.next_n = std::max(session.next_n, n); }

void set_next_n(SharedSession& session, std::uint64_t n) {
    raise_next_n(session, n);
    forget_former_numbers(session);
    for (Change& change : session.pending) {
        if (change.id.author != session.me || change.id.n >= n) continue;
        const ChangeId old = change.id;
        const ChangeId renumbered{session.me, session.next_n++};
        for (SentUndo& undo : session.sent_undos)
            if (undo.id == old) undo.id = renumbered;
        if (session.in_flight == old) session.in_flight.reset();
        if (session.last_edit == old) session.last_edit = renumbered;
        // The Hub may have the change under the number it was sent with: an answer or an echo
        // under that number still finds it.
        for (auto& [former, current] : session.former_numbers)
            if (current == old.n) current = renumbered.n;
        session.former_numbers.emplace_back(old.n, renumbered.n);
        change.id = renumbered;
    }
}

bool answers_to(const SharedSession& session, const ChangeId& id, std::uint64_t n) {
    if (id.author != session.me) return false;
    if (id.n == n) return true;
    return std::any_of(session.former_numbers.begin(), session.former_numbers.end(),
                       [&](const auto& pair) { return pair.first == n && pair.second == id.n; });
}

base::Result<void> apply_shared_edit(core::EditSession& song, const Edit& edit) {
    const std::uint32_t end = core::song_space_count(song.song);
    if (const auto* shift = std::get_if<Edit::ShiftBarLines>(&edit.op); shift && shift->count > 0 && shift->at > 0 && shift->at == end) {
        // Bars opened right after the last line (the bars after the place were deleted
        // meanwhile) lengthen the song: the last line moves on, and a line stays where it was.
        core::EditSession both = song;
        if (auto moved = core::session_apply_edit(both, Edit::ShiftBarLines{shift->at - 1, shift->count}); !moved) return moved;
        if (auto added = core::session_apply_edit(both, Edit::AddBarLine{shift->at}); !added) return added;
        song = std::move(both);
        return {};
    }
    // A closing of bar lines never lengthens the tracks here. The core lengthens tracks that
    // end before the new last line, which the editor's own changes never meet (they delete
    // the spaces with the lines or after them), but a closing that the rebase split around
    // spaces the other side inserted comes in two pieces after the deletions: the first piece
    // would lengthen every track by what the second then takes off the lines only.
    if (const auto* shift = std::get_if<Edit::ShiftBarLines>(&edit.op); shift && shift->count < 0) {
        std::vector<std::uint32_t> lengths;
        lengths.reserve(song.song.tracks.size());
        for (const core::SongTrack& track : song.song.tracks) lengths.push_back(track.space_count);
        if (auto shifted = core::apply_edit_counted(song, edit); !shifted) return shifted;
        for (std::size_t t = 0; t < lengths.size(); ++t) {
            const std::uint32_t now = song.song.tracks[t].space_count;
            if (now > lengths[t])
                if (auto cut = core::apply_edit_counted(song, Edit::DeleteSpaces{{t}, lengths[t], now - lengths[t]}); !cut) return cut;
        }
        return {};
    }
    // The last line stands already where a line is added at the very end (an opening there
    // moved it onto the place).
    if (const auto* add = std::get_if<Edit::AddBarLine>(&edit.op); add && add->space > 0 && add->space == end) return {};
    // The core leaves the song as it was when it refuses an edit, but for a track list naming a
    // track past the last in Clear, InsertSpaces and DeleteSpaces: only those need the copy that
    // makes the edit all or nothing. Everything else is applied in place, without copying the
    // song for every op (replaying a thousand pending notes on a long song would copy it a
    // thousand times).
    const auto past_last = [&](const std::vector<std::uint64_t>& tracks) {
        return std::any_of(tracks.begin(), tracks.end(), [&](std::uint64_t t) { return t >= song.song.tracks.size(); });
    };
    bool needs_copy = false;
    if (const auto* e = std::get_if<Edit::Clear>(&edit.op)) needs_copy = past_last(e->tracks);
    else if (const auto* e = std::get_if<Edit::InsertSpaces>(&edit.op)) needs_copy = past_last(e->tracks);
    else if (const auto* e = std::get_if<Edit::DeleteSpaces>(&edit.op)) needs_copy = past_last(e->tracks);
    if (needs_copy) return core::session_apply_edit(song, edit);
    return core::apply_edit_counted(song, edit);
}

std::vector<AddedTrackEdit> layout_for_added_tracks(std::span<const Edit> edits, std::size_t track_count) {
    std::int64_t lines = 0;
    std::set<std::uint64_t> touched;
    for (const Edit& edit : edits) {
        if (std::holds_alternative<Edit::AddTrack>(edit.op) || std::holds_alternative<Edit::DeleteTrack>(edit.op) ||
            std::holds_alternative<Edit::MoveTrack>(edit.op))
            return {};
        if (const auto* e = std::get_if<Edit::ShiftBarLines>(&edit.op)) {
            if (e->count == std::numeric_limits<std::int32_t>::min()) return {};
            lines += e->count;
        } else if (const auto* e = std::get_if<Edit::InsertSpaces>(&edit.op)) {
            touched.insert(e->tracks.begin(), e->tracks.end());
        } else if (const auto* e = std::get_if<Edit::DeleteSpaces>(&edit.op)) {
            touched.insert(e->tracks.begin(), e->tracks.end());
        }
    }
    if (lines == 0 || touched.empty() || *touched.begin() >= track_count || !layout_balanced(edits)) return {};
    const std::uint64_t model = *touched.begin();
    std::vector<AddedTrackEdit> out;
    for (std::size_t k = 0; k < edits.size(); ++k) {
        const auto copy_for = [&](const auto& e, auto make) {
            if (std::find(e.tracks.begin(), e.tracks.end(), model) == e.tracks.end()) return;
            for (std::uint64_t t = 0; t < track_count; ++t)
                if (!touched.contains(t)) out.push_back(AddedTrackEdit{k, make(t, e.at, e.count)});
        };
        if (const auto* e = std::get_if<Edit::InsertSpaces>(&edits[k].op))
            copy_for(*e, [](std::uint64_t t, std::uint64_t at, std::uint64_t count) { return Edit{Edit::InsertSpaces{{t}, at, count}}; });
        else if (const auto* e = std::get_if<Edit::DeleteSpaces>(&edits[k].op))
            copy_for(*e, [](std::uint64_t t, std::uint64_t at, std::uint64_t count) { return Edit{Edit::DeleteSpaces{{t}, at, count}}; });
    }
    return out;
}

void cover_added_tracks(AnchoredList& list, std::size_t track_count) {
    std::vector<Edit> edits;
    edits.reserve(list.size());
    for (const AnchoredEdit& e : list) edits.push_back(e.edit);
    std::vector<AddedTrackEdit> added = layout_for_added_tracks(edits, track_count);
    if (added.empty()) return;
    AnchoredList out;
    out.reserve(list.size() + added.size());
    std::size_t next = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        out.push_back(std::move(list[k]));
        for (; next < added.size() && added[next].after == k; ++next)
            out.push_back(AnchoredEdit{std::move(added[next].edit), std::nullopt, std::nullopt});
    }
    list = std::move(out);
}

bool layout_balanced(std::span<const Edit> edits) {
    std::int64_t lines = 0;
    std::map<std::uint64_t, std::int64_t> spaces;  // by track
    for (const Edit& edit : edits) {
        if (const auto* e = std::get_if<Edit::ShiftBarLines>(&edit.op)) lines += e->count;
        else if (const auto* e = std::get_if<Edit::InsertSpaces>(&edit.op))
            for (const std::uint64_t t : e->tracks) spaces[t] += static_cast<std::int64_t>(e->count);
        else if (const auto* e = std::get_if<Edit::DeleteSpaces>(&edit.op))
            for (const std::uint64_t t : e->tracks) spaces[t] -= static_cast<std::int64_t>(e->count);
    }
    return std::all_of(spaces.begin(), spaces.end(), [&](const auto& track) { return track.second == lines; });
}

base::Result<void> apply_op(core::EditSession& song, json::Value& project, const Op& op) {
    if (const auto* tab = std::get_if<core::shared::Tab>(&op.value)) return apply_shared_edit(song, tab->edit);
    if (auto applied = apply_project_op(std::get<ProjectOp>(op.value), project); !applied)
        return base::fail(op_failure_sentence(applied.error()));
    return {};
}

RecordedEdits record_local_edits(SharedSession& session, std::span<const core::Edit> edits, bool joins_previous) {
    RecordedEdits out;
    if (edits.empty()) return out;
    // The batch joins the change of the previous one while that change is the newest, holds
    // only tab ops and has not been handed out.
    Change* joined = nullptr;
    if (joins_previous && session.last_edit && !session.pending.empty()) {
        Change& newest = session.pending.back();
        const bool unsent = !(session.in_flight && *session.in_flight == newest.id);
        if (newest.id == *session.last_edit && unsent && !has_project_op(newest.ops)) joined = &newest;
    }
    const ChangeId id = joined ? joined->id : ChangeId{session.me, session.next_n++};
    std::uint64_t added = 0;
    if (joined)
        for (const Op& op : joined->ops)
            if (const auto* tab = std::get_if<core::shared::Tab>(&op.value); tab && std::holds_alternative<Edit::AddTrack>(tab->edit.op))
                ++added;
    std::vector<Op> ops;
    bool broken = false;  // an edit failed after some of its ops were applied to the local copy
    for (const core::Edit& edit : edits) {
        auto made = ops_for_local_edit(edit, session.local.song, session.local_project, id, added);
        if (!made) {
            out.refusal = "invalid change: " + made.error();
            break;
        }
        std::size_t applied_ops = 0;
        for (const Op& op : *made) {
            if (auto applied = apply_op(session.local, session.local_project, op); !applied) {
                out.refusal = applied.error();
                break;
            }
            ++applied_ops;
        }
        if (out.refusal) {
            broken = applied_ops > 0;
            break;
        }
        for (Op& op : *made) ops.push_back(std::move(op));
        ++out.taken;
    }
    // Edits that come to no op (a range past every track's end) make no change: an empty change
    // would leave the queue at the next rebuild, even while on its way, and its
    // acknowledgement would then find another change first.
    if (!ops.empty()) {
        if (joined) {
            for (Op& op : ops) joined->ops.push_back(std::move(op));
        } else {
            session.pending.push_back(Change{id, session.seq, std::move(ops)});
        }
        session.last_edit = id;
    }
    // The local copy holds part of the refused edit: it is made again from what is pending.
    if (broken) rebuild_local(session);
    return out;
}

base::Result<void> record_local_edit(SharedSession& session, const core::Edit& edit) {
    RecordedEdits recorded = record_local_edits(session, std::span<const core::Edit>(&edit, 1));
    if (recorded.refusal) return base::fail(std::move(*recorded.refusal));
    return {};
}

base::Result<void> pending_changes(SharedSession& session, std::vector<ProjectOp> ops) {
    if (ops.empty()) return {};
    json::Value project = session.local_project;
    for (const ProjectOp& op : ops)
        if (auto applied = apply_project_op(op, project); !applied) return base::fail(op_failure_sentence(applied.error()));
    session.local_project = std::move(project);
    if (ops.size() == 1 && session.pending.size() >= 2) {
        const auto* set = std::get_if<ProjectOp::Set>(&ops.front().value);
        Change& newest = session.pending.back();
        if (set && newest.ops.size() == 1) {
            auto* project_op = std::get_if<ProjectOp>(&newest.ops.front().value);
            auto* queued = project_op ? std::get_if<ProjectOp::Set>(&project_op->value) : nullptr;
            if (queued && paths_equal(queued->path, set->path)) {
                queued->value = set->value;
                return {};
            }
        }
    }
    Change change{ChangeId{session.me, session.next_n++}, session.seq, {}};
    change.ops.reserve(ops.size());
    for (ProjectOp& op : ops) change.ops.push_back(Op{std::move(op)});
    session.pending.push_back(std::move(change));
    return {};
}

std::optional<Change> next_outgoing(SharedSession& session) {
    if (session.pending.empty()) {
        session.in_flight.reset();
        return std::nullopt;
    }
    Change out = session.pending.front();
    out.base = session.seq;
    session.in_flight = out.id;
    return out;
}

base::Result<void> apply_remote_change(SharedSession& session, const Sequenced& sequenced) {
    const std::uint64_t s = sequenced.seq;
    const Change& c = sequenced.change;
    if (session.seq == std::numeric_limits<std::uint64_t>::max() || s != session.seq + 1) {
        const std::string expected = session.seq == std::numeric_limits<std::uint64_t>::max()
                                         ? "18446744073709551616"
                                         : std::to_string(session.seq + 1);
        return base::fail("expected change " + expected + ", got " + std::to_string(s));
    }
    const bool own = !session.pending.empty() && answers_to(session, session.pending.front().id, c.id.n) &&
                     c.id.author == session.me && ops_equal(session.pending.front().ops, c.ops);
    // An own change is known by its current id, also when it comes back under a former number.
    const ChangeId id = own ? session.pending.front().id : c.id;
    const auto undo = std::find_if(session.sent_undos.begin(), session.sent_undos.end(),
                                   [&](const SentUndo& u) { return u.id == id; });
    const std::optional<std::uint64_t> undoes =
        undo != session.sent_undos.end() && !undo->positions.empty() ? std::optional(undo->positions.front())
                                                                     : std::nullopt;
    const bool is_undo = undo != session.sent_undos.end();
    // Undo records (with their song copies) are kept only for own changes that can be undone.
    const bool keep_records = own && !is_undo;

    // A change of several ops is applied to copies and taken over only once every op applied;
    // a single op applies all or nothing by itself.
    std::optional<core::EditSession> song_copy;
    std::optional<json::Value> project_copy;
    if (c.ops.size() > 1) {
        song_copy = session.confirmed;
        project_copy = session.confirmed_project;
    }
    core::EditSession& song = song_copy ? *song_copy : session.confirmed;
    json::Value& project = project_copy ? *project_copy : session.confirmed_project;

    std::vector<AppliedEdit> entries;
    std::vector<UndoRecord> records;
    AnchoredList remote;
    const std::size_t tracks_before = session.confirmed.song.tracks.size();
    for (const Op& op : c.ops) {
        const auto* tab = std::get_if<core::shared::Tab>(&op.value);
        // The anchors come from the song before the op: only region removals and bar-line
        // shifts read it, so no copy is taken for them.
        std::optional<AnchoredEdit> anchored;
        std::optional<core::Song> before;
        if (tab) {
            anchored = anchor_edit(tab->edit, song.song);
            if (keep_records) before = song.song;
        }
        if (auto applied = apply_op(song, project, op); !applied)
            return base::fail("server change " + std::to_string(s) + " doesn't apply: " + applied.error());
        if (!tab) continue;
        std::uint64_t position = kNoPosition;
        if (is_undo) {
            entries.push_back(AppliedEdit{*anchored, kNoPosition, undoes});
        } else {
            position = session.undo_log.log.size() + entries.size();
            entries.push_back(AppliedEdit{*anchored, position, std::nullopt});
        }
        if (keep_records) records.push_back(UndoRecord{std::move(*before), anchored->edit, position});
        if (!own) remote.push_back(std::move(*anchored));
    }

    // Every op applied: the change is taken over.
    if (song_copy) session.confirmed = std::move(*song_copy);
    if (project_copy) session.confirmed_project = std::move(*project_copy);
    const bool undid_tab_edits = is_undo && undoes && !entries.empty();
    for (AppliedEdit& entry : entries) session.undo_log.log.push_back(std::move(entry));
    if (undid_tab_edits) session.undo_log.undone.insert(*undoes);
    if (is_undo) session.sent_undos.erase(undo);
    session.seq = s;

    if (own) {
        const bool project_ops = has_project_op(session.pending.front().ops);
        session.pending.erase(session.pending.begin());
        session.in_flight.reset();
        forget_former_numbers(session);
        if (!is_undo) {
            session.history.push_back(OwnChange{id, std::move(records), project_ops, false});
            if (session.history.size() > kSharedHistory) session.history.erase(session.history.begin());
        }
    } else {
        rebase_pending(session, std::move(remote), tracks_before);
    }
    rebuild_local(session);
    return {};
}

base::Result<void> confirm_pending(SharedSession& session, std::uint64_t n, std::uint64_t s) {
    if (session.pending.empty() || !answers_to(session, session.pending.front().id, n))
        return base::fail("ack for change " + std::to_string(n) + ", which is not my next pending one");
    const Change& front = session.pending.front();
    return apply_remote_change(session, Sequenced{s, Change{front.id, session.seq, front.ops}});
}

base::Result<void> refuse_pending(SharedSession& session, std::uint64_t n) {
    if (session.pending.empty() || !answers_to(session, session.pending.front().id, n))
        return base::fail("refusal of change " + std::to_string(n) + ", which is not my next pending one");
    // The later pending changes were made on top of the refused one: they are moved over what
    // takes its places back, as over a change from someone else.
    const std::size_t tracks_before = session.confirmed.song.tracks.size();
    AnchoredList taken_back = layout_taken_back(session.pending.front().ops, tracks_before);
    // What takes the change back applies to the song with the change in.
    std::size_t tracks_with = tracks_before;
    for (const Op& op : session.pending.front().ops)
        if (const auto* tab = std::get_if<core::shared::Tab>(&op.value)) {
            if (std::holds_alternative<Edit::AddTrack>(tab->edit.op)) ++tracks_with;
            else if (const auto* d = std::get_if<Edit::DeleteTrack>(&tab->edit.op); d && d->track < tracks_with && tracks_with > 1)
                --tracks_with;
        }
    Change refused = std::move(session.pending.front());
    session.pending.erase(session.pending.begin());
    session.in_flight.reset();
    forget_former_numbers(session);
    // A refused undo change gives the change it undid back to undo.
    for (const SentUndo& undo : session.sent_undos) {
        if (undo.id != refused.id) continue;
        for (OwnChange& own : session.history) {
            const bool undone_here = std::any_of(own.records.begin(), own.records.end(), [&](const UndoRecord& r) {
                return std::find(undo.positions.begin(), undo.positions.end(), r.position) != undo.positions.end();
            });
            if (undone_here) own.undone = false;
        }
        for (const std::uint64_t p : undo.positions) session.undo_log.undone.erase(p);
    }
    forget_sent_undo(session.sent_undos, refused.id);
    for (Op& op : refused.ops) session.dropped.push_back(std::move(op));
    if (!taken_back.empty()) rebase_pending(session, std::move(taken_back), tracks_with);
    rebuild_local(session);
    return {};
}

std::uint64_t session_checksum(const SharedSession& session) {
    return collab_state_hash(session.confirmed.song, session.confirmed_project);
}

SharedStatus shared_status(const SharedSession& session) {
    return SharedStatus{session.seq, session.pending.size(), std::to_string(session_checksum(session)),
                        session.dropped.size()};
}

void rebase_pending(SharedSession& session, AnchoredList remote, std::optional<std::size_t> remote_tracks) {
    // The places taken back by changes dropped whole here, for the later changes, which were
    // made on top of them, to meet first (in the frame of the next change).
    AnchoredList withdrawn;
    // The number of tracks of the song the remote edits apply to as they are moved past the
    // pending ones: a remote layout change covers the tracks pending additions bring.
    std::optional<std::size_t> tracks = remote_tracks;
    if (tracks) cover_added_tracks(remote, *tracks);
    for (Change& change : session.pending) {
        if (!remote.empty() || !withdrawn.empty()) {
            // A change that moves spaces or bar lines is one whole edit of the song's layout
            // (a bar inserted or deleted on every track with its lines): when part of it no
            // longer applies, all of it goes, and the later changes meet the remote edits as if
            // it had never been there.
            const bool whole = moves_layout(change.ops);
            std::optional<AnchoredList> remote_before;
            std::optional<AnchoredList> withdrawn_before;
            std::vector<Op> as_it_stood;
            const std::size_t dropped_before = session.dropped.size();
            // Edits gone with the tracks they were on (deleted meanwhile) leave the rest whole.
            std::size_t gone = 0;
            if (whole) {
                remote_before = remote;
                withdrawn_before = withdrawn;
                as_it_stood = change.ops;
            }
            std::vector<Op> ops = std::move(change.ops);
            change.ops.clear();
            for (std::size_t k = 0; k < ops.size(); ++k) {
                Op& op = ops[k];
                auto* tab = std::get_if<core::shared::Tab>(&op.value);
                if (!tab) {
                    change.ops.push_back(std::move(op));
                    continue;
                }
                AnchoredEdit mine_before = anchored_from_tab(*tab);
                if (const auto* r = std::get_if<Edit::RemoveBarLine>(&tab->edit.op))
                    mine_before.line = closes_from(ops, k + 1, r->space) ? std::optional(r->space) : std::nullopt;
                const bool on_deleted_tracks = whole && gone_with_its_tracks(mine_before.edit, {&withdrawn, &remote});
                AnchoredList mine{std::move(mine_before)};
                if (!withdrawn.empty()) {
                    auto [moved, rest] = cross_transform(std::move(mine), std::move(withdrawn));
                    mine = std::move(moved);
                    withdrawn = std::move(rest);
                }
                if (!remote.empty() && !mine.empty()) {
                    auto [moved, theirs] = cross_transform(std::move(mine), std::move(remote));
                    mine = std::move(moved);
                    remote = std::move(theirs);
                }
                if (tracks) {
                    if (std::holds_alternative<Edit::AddTrack>(tab->edit.op)) {
                        ++*tracks;
                        cover_added_tracks(remote, *tracks);
                        cover_added_tracks(withdrawn, *tracks);
                    } else if (const auto* d = std::get_if<Edit::DeleteTrack>(&tab->edit.op); d && d->track < *tracks && *tracks > 1) {
                        --*tracks;
                    }
                }
                if (mine.empty()) {
                    session.dropped.push_back(op);
                    if (on_deleted_tracks) ++gone;
                }
                for (AnchoredEdit& e : mine) {
                    // The mark of a removal at the start of its own closing is the rebase's only.
                    if (std::holds_alternative<Edit::RemoveBarLine>(e.edit.op)) e.line.reset();
                    change.ops.push_back(Op{tab_from_anchored(std::move(e), tab->tracks)});
                }
            }
            // A change that kept every track at the last bar line and would no longer (the
            // other side deleted some of the spaces it deletes on one track only, as a note
            // shift does) goes whole too: its counts no longer fit together.
            const bool unbalanced = whole && layout_balanced(tab_edits(as_it_stood)) && !layout_balanced(tab_edits(change.ops));
            // A change whose tracks are all gone has nothing left to shift lines for.
            const bool tracks_all_gone = gone > 0 && !moves_spaces(change.ops);
            if (whole && (session.dropped.size() != dropped_before + gone || unbalanced || tracks_all_gone)) {
                session.dropped.resize(dropped_before);
                AnchoredList back = layout_taken_back(as_it_stood);
                for (Op& op : as_it_stood) session.dropped.push_back(std::move(op));
                change.ops.clear();
                remote = std::move(*remote_before);
                back.insert(back.end(), withdrawn_before->begin(), withdrawn_before->end());
                withdrawn = std::move(back);
            }
        }
        change.base = session.seq;
    }
    std::erase_if(session.pending, [](const Change& c) { return c.ops.empty(); });
}

void forget_sent_undo(std::vector<SentUndo>& sent_undos, const ChangeId& id) {
    std::erase_if(sent_undos, [&](const SentUndo& u) { return u.id == id; });
}

}  // namespace ortle::collab
