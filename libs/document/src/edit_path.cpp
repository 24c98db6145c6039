/*
 * Applies a list of edits to the open document and brings what the project keeps beside the song
 * along with it: track set-ups, sections, lesson chapters and MIDI clips. apply_edits takes a
 * snapshot, edits the song, offers the list to the shared session if there is one, lets
 * follow_edits move the project's entries, and records the undo step last. The snapshot serves as
 * the way back, the base for comparing revisions and the undo step itself, so it must be taken
 * before anything changes. edit_reply then turns the outcome into a push and a view, or an error.
 */
#include "ortle/document/edit_path.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/local_batch.hpp"
#include "ortle/document/shared_project.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::document {

namespace {

using core::Edit;

std::uint32_t add_spaces(std::uint32_t space, std::uint64_t count) {
    // The count is capped before the sum so that 64 bits cannot wrap, and the sum is then held to
    // 32 bits: space 10 with a count of UINT64_MAX ends at UINT32_MAX.
    return base::saturate_cast<std::uint32_t>(std::uint64_t{space} + std::min<std::uint64_t>(count, UINT32_MAX));
}

// Stops at the largest value instead of wrapping. With at 5 and a count of UINT64_MAX a wrapped
// end would be 4, and a deletion would drop nothing and shift the wrong entries.
std::uint64_t end_of(std::uint64_t at, std::uint64_t count) { return count > UINT64_MAX - at ? UINT64_MAX : at + count; }

// Calls f on the space of every automation point, lyric and chord of the set-up.
template <class F>
void each_space(project::TrackSetup& setup, F f) {
    for (auto& p : setup.automation) f(p.space);
    for (auto& w : setup.lyrics) f(w.space);
    for (auto& w : setup.chords) f(w.space);
}

// Removes the automation points, lyrics and chords whose space matches.
template <class Pred>
void drop_spaces(project::TrackSetup& setup, Pred pred) {
    std::erase_if(setup.automation, [&](const auto& p) { return pred(p.space); });
    std::erase_if(setup.lyrics, [&](const auto& w) { return pred(w.space); });
    std::erase_if(setup.chords, [&](const auto& w) { return pred(w.space); });
}

project::TrackSetup* setup_at(project::Project& project, std::uint64_t track) {
    // The pointer holds only until a set-up is inserted or erased, so it is looked up anew for
    // each edit.
    return track < project.tracks.size() ? &project.tracks[track] : nullptr;
}

bool is_time_region_edit(const Edit& e) {
    return std::holds_alternative<Edit::SetTimeRegion>(e.op) || std::holds_alternative<Edit::RemoveTimeRegion>(e.op);
}

// Only for edits that is_time_region_edit accepts; std::get throws on another kind.
std::uint64_t time_region_track(const Edit& e) {
    if (const auto* s = std::get_if<Edit::SetTimeRegion>(&e.op)) return s->track;
    return std::get<Edit::RemoveTimeRegion>(e.op).track;
}

// An entry keeps its place in time while the spaces around it are stretched or squeezed.
void retime(project::TrackSetup& setup, const std::vector<double>& old_ticks, const std::vector<double>& new_ticks) {
    // Each list is indexed up to its last entry, so it must not be empty; the new ticks must also
    // ascend for the search below.
    const std::size_t old_count = old_ticks.size() - 1;
    const std::size_t new_count = new_ticks.size() - 1;
    each_space(setup, [&](std::uint32_t& space) {
        // The small slack lets a tick that differs only by rounding still match. With old ticks 0,
        // 10, 20 and new ticks 0, 5, 10, 15, 20, an entry on space 1 has time 10 and moves to
        // space 2; a time between two new ticks goes to the later one.
        const double time = old_ticks[std::min<std::size_t>(space, old_count)] - 0.000001;
        const auto below = std::partition_point(new_ticks.begin(), new_ticks.end(), [&](double t) { return t < time; });
        space = base::saturate_cast<std::uint32_t>(std::min<std::size_t>(below - new_ticks.begin(), new_count));
    });
}

// The set-ups' share of one edit.
void follow_one(project::Project& project, const Edit& edit) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Edit::Clear>) {
                // Clearing removes automation only, and only when effects are asked for; lyrics
                // and chords stay.
                if (!e.effects) return;
                for (const std::uint64_t t : e.tracks)
                    if (auto* s = setup_at(project, t))
                        std::erase_if(s->automation, [&](const auto& p) { return e.from <= p.space && p.space < e.to; });
            } else if constexpr (std::is_same_v<T, Edit::InsertSpaces>) {
                for (const std::uint64_t t : e.tracks)
                    if (auto* s = setup_at(project, t))
                        each_space(*s, [&](std::uint32_t& space) {
                            // An entry on the insertion point moves too: 3 spaces put in at 4 take
                            // an entry from 4 to 7 and leave one at 3.
                            if (space >= e.at) space = add_spaces(space, e.count);
                        });
            } else if constexpr (std::is_same_v<T, Edit::DeleteSpaces>) {
                const std::uint64_t end = end_of(e.at, e.count);
                for (const std::uint64_t t : e.tracks)
                    if (auto* s = setup_at(project, t)) {
                        // Dropping comes before shifting, or entries moved down into the range
                        // would be dropped as well. Deleting 2 spaces at 4 removes entries on 4
                        // and 5, then takes 6 to 4.
                        drop_spaces(*s, [&](std::uint32_t space) { return e.at <= space && space < end; });
                        each_space(*s, [&](std::uint32_t& space) {
                            if (space >= end) space = static_cast<std::uint32_t>(space - e.count);
                        });
                    }
            } else if constexpr (std::is_same_v<T, Edit::AddTrack>) {
                auto& setups = project.tracks;
                // After track 1 the set-up goes in at index 2; without a track to follow it goes
                // last. end_of and the cap keep a huge index within the list.
                const std::size_t at = e.after ? static_cast<std::size_t>(std::min<std::uint64_t>(end_of(*e.after, 1), setups.size()))
                                               : setups.size();
                setups.insert(setups.begin() + static_cast<std::ptrdiff_t>(at), project::TrackSetup{});
            } else if constexpr (std::is_same_v<T, Edit::DeleteTrack>) {
                if (e.track < project.tracks.size()) project.tracks.erase(project.tracks.begin() + static_cast<std::ptrdiff_t>(e.track));
            } else if constexpr (std::is_same_v<T, Edit::MoveTrack>) {
                auto& setups = project.tracks;
                if (e.from >= setups.size()) return;
                project::TrackSetup moved = std::move(setups[e.from]);
                setups.erase(setups.begin() + static_cast<std::ptrdiff_t>(e.from));
                // Capped after the erase, so the target counts the list without the moved track:
                // of 4 set-ups, moving 0 to 3 puts it last among the 3 that remain.
                const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(e.to, setups.size()));
                setups.insert(setups.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
            }
        },
        edit.op);
}

