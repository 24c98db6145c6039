/*
 * Numbers the states of the song's tracks and of its head (the song without tracks) from one
 * counter in the document, and shares read-only track copies between undo steps. song_step takes a
 * step before edits; reconcile_tracks then traces each track back to it and keeps the old number
 * where the content is equal, while restore_song and roll_back_song put a step back. The revision
 * list must run parallel to the song's tracks, and the tracks of a step need their copies, which
 * share_tracks makes.
 */
#include "ortle/document/shared_tracks.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "ortle/core/edit/session.hpp"

namespace ortle::document {

namespace {

using core::Edit;

// Where a track of the song after the edits comes from: the step's track at `from`, or none (an
// added track); and whether an edit may have changed it.
struct Origin {
    std::optional<std::size_t> from;
    bool touched = false;
};

void touch(std::vector<Origin>& at, std::uint64_t track) {
    if (track < at.size()) at[static_cast<std::size_t>(track)].touched = true;
}

// Follows one edit on the list of origins as the edit moves the song's tracks; answers false
// when the edit may change any track (bar lines, bars), which are then all compared.
bool follow(std::vector<Origin>& at, const Edit& edit) {
    return std::visit(
        [&](const auto& e) -> bool {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Edit::AddTrack>) {
                std::size_t to = at.size();
                // Without a valid `after` the track goes to the end; with `after` 0 it lands at
                // index 1.
                if (e.after && *e.after < at.size()) to = static_cast<std::size_t>(*e.after) + 1;
                at.insert(at.begin() + static_cast<std::ptrdiff_t>(to), Origin{std::nullopt, true});
            } else if constexpr (std::is_same_v<T, Edit::DeleteTrack>) {
                if (e.track < at.size()) at.erase(at.begin() + static_cast<std::ptrdiff_t>(e.track));
            } else if constexpr (std::is_same_v<T, Edit::MoveTrack>) {
                if (e.from >= at.size()) return true;
                const Origin moved = at[static_cast<std::size_t>(e.from)];
                at.erase(at.begin() + static_cast<std::ptrdiff_t>(e.from));
                // The target counts in the list after the removal: moving 0 to 2 in A B C gives B
                // C A, and a target of 9 is cut to 2 with the same result.
                const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(e.to, at.size()));
                at.insert(at.begin() + static_cast<std::ptrdiff_t>(to), moved);
            } else if constexpr (std::is_same_v<T, Edit::Clear> || std::is_same_v<T, Edit::InsertSpaces> ||
                                 std::is_same_v<T, Edit::DeleteSpaces>) {
                for (const std::uint64_t t : e.tracks) touch(at, t);
            } else if constexpr (std::is_same_v<T, Edit::Paste>) {
                for (std::size_t k = 0; k < e.clip.size(); ++k) touch(at, e.track + k);
            } else if constexpr (std::is_same_v<T, Edit::SetSongInfo> || std::is_same_v<T, Edit::SetTempo>) {
                // The song's head only.
            } else if constexpr (requires { e.track; }) {
                // Reached by the remaining edits that name one track. The branches above must stay
                // ahead of it, since DeleteTrack and Paste have a `track` too but need other
                // handling.
                touch(at, e.track);
            } else {
                // An edit of unknown reach has every track compared, which costs time but cannot
                // leave a stale number.
                return false;
            }
            return true;
        },
        edit.op);
}

// The track itself and its copy differ in what a comparison of lengths sees at once.
bool plainly_differs(const core::SongTrack& a, const core::SongTrack& b) {
    // A cheap second look at tracks that no edit was seen to touch; a difference here leads to the
    // full comparison.
    return a.space_count != b.space_count || a.notes.size() != b.notes.size() ||
           a.effect_changes.size() != b.effect_changes.size() || a.velocities.size() != b.velocities.size();
}

}  // namespace

void renew_track(OpenDocument& d, std::size_t index) {
    if (index >= d.track_revisions.size()) return;
    // The old copy shows the former content, so it is dropped with the old number; share_tracks
    // makes a new one when a step needs it.
    d.track_revisions[index] = TrackRevision{d.next_track_revision++, nullptr};
}

void renew_all_tracks(OpenDocument& d) {
    d.track_revisions.assign(d.song().tracks.size(), TrackRevision{});
    for (std::size_t i = 0; i < d.track_revisions.size(); ++i) renew_track(d, i);
    renew_song_head(d);
}

void renew_song_head(OpenDocument& d) { d.head_revision = d.next_track_revision++; }

void share_tracks(OpenDocument& d) {
    if (d.track_revisions.size() != d.song().tracks.size()) renew_all_tracks(d);
    for (std::size_t i = 0; i < d.track_revisions.size(); ++i) {
        TrackRevision& t = d.track_revisions[i];
        // Only a track without a copy is copied, so a further step over unchanged tracks costs one
        // pointer each.
        if (!t.copy) t.copy = std::make_shared<const core::SongTrack>(d.song().tracks[i]);
    }
}

core::Song song_head(OpenDocument& d) {
    // The tracks step aside while the rest is copied.
    std::vector<core::SongTrack> tracks = std::move(d.session.song.tracks);
    // A moved-from vector has no promised content, so it is emptied before the song is copied.
    d.session.song.tracks.clear();
    core::Song head = d.session.song;
    d.session.song.tracks = std::move(tracks);
    return head;
}

