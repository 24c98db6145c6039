/*
 * Runs a change to the arrangement and track setups as one undoable step. mixer_edit checks, takes
 * a snapshot, applies the change to the parts the frame selects, commits and then pushes the song
 * to the engine. The frame decides whether the change works on the document itself or on a working
 * copy, which parts are compared, and which checks run at commit.
 */
#include "ortle/document/mixer_edit.hpp"

#include <utility>

#include "ortle/audio/graph/routing_builder.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::document {

namespace {

bool compares_arrangement(const MixerFrame& f) { return f.compared != ComparedParts::Setups; }
bool compares_setups(const MixerFrame& f) { return f.compared != ComparedParts::Arrangement; }

base::Result<void> routing_checks(const MixerParts& parts) {
    if (auto loop = project::find_routing_loop(parts.arrangement); !loop) return loop;
    return audio::check_routing(parts.arrangement, parts.setups, std::nullopt);
}

}  // namespace

bool track_setups_equal(const std::vector<project::TrackSetup>& a, const std::vector<project::TrackSetup>& b) {
    return a == b;
}

MixerDraft begin_mixer_change(OpenDocument& d, const MixerFrame& frame) {
    d.joinable = false;
    // The snapshot must be taken before the change runs, since it serves both as the undo state
    // and as the way back after a refusal. The working copies stay empty for a Document target.
    MixerDraft draft{snapshot_of(d), {}, {}};
    if (frame.target == ChangeTarget::WorkingCopy) {
        draft.working = d.project.arrangement;
        draft.working_setups = d.project.tracks;
    }
    return draft;
}

// The parts refer to the project or to the draft, so the draft must outlive them. Commit asks for
// them again because it owns a draft of its own.
MixerParts mixer_parts(OpenDocument& d, MixerDraft& draft, const MixerFrame& frame) {
    if (frame.target == ChangeTarget::Document) return MixerParts{d.project.arrangement, d.project.tracks};
    return MixerParts{draft.working, draft.working_setups};
}

// Returns whether a compared part differs from the snapshot. An edit that leaves the compared
// parts equal makes no undo step.
base::Result<bool> commit_mixer_change(OpenDocument& d, const MixerFrame& frame, MixerDraft draft) {
    const MixerParts parts = mixer_parts(d, draft, frame);
    if (frame.routing_checks) {
        if (auto ok = routing_checks(parts); !ok) {
            if (frame.target == ChangeTarget::Document) {
                d.project.arrangement = std::move(draft.before.snap_arrangement);
                d.project.tracks = std::move(draft.before.snap_setups);
            }
            return base::fail(std::move(ok).error());
        }
    }
    // Must be worked out before the moves below, which empty the working copy and the snapshot it
    // compares.
    const bool changed = (compares_arrangement(frame) && parts.arrangement != draft.before.snap_arrangement) ||
                         (compares_setups(frame) && !track_setups_equal(parts.setups, draft.before.snap_setups));
    if (changed) {
        if (frame.target == ChangeTarget::WorkingCopy) {
            // Only compared parts are copied back: with ComparedParts::Setups, edits to the
            // working arrangement are dropped.
            if (compares_arrangement(frame)) d.project.arrangement = std::move(draft.working);
            if (compares_setups(frame)) d.project.tracks = std::move(draft.working_setups);
        }
        if (frame.unique_ids) project::ensure_unique_ids(d.project);
        dedupe_ids(d);
        record_undoable_change(d, std::move(draft.before));
    }
    return changed;
}

base::Result<DocumentView> mixer_edit(Docs& docs, const MixerFrame& frame, const MixerChange& change,
                                      const MixerCheck& check) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        // An empty check is skipped. A failing one returns before the draft exists, so there is
        // nothing to restore.
        if (check)
            if (auto ok = check(d); !ok) return base::fail(std::move(ok).error());
        MixerDraft draft = begin_mixer_change(d, frame);
        if (auto ok = change(d, mixer_parts(d, draft, frame)); !ok) {
            if (frame.target == ChangeTarget::Document) {
                d.project.arrangement = std::move(draft.before.snap_arrangement);
                d.project.tracks = std::move(draft.before.snap_setups);
            }
            return base::fail(std::move(ok).error());
        }
        if (auto committed = commit_mixer_change(d, frame, std::move(draft)); !committed)
            return base::fail(std::move(committed).error());
        // Reached for an unchanged document too, since only a failed commit returns earlier.
        return push_song_to_engine(d, docs.engine());
    });
}

}  // namespace ortle::document