template <class Entry>
void follow_bars(const core::Song& before, const core::Song& after, std::vector<Entry>& entries) {
    if (entries.empty()) return;
    std::vector<std::uint32_t> spaces;
    spaces.reserve(entries.size());
    for (const Entry& e : entries) spaces.push_back(e.space);
    // One answer per entry, in the same order; an entry without one is dropped below.
    const auto moved = follow_bar_starts(before, after, spaces);
    std::vector<Entry> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!moved[i]) continue;
        kept.push_back(std::move(entries[i]));
        kept.back().space = *moved[i];
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.space < b.space; });
    entries = std::move(kept);
}

std::vector<double> bar_line_positions(const core::Song& song) {
    std::vector<double> out;
    for (const core::BarLine& line : core::bar_line_map(song)) out.push_back(line.space);
    return out;
}

// MIDI clips keep their distance from the bar line before them, unless a track's clips would
// then collide, when that track's clips stay where they are.
void follow_bar_lines(const core::Song& before, const core::Song& after, project::Arrangement& arrangement) {
    const bool any_clip = std::any_of(arrangement.midi_tracks.begin(), arrangement.midi_tracks.end(),
                                      [](const project::MidiTrack& t) { return !t.clips.empty(); });
    if (!any_clip) return;
    const std::vector<double> old_lines = bar_line_positions(before);
    const std::vector<double> new_lines = bar_line_positions(after);
    // Lines are matched by index, so a changed number of lines leaves the clips where they are.
    if (old_lines.size() != new_lines.size() || old_lines.empty() || old_lines == new_lines) return;
    for (project::MidiTrack& track : arrangement.midi_tracks) {
        std::vector<double> starts;
        for (const project::MidiClip& clip : track.clips) {
            const double x = clip.start;
            // The slack makes a clip that starts on a line, give or take rounding, belong to that
            // line and not to the one before.
            const auto past = std::partition_point(old_lines.begin(), old_lines.end(), [&](double l) { return l <= x + 1e-9; });
            const std::size_t a = past == old_lines.begin() ? 0 : static_cast<std::size_t>(past - old_lines.begin()) - 1;
            starts.push_back(x - old_lines[a] + new_lines[a]);
        }
        std::vector<std::size_t> order(track.clips.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The list need not be in order of time, so indices are sorted by the new starts and the
        // clips keep their places in it.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return base::total_order_less(starts[a], starts[b]); });
        bool collides = false;
        for (std::size_t k = 1; k < order.size() && !collides; ++k) {
            const std::size_t prev = order[k - 1];
            // Only neighbours in time are compared; the tolerance lets a clip begin right where
            // the last one ends.
            collides = starts[order[k]] < starts[prev] + track.clips[prev].length - 1e-6;
        }
        if (collides) continue;
        for (std::size_t i = 0; i < track.clips.size(); ++i) track.clips[i].start = std::max(starts[i], 0.0);
    }
}

}  // namespace