core::Song whole_song(const UndoSnapshot& step) {
    core::Song song = step.snap_song;
    song.tracks.reserve(step.snap_tracks.size());
    // Every track of the step must have its copy, as it is read without a check.
    for (const TrackRevision& t : step.snap_tracks) song.tracks.push_back(*t.copy);
    return song;
}

bool same_song_head(OpenDocument& d, const core::Song& head) {
    std::vector<core::SongTrack> tracks = std::move(d.session.song.tracks);
    d.session.song.tracks.clear();
    // With the tracks aside, `head` can only be equal if its own track list is empty, as song_head
    // leaves it.
    const bool same = d.session.song == head;
    d.session.song.tracks = std::move(tracks);
    return same;
}

std::vector<std::uint64_t> track_revision_numbers(const OpenDocument& d) {
    std::vector<std::uint64_t> out;
    out.reserve(d.track_revisions.size());
    for (const TrackRevision& t : d.track_revisions) out.push_back(t.revision);
    return out;
}

SongRevisions song_revisions(const OpenDocument& d) {
    return SongRevisions{d.doc_id, d.head_revision, track_revision_numbers(d)};
}

UndoSnapshot song_step(OpenDocument& d, std::vector<project::TrackSetup> setups, project::Arrangement arrangement) {
    // Must run first: it fills in the copies the step takes along, and may renew the head's and
    // the tracks' numbers.
    share_tracks(d);
    return UndoSnapshot{song_head(d), d.head_revision, d.track_revisions, std::move(setups), std::move(arrangement),
                        d.change};
}

UndoSnapshot snapshot_of(OpenDocument& d) { return song_step(d, d.project.tracks, d.project.arrangement); }

// Uses the step up: its song and track list are moved out. Tracks whose number is still present
// are moved over from the current song, the others are copied from the step.
void restore_song(OpenDocument& d, UndoSnapshot& step) {
    core::Song head = std::move(step.snap_song);
    std::vector<TrackRevision> tracks = std::move(step.snap_tracks);
    std::vector<core::SongTrack> now = std::move(d.session.song.tracks);
    std::unordered_map<std::uint64_t, std::size_t> present;
    // Numbers can stand for tracks only while both lists have the same length; otherwise every
    // track comes from the step's copies.
    if (d.track_revisions.size() == now.size())
        for (std::size_t i = 0; i < now.size(); ++i) present.emplace(d.track_revisions[i].revision, i);
    head.tracks.clear();
    head.tracks.reserve(tracks.size());
    for (const TrackRevision& t : tracks) {
        const auto it = present.find(t.revision);
        if (it != present.end()) {
            head.tracks.push_back(std::move(now[it->second]));
            // The track has been moved out, so its number must not find it a second time.
            present.erase(it);
        } else {
            head.tracks.push_back(*t.copy);
        }
    }
    core::replace_session_song(d.session, std::move(head));
    d.track_revisions = std::move(tracks);
    d.head_revision = step.snap_head_revision;
}

void roll_back_song(OpenDocument& d, const UndoSnapshot& before) {
    std::vector<core::SongTrack> tracks = std::move(d.session.song.tracks);
    d.session.song = before.snap_song;
    // Contents are compared here, not numbers, and only tracks that differ are copied. The step
    // stays usable.
    if (tracks.size() == before.snap_tracks.size()) {
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (!(tracks[i] == *before.snap_tracks[i].copy)) tracks[i] = *before.snap_tracks[i].copy;
    } else {
        tracks.clear();
        for (const TrackRevision& t : before.snap_tracks) tracks.push_back(*t.copy);
    }
    d.session.song.tracks = std::move(tracks);
    d.track_revisions = before.snap_tracks;
    d.head_revision = before.snap_head_revision;
}

void reconcile_tracks(OpenDocument& d, const UndoSnapshot& before, std::span<const Edit> edits, bool whole) {
    std::vector<Origin> at(before.snap_tracks.size());
    for (std::size_t i = 0; i < at.size(); ++i) at[i].from = i;
    // Each edit must be followed even once `all` is true, because later edits use the places
    // earlier ones left; hence follow stands before the `||` in the loop.
    bool all = whole;
    if (!whole)
        for (const Edit& edit : edits) all = !follow(at, edit) || all;
    const std::vector<core::SongTrack>& tracks = d.song().tracks;
    // The traced list does not fit the song, so no origin can be relied on and everything is
    // renewed.
    if (at.size() != tracks.size()) {
        renew_all_tracks(d);
        return;
    }
    d.track_revisions.assign(tracks.size(), TrackRevision{});
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!at[i].from) {
            renew_track(d, i);
            continue;
        }
        const TrackRevision& was = before.snap_tracks[*at[i].from];
        const bool compare = all || at[i].touched || plainly_differs(tracks[i], *was.copy);
        // An unchanged track keeps its number and copy even after a move: if revision 5 goes from
        // index 0 to 2, index 2 now carries 5.
        if (!compare || tracks[i] == *was.copy) d.track_revisions[i] = was;
        else renew_track(d, i);
    }
    if (same_song_head(d, before.snap_song)) d.head_revision = before.snap_head_revision;
    else renew_song_head(d);
}

bool track_revisions_hold(const OpenDocument& d) {
    const std::vector<core::SongTrack>& tracks = d.song().tracks;
    if (d.track_revisions.size() != tracks.size()) return false;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const TrackRevision& t = d.track_revisions[i];
        // Zero counts as no number given. A missing copy is allowed, since copies are made on
        // demand.
        if (t.revision == 0 || (t.copy && !(*t.copy == tracks[i]))) return false;
    }
    return true;
}

}  // namespace ortle::document
