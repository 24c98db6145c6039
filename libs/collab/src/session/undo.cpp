#include "ortle/collab/undo.hpp"

#include "ortle/collab/apply.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/inverse.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <type_traits>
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

// Whether the edit moves spaces or bar lines.
bool moves_layout(const Edit& e) {
    return std::holds_alternative<Edit::InsertSpaces>(e.op) || std::holds_alternative<Edit::DeleteSpaces>(e.op) ||
           std::holds_alternative<Edit::ShiftBarLines>(e.op) || std::holds_alternative<Edit::AddBarLine>(e.op) ||
           std::holds_alternative<Edit::RemoveBarLine>(e.op);
}

// The places an edit writes a value to, to tell when a later edit wrote the same place.
enum class Layer : std::uint8_t { Note, Text, Effect, Props, Tempo, Info, Line };
struct Area {
    Layer layer = Layer::Note;
    std::uint64_t track = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::optional<std::uint64_t> sub;  // the string, text line or effect kind; none: all of them
};

constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();

std::uint64_t after(std::uint64_t s) { return s == kAll ? kAll : s + 1; }

// Structural edits (insertions, deletions, moves, track edits, regions, bar shifts) write no
// value: they have no area.
std::vector<Area> written_areas(const Edit& edit) {
    std::vector<Area> out;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Edit::SetNote> || std::is_same_v<T, Edit::SetTechnique>) {
                out.push_back({Layer::Note, e.track, e.space, after(e.space), e.string});
            } else if constexpr (std::is_same_v<T, Edit::MoveNoteString>) {
                out.push_back({Layer::Note, e.track, e.space, after(e.space), std::nullopt});
            } else if constexpr (std::is_same_v<T, Edit::SetVelocity>) {
                for (const auto& [space, string] : e.notes) out.push_back({Layer::Note, e.track, space, after(space), string});
            } else if constexpr (std::is_same_v<T, Edit::SetText>) {
                out.push_back({Layer::Text, e.track, e.space, after(e.space), static_cast<std::uint64_t>(e.line)});
            } else if constexpr (std::is_same_v<T, Edit::SetTrackEffect> || std::is_same_v<T, Edit::RemoveTrackEffect>) {
                out.push_back({Layer::Effect, e.track, e.space, after(e.space), static_cast<std::uint64_t>(e.kind)});
            } else if constexpr (std::is_same_v<T, Edit::Clear>) {
                for (const std::uint64_t t : e.tracks) {
                    out.push_back({Layer::Note, t, e.from, e.to, std::nullopt});
                    out.push_back({Layer::Text, t, e.from, e.to, std::nullopt});
                    if (e.effects) out.push_back({Layer::Effect, t, e.from, e.to, std::nullopt});
                }
            } else if constexpr (std::is_same_v<T, Edit::Paste>) {
                for (std::size_t k = 0; k < e.clip.size(); ++k) {
                    const std::uint64_t length = e.clip[k].slots.size() / core::kSpaceBytes;
                    const std::uint64_t to = length > kAll - e.at ? kAll : e.at + length;
                    out.push_back({Layer::Note, e.track + k, e.at, to, std::nullopt});
                    out.push_back({Layer::Text, e.track + k, e.at, to, std::nullopt});
                }
            } else if constexpr (std::is_same_v<T, Edit::SetTrackProps>) {
                out.push_back({Layer::Props, e.track, 0, kAll, std::nullopt});
            } else if constexpr (std::is_same_v<T, Edit::SetTempo>) {
                out.push_back({Layer::Tempo, 0, 0, kAll, std::nullopt});
            } else if constexpr (std::is_same_v<T, Edit::SetSongInfo>) {
                out.push_back({Layer::Info, 0, 0, kAll, std::nullopt});
            } else if constexpr (std::is_same_v<T, Edit::AddBarLine> || std::is_same_v<T, Edit::RemoveBarLine> ||
                                 std::is_same_v<T, Edit::SetBarLine>) {
                out.push_back({Layer::Line, 0, e.space, std::uint64_t{e.space} + 1, std::nullopt});
            }
        },
        edit.op);
    return out;
}