std::vector<std::optional<std::uint32_t>> follow_bar_starts(const core::Song& before, const core::Song& after,
                                                            std::span<const std::uint32_t> spaces) {
    const std::vector<std::uint32_t> old_starts = core::bar_start_spaces(before);
    const std::vector<std::uint32_t> new_starts = core::bar_start_spaces(after);
    const std::uint32_t new_total = core::song_space_count(after);
    // With as many bars as before, an entry follows its bar by index. Otherwise its space is kept
    // as the guide and snapped back to the start of the new bar holding it, and one past the new
    // end gets no answer.
    const bool same_bars = old_starts.size() == new_starts.size() && !old_starts.empty();
    std::vector<std::optional<std::uint32_t>> out;
    std::vector<std::uint32_t> taken;
    for (const std::uint32_t p : spaces) {
        std::optional<std::uint32_t> moved;
        if (same_bars) {
            const auto past = std::upper_bound(old_starts.begin(), old_starts.end(), p);
            const std::size_t bar = past == old_starts.begin() ? 0 : static_cast<std::size_t>(past - old_starts.begin()) - 1;
            // With old starts 0, 16, 32 and new starts 0, 12, 28, space 20 is in the second bar
            // and moves to 12.
            moved = new_starts[bar];
        } else if (p < new_total) {
            const auto past = std::upper_bound(new_starts.begin(), new_starts.end(), p);
            moved = past == new_starts.begin() ? 0 : *(past - 1);
        }
        // One entry per bar start: the first in the given order keeps it, and a later one that
        // lands there gets no answer.
        if (moved && std::find(taken.begin(), taken.end(), *moved) != taken.end()) moved.reset();
        if (moved) taken.push_back(*moved);
        out.push_back(moved);
    }
    return out;
}

