#include "ortle/collab/apply.hpp"
#include "ortle/collab/session.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ortle/base/try.hpp"

namespace ortle::collab {

namespace {

using core::Edit;

bool is_track_edit(const Edit& edit) {
    return std::holds_alternative<Edit::AddTrack>(edit.op) || std::holds_alternative<Edit::DeleteTrack>(edit.op) ||
           std::holds_alternative<Edit::MoveTrack>(edit.op);
}

// The track-list op of a track edit against the current track list; none for other edits;
// a failure when the list cannot be read or the edit names no track of it.
base::Result<std::optional<ProjectOp>> track_list_op(const Edit& edit, const json::Value& project,
                                                     const std::optional<std::string>& new_id) {
    if (!is_track_edit(edit)) return std::optional<ProjectOp>();
    ORTLE_TAKE(ids, project_track_ids(project));
    return track_op_for_edit(edit, ids, new_id);
}

// The edits a change needs for the tracks added since it was made (see
// layout_for_added_tracks), put in after the edits they copy.
void cover_tracks_added_since(std::vector<Op>& ops, std::size_t track_count, const json::Value& project) {
    std::vector<Edit> edits;
    std::vector<std::size_t> at_op;  // the op index of each edit
    for (std::size_t k = 0; k < ops.size(); ++k)
        if (const auto* tab = std::get_if<core::shared::Tab>(&ops[k].value)) {
            edits.push_back(tab->edit);
            at_op.push_back(k);
        }
    std::vector<AddedTrackEdit> added = layout_for_added_tracks(edits, track_count);
    if (added.empty()) return;
    auto read_ids = project_track_ids(project);
    const std::vector<std::string> ids = read_ids ? std::move(*read_ids) : std::vector<std::string>{};
    std::vector<Op> out;
    out.reserve(ops.size() + added.size());
    std::size_t next = 0;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        out.push_back(std::move(ops[k]));
        for (; next < added.size() && at_op[added[next].after] == k; ++next)
            out.push_back(Op{core::shared::Tab{std::move(added[next].edit), ids, std::nullopt, std::nullopt}});
    }
    ops = std::move(out);
}

}  // namespace

void rebuild_local(SharedSession& session) {
    core::EditSession song = core::edit_session_from_song(session.confirmed.song);
    core::set_history_enabled(song, false);
    json::Value project = session.confirmed_project;

    for (Change& change : session.pending) {
        std::deque<std::string> added_ids;
        for (const Op& op : change.ops)
            if (auto id = inserted_track_id(op)) added_ids.push_back(std::move(*id));
        // A change is one action of its author's (a batch of edits): it stays whole or goes
        // whole, so that a bar insertion never keeps its spaces without its bar lines.
        const bool whole = change.ops.size() > 1;
        std::optional<core::EditSession> song_before;
        std::optional<json::Value> project_before;
        std::vector<Op> as_it_stood;
        const std::size_t dropped_before = session.dropped.size();
        if (whole) {
            song_before = song;
            project_before = project;
            as_it_stood = change.ops;
        }
        std::vector<Op> ops = std::move(change.ops);
        change.ops.clear();
        cover_tracks_added_since(ops, song.song.tracks.size(), project);
        for (Op& op : ops) {
            if (const auto* project_op = std::get_if<ProjectOp>(&op.value)) {
                // A track-list op is made again from its track edit below.
                if (is_track_list_op(*project_op)) continue;
                if (apply_project_op(*project_op, project)) change.ops.push_back(std::move(op));
                else session.dropped.push_back(std::move(op));
                continue;
            }
            auto& tab = std::get<core::shared::Tab>(op.value);
            std::optional<std::string> new_id;
            if (std::holds_alternative<Edit::AddTrack>(tab.edit.op) && !added_ids.empty()) {
                new_id = std::move(added_ids.front());
                added_ids.pop_front();
            }
            auto track_op = track_list_op(tab.edit, project, new_id);
            if (!track_op) {
                session.dropped.push_back(std::move(op));
                continue;
            }
            // The track-list op is tried on a copy, taken over only once the edit applied too.
            std::optional<json::Value> with_track_op;
            if (*track_op) {
                with_track_op = project;
                if (!apply_project_op(**track_op, *with_track_op)) {
                    session.dropped.push_back(std::move(op));
                    continue;
                }
            }
            // Anchors are read from the song before the edit, before it is applied.
            AnchoredEdit anchored = anchor_edit(tab.edit, song.song);
            if (!apply_shared_edit(song, tab.edit)) {
                session.dropped.push_back(std::move(op));
                continue;
            }
            if (with_track_op) project = std::move(*with_track_op);
            tab.region = anchored.region;
            tab.line = anchored.line;
            change.ops.push_back(std::move(op));
            if (*track_op) change.ops.push_back(Op{std::move(**track_op)});
        }
        if (whole && session.dropped.size() != dropped_before) {
            session.dropped.resize(dropped_before);
            for (Op& op : as_it_stood) session.dropped.push_back(std::move(op));
            change.ops.clear();
            song = std::move(*song_before);
            project = std::move(*project_before);
        }
    }
    std::erase_if(session.pending, [](const Change& c) { return c.ops.empty(); });
    session.local = std::move(song);
    session.local_project = std::move(project);
}

}  // namespace ortle::collab