bool overlap(const Area& a, const Area& b) {
    return a.layer == b.layer && a.track == b.track && a.from < b.to && b.from < a.to &&
           (!a.sub || !b.sub || *a.sub == *b.sub);
}

// Whether b writes a place that one of the edits writes (both made on the same song).
bool overwritten_by(const AnchoredList& edits, const AnchoredEdit& b) {
    const std::vector<Area> theirs = written_areas(b.edit);
    if (theirs.empty()) return false;
    for (const AnchoredEdit& e : edits)
        for (const Area& mine : written_areas(e.edit))
            for (const Area& other : theirs)
                if (overlap(mine, other)) return true;
    return false;
}

// As transform_list, except that an inverse edit that would write a place a later edit wrote
// is lost instead: undo takes back only one's own change, never what someone wrote after it.
TransformedList transform_sparing(const AnchoredList& a, AnchoredList b) {
    TransformedList out;
    for (const AnchoredEdit& edit : a) {
        AnchoredList x{edit};
        AnchoredList b_after;
        b_after.reserve(b.size());
        bool overwritten = false;
        for (const AnchoredEdit& later : b) {
            if (!x.empty() && overwritten_by(x, later)) {
                overwritten = true;
                break;
            }
            auto [x_next, later_next] = cross_transform(std::move(x), AnchoredList{later});
            x = std::move(x_next);
            for (AnchoredEdit& l : later_next) b_after.push_back(std::move(l));
        }
        if (overwritten) {
            // Not applied: the later edits stay as they were for the next inverse edit.
            out.lost.push_back(edit);
            continue;
        }
        b = std::move(b_after);
        std::set<std::uint64_t> tracks;
        for (const AnchoredEdit& e : x)
            for (const std::uint64_t t : edit_tracks(e.edit)) tracks.insert(t);
        if (x.empty() || tracks.size() < edit_tracks(edit.edit).size()) out.lost.push_back(edit);
        for (AnchoredEdit& e : x) out.edits.push_back(std::move(e));
    }
    return out;
}

// Whether every track ends at the last bar line.
bool tracks_on_lines(const core::Song& song) {
    const std::uint32_t end = core::song_space_count(song);
    return std::all_of(song.tracks.begin(), song.tracks.end(), [&](const core::SongTrack& t) { return t.space_count == end; });
}

}  // namespace

std::optional<std::vector<Edit>> shared_inverse_edits(const Edit& edit, const core::Song& song_before) {
    std::optional<std::vector<Edit>> inverse = core::inverse_edits(edit, song_before);
    const auto* shift = std::get_if<Edit::ShiftBarLines>(&edit.op);
    if (!inverse || !shift || shift->count == 0 || shift->count == std::numeric_limits<std::int32_t>::min()) return inverse;
    // The core takes a shift back from the first line it moved; the same shift with the other
    // sign does it from the shift's own place whenever every line it moved stays after that
    // place: always when it opened, and when it closed less than the room after `at`.
    if (shift->count < 0) {
        std::optional<std::uint32_t> first;
        for (const core::BarLine& line : core::bar_line_map(song_before))
            if (line.space > shift->at) {
                first = line.space;
                break;
            }
        // A last line that came to the very place is moved on again by the shared opening at
        // the song's end (apply_shared_edit).
        const std::vector<core::BarLine> lines = core::bar_line_map(song_before);
        const bool last = first && !lines.empty() && lines.back().space == *first;
        const std::int64_t landed = first ? std::int64_t{*first} + shift->count : 0;
        if (first && (landed < std::int64_t{shift->at} || (landed == std::int64_t{shift->at} && !last))) return inverse;
    }
    std::vector<Edit> out;
    for (Edit& e : *inverse) {
        if (!std::holds_alternative<Edit::ShiftBarLines>(e.op)) {
            out.push_back(std::move(e));
            continue;
        }
        const Edit back = Edit::ShiftBarLines{shift->at, -shift->count};
        out.push_back(back);
        if (shift->count > 0) continue;
        // Opening again lengthens the tracks that end short of the moved last line, which the
        // closing did not shorten: they are shortened back.
        core::Song after = song_before;
        if (!core::apply_edit_to_song(after, edit)) return inverse;
        core::Song again = after;
        core::EditSession replay = core::edit_session_from_song(std::move(again));
        core::set_history_enabled(replay, false);
        if (!apply_shared_edit(replay, back)) return inverse;
        for (std::size_t t = 0; t < after.tracks.size() && t < replay.song.tracks.size(); ++t) {
            const std::uint32_t was = after.tracks[t].space_count;
            const std::uint32_t now = replay.song.tracks[t].space_count;
            if (now > was) out.push_back(Edit::DeleteSpaces{{t}, was, now - was});
        }
    }
    return out;
}

