#pragma once
// The open song's tracks as the document keeps them beside the song: each track's revision
// (renewed whenever its content changes, so that two tracks of the document with one revision
// hold equal content) and an unchangeable copy of it at that revision, which every history step
// holding the track shares. A step taken after an edit of one track copies that one track; the
// others are the copies the steps before it hold. The written views of the tracks are kept by
// revision too (view/track_views.hpp), so a track that did not change is neither copied
// nor written again.
//
// Every change of a track must renew its revision: the edit path does it for the tracks its
// edits touch (reconcile_tracks), undo and redo put the revisions of the step they restore,
// and a new record gets fresh ones. Anything else that changes the song calls renew_track or
// reconcile_tracks; a debug build checks on every view that each kept copy equals its track.
// The rest of the song (its head: texts, tempo, format, bars) has a revision of its own, kept
// the same way (renew_song_head), by which the view keeps its bars and tempo map.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/document_audio.hpp"
#include "ortle/document/record.hpp"

namespace ortle::document {

// Gives the track at `index` a new revision (its content changed); nothing past the end.
void renew_track(OpenDocument& document, std::size_t index);

// Gives every track a new revision, one per track of the song, and the head a new one (the
// song was replaced).
void renew_all_tracks(OpenDocument& document);

// Gives the song's head a new revision (something of the song beside its tracks changed).
void renew_song_head(OpenDocument& document);

// Makes the shared copy of every track that has none at its revision.
void share_tracks(OpenDocument& document);

// The song without its tracks (everything else copied).
core::Song song_head(OpenDocument& document);

// A history step of the song as it stands (its head copied, its tracks shared, each copied once
// at its revision) with the given set-ups and arrangement and the document's change id.
UndoSnapshot song_step(OpenDocument& document, std::vector<project::TrackSetup> setups,
                       project::Arrangement arrangement);

// The song of a step, its tracks copied out of the shared ones.
core::Song whole_song(const UndoSnapshot& step);

// Whether the song, tracks left aside, equals `head` (whose track list is empty).
bool same_song_head(OpenDocument& document, const core::Song& head);

// The revisions of the document's tracks, in order.
std::vector<std::uint64_t> track_revision_numbers(const OpenDocument& document);

// The revisions a push of the document's song hands the audio side.
SongRevisions song_revisions(const OpenDocument& document);

// Puts a step's song in place (its head, with the step's head revision, and tracks, moved out
// of the step): each track taken from the document where a track of that revision is there (no
// copy), else copied from the step's shared copy; the document's revisions become the step's.
// Counts a revision of the session.
void restore_song(OpenDocument& document, UndoSnapshot& step);

// Puts the song of `before` back after a list of edits was refused partway: its head, and each
// track that differs from the step's copy at its place copied back, with the step's revisions.
void roll_back_song(OpenDocument& document, const UndoSnapshot& before);

// Brings the revisions in line with the song after `edits` took it from `before`: tracks the
// edits added get new revisions, moved tracks keep theirs, each track an edit may have touched
// keeps its revision only when it still equals the step's copy, and the rest keep theirs; the
// head keeps the step's revision only when it equals the step's head. With `whole`, the song
// was replaced by other means: each track is compared with the step's track at its place. A
// track list whose length does not follow the edits gets new revisions throughout.
void reconcile_tracks(OpenDocument& document, const UndoSnapshot& before, std::span<const core::Edit> edits,
                      bool whole = false);

// Whether every kept copy equals its track and there is one revision per track (the debug
// build's check of the rule above).
bool track_revisions_hold(const OpenDocument& document);

}  // namespace ortle::document
