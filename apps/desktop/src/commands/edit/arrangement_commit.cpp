/*
 * Changes the arrangement in two steps: begin takes a snapshot and a working copy, the caller
 * edits the copy, and commit installs it as one undoable change if it differs, then pushes the
 * song either way.
 */
#include "commands/edit/arrangement_commit.hpp"

#include <utility>

#include "document/history.hpp"
#include "document/install.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

ArrangementDraft begin_arrangement_change(OpenDocument& d) {
    // Cleared at the start, so even a draft that is dropped or ends up equal clears it.
    d.joinable = false;
    return ArrangementDraft{snapshot_of(d), d.project.arrangement};
}

DocumentView commit_arrangement(OpenDocument& d, DocumentEngine& engine, ArrangementDraft draft) {
    if (draft.working != d.project.arrangement) {
        d.project.arrangement = std::move(draft.working);
        project::ensure_unique_ids(d.project);
        dedupe_ids(d);
        record_undoable_change(d, std::move(draft.before));
    }
    return push_song_to_engine(d, engine);
}

}  // namespace ortle::desktop