std::optional<TransformedList> invert_edit(const Edit& edit, const core::Song& song_before, const AnchoredList& later) {
    const std::optional<std::vector<Edit>> inverse = shared_inverse_edits(edit, song_before);
    if (!inverse) return std::nullopt;
    core::EditSession replay = core::edit_session_from_song(song_before);
    core::set_history_enabled(replay, false);
    if (!apply_shared_edit(replay, edit)) return std::nullopt;
    AnchoredList collected;
    for (const Edit& e : *inverse) {
        collected.push_back(anchor_edit(e, replay.song));
        if (!apply_shared_edit(replay, e)) return std::nullopt;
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
    return transform_sparing(collected, later);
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
        // A layout change (bars inserted or deleted with their lines) is taken back whole or
        // not at all: without one of its places the rest would leave lines off the tracks.
        if (std::any_of(result->lost.begin(), result->lost.end(), [](const AnchoredEdit& e) { return moves_layout(e.edit); })) {
            for (const std::uint64_t mark : added_marks) session.undo_log.undone.erase(mark);
            return base::fail("That change can't be undone in a shared song.");
        }
        for (AnchoredEdit& e : result->edits) undo_edits.push_back(std::move(e));
        for (AnchoredEdit& e : result->lost) lost_ops.push_back(Op{tab_from_anchored(std::move(e), {})});
        positions.push_back(p);
    }

    // Tracks added after the change was made are taken back with the others.
    cover_added_tracks(undo_edits, session.confirmed.song.tracks.size());
    // Taken back over the later changes, the layout change must still fit together: an
    // inverse shortened on one track only (a later note shift deleted some of its spaces there)
    // would leave that track off the bar lines. The undo is tried on the confirmed song, which
    // it applies to: its counts alone do not tell, since taking back a closing of the lines
    // opens them again, which lengthens the tracks before the spaces are put back.
    std::vector<Edit> done;
    for (const UndoRecord& r : own->records) done.push_back(r.edit);
    if (layout_balanced(done) && tracks_on_lines(session.confirmed.song)) {
        core::EditSession trial = core::edit_session_from_song(session.confirmed.song);
        core::set_history_enabled(trial, false);
        const bool fits = std::all_of(undo_edits.begin(), undo_edits.end(),
                                      [&](const AnchoredEdit& e) { return static_cast<bool>(apply_shared_edit(trial, e.edit)); }) &&
                          tracks_on_lines(trial.song);
        if (!fits) {
            for (const std::uint64_t mark : added_marks) session.undo_log.undone.erase(mark);
            return base::fail("That change can't be undone in a shared song.");
        }
    }
    for (Op& op : lost_ops) session.dropped.push_back(std::move(op));
    own->undone = true;
    session.last_edit.reset();
    const ChangeId id{session.me, session.next_n++};
    auto ids = project_track_ids(session.local_project);
    const std::vector<std::string> track_ids_now = ids ? std::move(*ids) : std::vector<std::string>{};
    Change undo{id, session.seq, {}};
    for (const AnchoredEdit& e : undo_edits) undo.ops.push_back(Op{tab_from_anchored(e, track_ids_now)});
    if (!session.pending.empty()) {
        rebase_pending(session, std::move(undo_edits), session.confirmed.song.tracks.size());
        session.pending.insert(session.pending.begin(), std::move(undo));
    } else {
        session.pending.push_back(std::move(undo));
    }
    session.sent_undos.push_back(SentUndo{id, std::move(positions)});
    rebuild_local(session);
    return {};
}

}  // namespace ortle::collab
