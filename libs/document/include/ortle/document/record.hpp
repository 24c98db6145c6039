#pragma once
// The open document: the record behind the lock of `Docs`, with the song's edit session, the
// revisions of its tracks with their shared copies and written views, the project around it,
// its own history of whole-document snapshots, the plug-in state changes and
// effect-parameter steps that let undo and redo take the cheapest road, the change ids that say
// whether it is dirty, and the clipboard.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/view/track_views.hpp"
#include "ortle/project/effects/chain_ref.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::document {

struct OpenDocument;

// The document names every effect chain by the one chain reference: a tab track by its set-up's
// id, an audio track, MIDI track or bus by id, or the master.
using project::AudioChain;
using project::BusChain;
using project::ChainRef;
using project::MasterChain;
using project::MidiChain;
using project::TabChain;

// A song track's content as the document knows it: a revision that changes whenever the content
// changes (two tracks of the document with one revision hold equal content; 0 is never given)
// and, once a history step needed it, an unchangeable copy of the track at that revision, shared
// by every step that holds it (document/shared_tracks.hpp).
struct TrackRevision {
    std::uint64_t revision = 0;
    std::shared_ptr<const core::SongTrack> copy;
    friend bool operator==(const TrackRevision&, const TrackRevision&) = default;
};

// One history step: the whole document as it was, with its change id. The song's tracks are
// held in `snap_tracks` (the track list of `snap_song` is empty), shared with the document and
// the other steps wherever they did not change; `snap_head_revision` is the revision of the
// rest of the song (its head) as it was.
struct UndoSnapshot {
    core::Song snap_song;
    std::uint64_t snap_head_revision = 0;
    std::vector<TrackRevision> snap_tracks;
    std::vector<project::TrackSetup> snap_setups;
    project::Arrangement snap_arrangement;
    std::uint64_t snap_change = 0;
};

// A preset loaded into a plug-in: the slot, its states before and after, and the change ids.
struct PluginStateChange {
    std::string slot_key;
    std::vector<std::uint8_t> state_before;
    std::vector<std::uint8_t> state_after;
    std::uint64_t from_change = 0;
    std::uint64_t to_change = 0;
    friend bool operator==(const PluginStateChange&, const PluginStateChange&) = default;
};

// A step between two states that changed only effect parameters or bypass flags.
struct ChangeTransition {
    std::uint64_t from_change = 0;
    std::uint64_t to_change = 0;
    friend bool operator==(const ChangeTransition&, const ChangeTransition&) = default;
};

// The last effect-parameter edit, which a following change on its chain may join: the chain, the slot of its
// first change, what it changed (effect ids, on MIDI tracks parameter names), when, and the change it made.
struct LastParamEdit {
    ChainRef chain;
    std::size_t slot = 0;
    std::vector<std::string> params;
    std::chrono::steady_clock::time_point at;
    std::uint64_t change = 0;
};

// A collaboration session attached to the document. The collaboration work implements it.
// How many of a batch's edits, from the first, a shared session took, and the reason it refused
// the next one.
struct SharedBatch {
    std::size_t taken = 0;
    std::optional<std::string> refusal;
};

class SharedSessionLink {
public:
    virtual ~SharedSessionLink() = default;
    // Undoes the user's last own change inside the session and brings the record's song, track
    // set-ups and arrangement in line with the session; the session's sentence, with nothing
    // changed, when it refuses.
    virtual base::Result<void> undo_own_change(OpenDocument& document) = 0;
    // Turns one local edit into the session's next pending change and applies it to the
    // session's own song; the reason ("no longer there: …", "invalid change: …"), with nothing
    // queued, when the session cannot express or apply it.
    virtual base::Result<void> record_local_edit(const core::Edit& edit) = 0;
    // Takes the edits of one accepted batch: by default one at a time, up to the first the
    // session refuses; a session that can take a batch as one change does so.
    virtual SharedBatch record_local_batch(std::span<const core::Edit> edits, bool joins_previous);
    // The session's own copy of the song.
    virtual const core::Song& session_song() const = 0;
    // The ids the session gives the song's tracks, in track order; none by default. A track the
    // user adds takes the id its change gives it as its set-up's id at once (see
    // name_added_track_setups), so that the id the page is given is the one every copy uses.
    virtual std::vector<std::string> session_track_ids() const { return {}; }
};

// The history keeps at most this many steps (and this many plug-in state changes).
inline constexpr std::size_t kMaxHistory = 50;

struct OpenDocument {
    core::EditSession session;  // the song; its own history is off
    std::vector<TrackRevision> track_revisions;  // one per song track, in order
    // The revision of the song without its tracks (texts, tempo, format, bars): renewed whenever
    // any of it changes, like a track's; it numbers from the same counter.
    std::uint64_t head_revision = 0;
    std::uint64_t next_track_revision = 1;
    mutable TrackViews track_views;  // the tracks' written views, kept between answers
    project::Project project;
    std::shared_ptr<SharedSessionLink> shared_session;  // present while a session is attached
    std::optional<LastParamEdit> last_param_edit;
    std::vector<std::string> warnings;  // the song file's, then the engine set-up's at installation
    std::vector<core::Clip> clipboard;  // one clip per copied track
    std::vector<UndoSnapshot> undo_stack;  // oldest first
    std::vector<UndoSnapshot> redo_stack;  // most recently undone last
    std::vector<PluginStateChange> plugin_state_history;  // oldest first
    std::vector<ChangeTransition> param_changes;
    std::optional<std::string> path;
    std::uint64_t change = 0;
    std::uint64_t next_change = 1;
    std::uint64_t saved_change = 0;
    std::uint64_t doc_id = 0;
    std::uint64_t touch_count = 0;
    // The revisions of the project, the arrangement and the clip launcher's session (the texts of
    // project_settings, get_arrangement and get_session), moved by the paths that change them
    // (bump_parts) from the process's one counter, so that a revision never comes back.
    std::uint64_t project_revision = 0;
    std::uint64_t arrangement_revision = 0;
    std::uint64_t session_revision = 0;
    bool touched = false;   // a change the history cannot take back happened since the last save
    bool joinable = false;  // the last change was an edit that a following merging edit may join

    const core::Song& song() const { return session.song; }
};

// The saved change of a document that was never saved.
inline constexpr std::uint64_t kNeverSavedChange = UINT64_MAX;

// A snapshot of the document as it stands: the song's head, its tracks shared (each copied
// once at its revision), copies of the set-ups and arrangement.
UndoSnapshot snapshot_of(OpenDocument& document);

// Gives the document a fresh change id.
void advance_change(OpenDocument& document);

// The parts of the document bump_parts moves.
enum class DocPart : std::uint8_t { Project = 1, Arrangement = 2, Session = 4 };
inline constexpr std::uint8_t kAllParts = 7;
constexpr std::uint8_t operator|(DocPart a, DocPart b) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

// Moves the revisions of the parts in `parts` (DocPart bits) to fresh numbers.
void bump_parts(OpenDocument& document, std::uint8_t parts = kAllParts);

}  // namespace ortle::document