// Expects the session's song to hold the edits already and the project's set-ups not yet, with
// ids_before read before the list. The set-ups follow edit by edit, since each edit's indices
// count from the state the earlier ones left; bars and lanes are compared once, before against
// after.
void follow_edits(OpenDocument& d, const UndoSnapshot& step, const std::vector<std::string>& ids_before,
                  std::span<const Edit> edits) {
    project::Project& project = d.project;
    // The bars of the song before (the head holds them all).
    const core::Song& before = step.snap_song;
    const bool retimes = std::any_of(edits.begin(), edits.end(), is_time_region_edit);
    // A time region's ticks depend on the edits ahead of it, so the list is replayed on a copy of
    // the song from before. The copy is made only when such an edit is present.
    std::optional<core::Song> shadow;
    if (retimes) shadow = whole_song(step);
    for (const Edit& edit : edits) {
        if (shadow && is_time_region_edit(edit) && time_region_track(edit) < shadow->tracks.size()) {
            const std::uint64_t t = time_region_track(edit);
            // Must be read before the edit is applied to the copy, as the old ticks are gone
            // afterwards.
            const std::vector<double> old_ticks = core::track_space_ticks(shadow->tracks[t]);
            (void)core::apply_edit_to_song(*shadow, edit);
            if (t < shadow->tracks.size())
                if (auto* setup = setup_at(project, t)) retime(*setup, old_ticks, core::track_space_ticks(shadow->tracks[t]));
        } else if (shadow) {
            (void)core::apply_edit_to_song(*shadow, edit);
        }
        follow_one(project, edit);
    }

    const core::Song& after = d.song();
    project::resize_track_setups(project, after.tracks.size());
    project::Arrangement& arrangement = project.arrangement;
    // Runs after the set-ups have moved, because it needs their ids in the new order beside those
    // from before.
    if (std::any_of(edits.begin(), edits.end(), [](const Edit& e) { return std::holds_alternative<Edit::MoveTrack>(e.op); }))
        project::reorder_lanes(arrangement, ids_before, project::track_setup_ids(project));
    follow_bars(before, after, arrangement.sections);
    for (project::Lesson& lesson : arrangement.lessons) follow_bars(before, after, lesson.chapters);
    follow_bar_lines(before, after, arrangement);

    const std::size_t tracks = std::min(after.tracks.size(), project.tracks.size());
    for (std::size_t t = 0; t < tracks; ++t) {
        // Entries past the end of their track go. Counting at least 1 space keeps an entry on
        // space 0 in a track that has none.
        const std::uint32_t count = std::max<std::uint32_t>(after.tracks[t].space_count, 1);
        drop_spaces(project.tracks[t], [&](std::uint32_t space) { return space >= count; });
    }
}

// True means an undo step was recorded and false that the song did not change. An error usually
// leaves the document as it was, but when a shared session takes only part of the list, that part
// stands and is recorded, so callers must not read an error as "nothing happened".
base::Result<bool> apply_edits(OpenDocument& d, std::span<const Edit> edits, bool merge) {
    // The state before the list: the undo step, and what the project follow-up compares with.
    UndoSnapshot snapshot = snapshot_of(d);
    const std::vector<std::string> ids_before = project::track_setup_ids(d.project);
    const std::uint64_t revision = d.session.revision;

    // All or none, as the session applies a list (its own history is off), with the snapshot
    // as the one copy of the song: a refusal puts it back, an unchanged song counts no revision.
    // The tracks the edits touched get new revisions where they changed.
    for (const Edit& edit : edits) {
        if (auto applied = core::apply_edit_to_song(d.session.song, edit); !applied) {
            roll_back_song(d, snapshot);
            return base::fail(applied.error());
        }
    }
    reconcile_tracks(d, snapshot, edits);
    // Judged by revisions, not by comparing songs: a list that moved neither the head's nor a
    // track's revision ends here, before it reaches the shared session or the undo history.
    if (d.head_revision == snapshot.snap_head_revision && d.track_revisions == snapshot.snap_tracks) return false;
    ++d.session.revision;

    std::span<const Edit> followed = edits;
    std::optional<std::string> refusal;
    if (const std::shared_ptr<SharedSessionLink> link = d.shared_session) {
        // The batch is one undo step, and so one shared change; a batch that joins the previous
        // step joins that step's change.
        const SharedBatch sent = record_shared_batch(*link, edits, edit_joins_previous_step(d, merge));
        if (sent.refusal) {
            std::fprintf(stderr, "Tunvale: shared edit not sent (%s)\n", sent.refusal->c_str());
            refusal = base::fill(kSharedEditRefused, *sent.refusal);
            // Only the edits the shared session took may move the project's entries, or set-ups
            // would follow edits that the song no longer has.
            followed = edits.first(sent.taken);
        }
        // The shared session's song wins where the two differ. It must be put in before
        // follow_edits, which reads the session's song as the state after the list.
        if (link->session_song() != d.song()) {
            if (!refusal) std::fprintf(stderr, "Tunvale: shared song realigned with the session after an edit\n");
            core::EditSession session = core::edit_session_from_song(link->session_song());
            core::set_history_enabled(session, false);
            // Counted on from the replaced session, as a new one does not carry the document's
            // count.
            session.revision = d.session.revision + 1;
            d.session = std::move(session);
            reconcile_tracks(d, snapshot, {}, true);
        }
    }

    follow_edits(d, snapshot, ids_before, followed);
    // A track added in a shared song is named at once by the id its change gives it, which is
    // the id every other copy gives it: the view, and every command the page then sends with
    // that id, never meet another one.
    if (d.shared_session) (void)name_added_track_setups(d, d.shared_session->session_track_ids());
    if (refusal) {
        // The set-ups and arrangement are compared too, since following the edits may have changed
        // them even where the song's revisions match.
        const bool changed = d.head_revision != snapshot.snap_head_revision || d.track_revisions != snapshot.snap_tracks ||
                             d.project.tracks != snapshot.snap_setups ||
                             d.project.arrangement != snapshot.snap_arrangement;
        if (changed) record_edit_step(d, merge, std::move(snapshot));
        else d.session.revision = revision;  // nothing of the list stands
        return base::fail(std::move(*refusal));
    }
    record_edit_step(d, merge, std::move(snapshot));
    return true;
}

base::Result<void> apply_edits_with_arrangement(OpenDocument& d, std::span<const Edit> edits,
                                                project::Arrangement arrangement) {
    // A snapshot of its own, because the one inside apply_edits goes into that call's step.
    UndoSnapshot snapshot = snapshot_of(d);
    bool recorded = false;
    if (!edits.empty()) {
        auto applied = apply_edits(d, edits, false);
        if (!applied) return base::fail(applied.error());
        // False when the edits changed nothing, in which case the arrangement needs a step of its
        // own.
        recorded = *applied;
    }
    if (!recorded && arrangement == d.project.arrangement) return {};
    d.project.arrangement = std::move(arrangement);
    // The arrangement comes from the caller and may repeat ids, so they are made unique after it
    // is in place.
    project::ensure_unique_ids(d.project);
    dedupe_ids(d);
    if (!recorded) {
        // Pushed only when the edits left no step; otherwise the arrangement belongs to theirs,
        // and one undo takes back both.
        push_undo(d, std::move(snapshot));
    } else {
        // The edits' step moved the parts they changed before the arrangement was put in: what
        // differs now from before the step moves too, so that its readers read it again.
        bump_changed_parts(d, snapshot);
    }
    advance_change(d);
    // Keeps the next edit from merging into this step.
    d.joinable = false;
    return {};
}

base::Result<DocumentView> edit_reply(OpenDocument& d, DocumentEngine& engine, std::uint64_t change_before,
                                      const base::Result<bool>& applied, bool push_after) {
    if (!applied) {
        // A refused list may have been taken in part by a shared session; the engine is then
        // brought level with the song before the error is returned.
        if (d.change != change_before) sync_song_to_engine(d, engine);
        return base::fail(applied.error());
    }
    // An owed push still answers with the view below, and the engine gets the song when
    // settle_owed_push runs. A list that changed nothing neither pushes nor owes.
    if (*applied && push_after) engine.owe_push();
    else if (*applied) return push_song_to_engine(d, engine);
    return document_view(d, engine.catalogue());
}

}  // namespace ortle::document
